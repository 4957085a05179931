/*
 * Moves a set of event bindings from one target object to the next. bind records the target's full
 * name and each event it binds, and unbind works from that record, not from the command map, so
 * commands entered in between do not affect what is undone.
 */
#include "CTargetBindings.h"

#include "CErrorTrace.h"
#include "CLogListener.h"
#include "CObject.h"

namespace qor {

void CTargetBindings::setCommand(const CString& event, const CString& command)
{
    m_events.findOrInsert(event)->value.assign(command);
}

void CTargetBindings::unbind(CObject* owner)
{
    if (owner != nullptr) {
        for (int i = 0; i < m_boundEvents.count(); ++i)
            owner->unlistenObject(m_boundName, m_boundEvents[i]);
    }
    m_boundName.assign(g_emptyString);
    // Taken from the back, so no entry has to move up.
    for (int i = m_boundEvents.count() - 1; i >= 0; --i)
        m_boundEvents.removeAt(i);
}

void CTargetBindings::bind(CObject* owner, CObject* newTarget)
{
    m_boundName.assign(newTarget->fullName);
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        owner->listenObject(m_boundName, it->key, it->value);
        if (it->key.equals("view-area-update")) {
            CErrorTrace* error = newTarget->runEvent("request-view-area-updates");
            if (error != nullptr) {
                logErrors(error);
                delete error;
            }
        }
        m_boundEvents.add(it->key);
    }
}

} // namespace qor
