// CDeferredCallList: the host notifications an outermost parameter lock scope makes once it has
// left the lock: entries {host bridge, host parameter index, normalised value}, two in place. Adding
// an entry for a target and index already present only replaces its value, so each host parameter
// is announced once per outermost scope, with its last value, at the place of its first
// announcement.
//
// Owned by its CAudioParamLock scope; made on the first add. Threading: the scope's thread only.
#pragma once

#include "CInlineArray.h"

#include <cstdint>

namespace qor {

class CAudioExtParamHostBridge;

class CDeferredCallList {
public:
    struct CEntry {
        CAudioExtParamHostBridge* target;
        int32_t index;
        double value;
    };

    CDeferredCallList() = default;
    CDeferredCallList(const CDeferredCallList&) = delete;
    CDeferredCallList& operator=(const CDeferredCallList&) = delete;

    // Appends an entry, or replaces the value of the entry with the same target and index.
    void add(CAudioExtParamHostBridge* target, int32_t index, double value);
    // Calls notifyHostParamChange on each entry's target, in order.
    void run() const;
    int count() const { return m_entries.count(); }
    const CEntry& entry(int index) const { return m_entries[index]; }
    // Empties the list and deletes it.
    void destroyAndDelete();

private:
    CInlineArray<CEntry, 2> m_entries;
};

} // namespace qor
