/*
 * Collects host notifications, finding repeats by a linear scan, and delivers them when run is
 * called.
 */
#include "CDeferredCallList.h"

#include "CAudioExtParamHostBridge.h"

namespace qor {

void CDeferredCallList::add(CAudioExtParamHostBridge* target, int32_t index, double value)
{
    for (CEntry& entry : m_entries) {
        if (entry.target == target && entry.index == index) {
            entry.value = value;
            return;
        }
    }
    m_entries.append(CEntry{target, index, value});
}

void CDeferredCallList::run() const
{
    // The entries stay in the list, so a second run would announce them again.
    for (const CEntry& entry : m_entries) {
        if (entry.target != nullptr)
            entry.target->notifyHostParamChange(entry.index, entry.value);
    }
}

void CDeferredCallList::destroyAndDelete()
{
    // The object must come from new and is gone after this call.
    m_entries.release();
    delete this;
}

} // namespace qor
