// CAudioVizSlot: one of the 48 process-wide export slots (CAudioVizSlotManager), through which the
// visualisation records of one plug-in instance reach the collectors of other instances in the
// same process. At most one collector holds a slot; it posts time-stamped copies of its records
// under entry names. Other collectors register listeners per name and read, newest first, the
// records they have not read yet.
//
// State: free or held by one collector id. The record lists (data map) live only while the slot is
// held. The pending listener map (net listener changes per name since the holder last took them)
// and the listener map (listeners per name, kept by the holder) survive changes of holder, so a
// new holder starts with the listeners registered before it.
//
// Locks (re-entrant, spin count 4000): the data lock guards free, holder and the record lists; the
// listener lock guards the pending listener map. They are never held together, so registrations
// never wait for posts and posts never wait for registrations. The listener map has no lock: only
// the current holder touches it, and holding changes only through claim and release under the data
// lock. A record writer passed to readNewRecords runs under the data lock and must not call back
// into this slot.
#pragma once

#include "Audio/CInlineArray.h"

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioVizData;
class CErrorTrace;

// One record posted into a slot, a link of its name's list (oldest to newest).
struct CAudioVizSlotRecord {
    double time = 0.0;                       // the holder's audio clock when posted
    CAudioVizData* record = nullptr;         // owned
    CInlineArray<int32_t, 8> readers;        // collector ids that have read the record
    int32_t expectedReaders = 0;             // listeners the holder counted for the name when it posted
    CAudioVizSlotRecord* next = nullptr;     // newer
    CAudioVizSlotRecord* previous = nullptr; // older
};

class CAudioVizSlot {
public:
    // Listener counts (or net changes) by entry name.
    using CListenerMap = CMap<CString, int32_t>;
    // Hands one unread record to its reader; a returned chain ends the walk.
    using CRecordWriter = CErrorTrace* (*)(void* context, const CString& name, const CAudioVizData& record);
    // Records older than this, in seconds of the holder's clock, are dropped by dropOldData.
    static constexpr double kRecordLifetime = 0.75;

    CAudioVizSlot() = default;
    // Deletes every record and both listener maps.
    ~CAudioVizSlot();
    CAudioVizSlot(const CAudioVizSlot&) = delete;
    CAudioVizSlot& operator=(const CAudioVizSlot&) = delete;

    // A free slot becomes held by collectorId (true); a held slot, whoever holds it, stays as it is
    // (false). Under the data lock.
    bool claim(int32_t collectorId);
    // Free again (holder -1); the record lists are deleted, the listener maps stay. Under the data
    // lock. Only the holder calls it.
    void release();
    // The holder (-1 when free), under the data lock; for checks and diagnostics.
    int32_t holder();

    // Appends a record (ownership passes to the slot) as the newest of name's list, stamped with
    // time and the number of readers expected. Under the data lock.
    void postData(const CString& name, CAudioVizData* record, double time, int32_t expectedReaders);
    // Deletes, per name from the oldest end, the records whose time is below now - 0.75 s; a record
    // of exactly that age stays. A list that becomes empty keeps its name. Under the data lock.
    void dropOldData(double now);
    // Deletes every record list. Under the data lock.
    void clearData();
    // Walks name's list from the newest record to the first one readerId has read (excluded),
    // handing each to write; a record is deleted once it was read as often as it expected readers,
    // otherwise readerId joins its readers. A failed write ends the walk, leaves that record unread
    // by readerId and returns the chain (with a location line). Under the data lock.
    CErrorTrace* readNewRecords(const CString& name, int32_t readerId, CRecordWriter write, void* context);
    // Number of records in name's list (0 when absent), under the data lock; for checks.
    int32_t recordCount(const CString& name);

    // One listener more (+1) or less (-1) for name in the pending listener map (made on first use):
    // an absent name is inserted with the change, a name holding the opposite change is removed,
    // any other value is added to. Under the listener lock.
    void addPendingListener(const CString& name, int32_t change);
    // Detaches the pending listener map and hands it to the caller, who deletes it; null when there
    // is none. Under the listener lock.
    CListenerMap* takePendingListeners();
    // The listener counts kept by the holder (no lock; holder only).
    CListenerMap& listeners() { return m_listeners; }

private:
    // The records of one name, oldest to newest; deleting the list deletes them.
    struct CRecordList {
        CRecordList() = default;
        CRecordList(const CRecordList&) = delete;
        CRecordList& operator=(const CRecordList&) = delete;
        ~CRecordList() { clear(); }
        void clear();
        void unlink(CAudioVizSlotRecord* node);

        CAudioVizSlotRecord* oldest = nullptr;
        CAudioVizSlotRecord* newest = nullptr;
        int32_t count = 0;
    };

    CCriticalSection m_dataLock;
    bool m_free = true;
    int32_t m_holder = -1;
    CCriticalSection m_listenerLock;
    CListenerMap* m_pendingListeners = nullptr; // owned; guarded by m_listenerLock
    CListenerMap m_listeners;
    CMap<CString, CRecordList> m_data; // guarded by m_dataLock
};

} // namespace qor
