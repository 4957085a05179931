// CTargetBindings: the event bindings of a listened target (CTargetListened.h): which notification
// of the target runs which command of the owner, and to which object (by full name) they are bound
// at present. Binding goes through the owner's listenObject and unlistenObject, by the target's
// full name, so unbinding never touches the old object and stays correct after it was deleted.
#pragma once

#include "CCheckedObject.h"
#include "CMapTypes.h"
#include "CString.h"
#include "CStringArray.h"

namespace qor {

class CObject;

class CTargetBindings : public CCheckedObject {
public:
    CTargetBindings() = default;
    ~CTargetBindings() = default;
    CTargetBindings(const CTargetBindings&) = delete;
    CTargetBindings& operator=(const CTargetBindings&) = delete;

    // Enters or replaces the owner's command for the target's notification event.
    void setCommand(const CString& event, const CString& command);
    // Unbinds every bound event from the bound object, in the order bound, and forgets the bound
    // object. Without an owner only forgets.
    void unbind(CObject* owner);
    // Binds every event of the map, in ascending name order, from newTarget (by its full name) to
    // the owner's commands. An event "view-area-update" also runs "request-view-area-updates" on
    // newTarget right after its binding (a chain is logged and deleted). Every event is recorded as
    // bound, also one whose command the owner's class lacks.
    void bind(CObject* owner, CObject* newTarget);

    const CStringMap& events() const { return m_events; }
    const CString& boundName() const { return m_boundName; }
    const CStringArray& boundEvents() const { return m_boundEvents; }

private:
    CStringMap m_events;
    CString m_boundName;
    CStringArray m_boundEvents;
};

} // namespace qor
