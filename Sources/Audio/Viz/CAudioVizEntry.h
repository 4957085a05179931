// CAudioVizEntry: a named entry of an instance's visualisation collector (CAudioVizCollector). Its
// address is the handle that the meter modules and the audio side of the editor link keep; it stays
// valid as long as the collector lives (entries are never removed).
//
// Listener counts (read and written only by the collector's update and postVizData, which the
// instance serialises): listenerCount (local listeners plus listeners through export slots, never
// below 0), exportListenerCount (through the export slots of all groups) and exportListeners per
// channel group. The pending records and the reply's taken records belong to the collector: the
// first under its data lock, the second under its reply lock.
#pragma once

#include "CAudioVizRecordRing.h"

#include <cstdint>

namespace qor {

class CAudioVizCollector;
class CString;

struct CAudioVizEntry {
    static constexpr int32_t kGroupCount = 8;

    CAudioVizEntry() = default;
    CAudioVizEntry(const CAudioVizEntry&) = delete;
    CAudioVizEntry& operator=(const CAudioVizEntry&) = delete;

    CAudioVizCollector* collector = nullptr;
    const CString* name = nullptr; // the key of the collector's entry map
    int32_t listenerCount = 0;
    int32_t exportListenerCount = 0;
    int32_t exportListeners[kGroupCount] = {};

    // Records posted since the last reply (collector's data lock), and the entry's link in the
    // collector's list of entries holding such records.
    CAudioVizRecordRing pending;
    CAudioVizEntry* nextPending = nullptr;
    bool isPendingListed = false;
    // Records a reply has taken and is writing (collector's reply lock), and its list link.
    CAudioVizRecordRing taken;
    CAudioVizEntry* nextTaken = nullptr;
};

} // namespace qor
