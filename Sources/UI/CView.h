// CView: the common base of every view of the editor (pictures, knobs, text views, windows' view
// trees, ...), a described object. Run-time creation of views checks against this class
// (CObject::createChild<CView> refuses an object of another class).
//
// This holds what creators and targets rely on so far: the class identity and the command
// "request-view-area-updates", after which the view raises the notification "view-area-update"
// each time its area is updated (the flag stays on). Placement, drawing, states and input come
// with the view base.
#pragma once

#include "Core/CObject.h"

namespace qor {

class CView : public CObject {
public:
    CView() = default;
    ~CView() override = default;

    // The create function of the view tags: a new CView with the class record's assignments.
    static CObject* create(CObjectClass* record);
    // CObject's names, then the command "request-view-area-updates".
    static void registerHandlers(CObjectClass* record);

    // Command "request-view-area-updates" (no arguments): switches area-update notifications on
    // for good. Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onRequestViewAreaUpdates();

    bool areaUpdatesRequested() const { return m_areaUpdatesRequested; }

private:
    bool m_areaUpdatesRequested = false;
};

} // namespace qor
