// CWindowCloser ("ui:window-closer"): the two-phase close of editor windows, the child
// "window-closer" of the shared window data. A close request is a queue: the root views of the
// windows concerned (CWindowSharedData::closeWindow fills it) and the renderer that closes when all
// of them have agreed. startQueue sends each root view "pre-close-window" {"queue-id",
// "window-closer"}; a view answers with "confirm-close-window" or "deny-close-window" {"queue-id",
// "window": its full name}, inside that run or later. When every window has confirmed, the queue
// goes and the target renderer runs "perform-close-window". A denial drops the queue once every
// window before the denying one has answered; while an earlier one has not, the queue waits.
//
// Queue ids start at 1 and are never reused; id 0 names no queue. Answers for a queue that is gone,
// or from a window that is not in it, change nothing.
//
// Threading: the editor's thread; answers may arrive inside startQueue, so every step looks its
// queue up again.
#pragma once

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"

#include <memory>
#include <vector>

namespace qor {

class CWindowCloser : public CObject {
public:
    // One close request: the root views asked, in order, with their answers, and the renderer
    // that closes when all have confirmed.
    struct CWindowCloserMember {
        CStringArray windows;
        std::vector<bool> answered;
        std::vector<bool> confirmed;
        CString target;
    };

    CWindowCloser() = default;
    ~CWindowCloser() override = default;

    static CObject* create(CObjectClass* record);
    // "release-child-bridged", "confirm-close-window", "deny-close-window".
    static void registerHandlers(CObjectClass* record);

    // {"queue-id", "window"}: records the confirmation, then performClose.
    virtual CErrorTrace* onConfirmCloseWindow(CAttrMap& args);
    // {"queue-id", "window"}: records the denial; drops the queue when the denial stands, else
    // performClose (which closes nothing while it stands).
    virtual CErrorTrace* onDenyCloseWindow(CAttrMap& args);

    // A new empty queue for the target renderer (full name); returns its id.
    int32_t createQueue(const CString& target);
    // Appends a root view (full name), not yet answered. An id that names no queue gets a queue
    // with an empty target, which never closes anything.
    void addWindow(int32_t queueId, const CString& window);
    // Asks every window of the queue. A window that cannot be found, or is no view, fails and the
    // queue stays; an error of a window's "pre-close-window" is dropped with the queue (the close
    // is abandoned, success). After the last window, performClose.
    CErrorTrace* startQueue(int32_t queueId);
    // When every window of the queue has confirmed (also an empty queue): removes the queue and
    // runs "perform-close-window" on the target. A target that is gone fails and the queue stays.
    CErrorTrace* performClose(int32_t queueId);
    // The first entry of that name takes the answer (a later answer overwrites it).
    void setAnswer(int32_t queueId, const CString& window, bool confirmed);
    // Scanning in order: an unanswered window first gives false, a denial first gives true.
    bool isDenied(int32_t queueId) const;

    CWindowCloserMember* findQueue(int32_t queueId) const;
    void removeQueue(int32_t queueId);

    int32_t nextQueueId = 1;
    CMap<int32_t, std::unique_ptr<CWindowCloserMember>> queues;

private:
    CErrorTrace* passUpHere(CErrorTrace* chain, int line) const;
    CErrorTrace* answer(CAttrMap& args, bool confirmed);
};

} // namespace qor
