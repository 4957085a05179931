// CWindowOpener ("ui:window-opener"): the one object per editor tree that opens popup windows, the
// child "window-opener" of the shared window data. A view's "popup-toggle" reaches it through
// CWindowSharedData::openPopup. A popup is the object tree of a run-time template; its top object
// becomes a child of the opener view, and its renderer makes the system window once the content
// is ready.
//
// Requests: one per opener view and popup tag; a second request for the pair before the first is
// served replaces the first's content where it stands and starts its wait again. A request may
// name a wait path, an object that must be gone before the popup is made (the opener view's
// previous popup, whose tree is destroyed later through the event bridge). A request that has to
// wait stays queued; the update timer (a child "update-timer" made from "timer-tag" at
// "update-fps" ticks per second) retries the queue until the wait object is gone or "wait-timeout"
// seconds of UI clock have passed (then the request is dropped). The timer exists exactly while
// the last complete pass left requests queued.
//
// Serving a request: an opener view that is gone consumes it silently; otherwise the top object
// is made (the request's attributes applied at its init, after the template's), a popup window
// ("is-popup-window") is reported to the opener view's window renderer with "popup-changed"
// {"opener", "popup"}, and the opener view receives "popup-created" {"is-popup", "window"}. A
// creation error of a request with show-errors goes to the opener view's error popup (itself a
// request to this opener) and consumes the request.
//
// Re-entry: serving runs other objects' code, which may ask this opener again (the error popup
// does). A request is taken out of the queue before it is served and no queue position is kept
// across that call: the pass finds its place again by the requests it has not looked at yet.
//
// Threading: the editor's thread only; nothing is locked.
#pragma once

#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CTimer;

// One queued popup request.
struct CWindowOpenerMember {
    CString openerPath;
    CString popupTag;
    CString popupName;
    CAttrMap attributes; // the request's own copy
    bool showErrors = false;
    CString waitPath;
    double requestTime = 0.0;
    double waitTimeout = 0.0;
    // The pass that last looked at the request (internal to onUpdateTimer).
    uint32_t visitedPass = 0;
};

class CWindowOpener : public CObject {
public:
    CWindowOpener() = default;
    // Deletes the queued requests, the last one first (the timer goes with the children).
    ~CWindowOpener() override;

    static CObject* create(CObjectClass* record);
    // "release-child-bridged", "update-timer".
    static void registerHandlers(CObjectClass* record);

    // Stores the request (reusing the one of the same opener path and tag where it stands), with
    // the UI clock as its time and "wait-timeout" as its time-out, then runs one pass at once.
    CErrorTrace* openPopup(const CString& openerPath, const CString& popupTag, const CString& popupName,
                           const CAttrMap& attributes, const CString& waitPath, bool showErrors);
    // Command "update-timer" (the timer's "tick"): one pass over the queue, then adjustUpdateTimer.
    // A failing creation stops the pass; that request and those behind it stay queued and the
    // timer is left as it is.
    virtual CErrorTrace* onUpdateTimer();

    // Serves one request (already out of the queue).
    CErrorTrace* createPopup(CWindowOpenerMember& request);
    // Releases the timer when the queue is empty, makes it when requests wait.
    CErrorTrace* adjustUpdateTimer();

    int32_t requestCount() const { return m_queue.count(); }
    const CWindowOpenerMember* requestAt(int32_t index) const { return m_queue.getAs<CWindowOpenerMember>(index); }
    CTimer* updateTimer() const { return m_updateTimer; }

private:
    CErrorTrace* passUpHere(CErrorTrace* chain, int line) const;
    int32_t findRequest(const CString& openerPath, const CString& popupTag) const;
    CWindowOpenerMember* takeRequest(int32_t index);

    CPtrArray m_queue; // CWindowOpenerMember*, owned, in order of first arrival
    CTimer* m_updateTimer = nullptr;
    uint32_t m_passCounter = 0;
};

} // namespace qor
