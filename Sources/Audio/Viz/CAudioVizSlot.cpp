/*
 * Passes records from the collector holding a slot to the collectors listening to it. The holder
 * claims the slot, posts into a list per name and drops what has aged; each reader walks a name's
 * list from the newest end, and the last expected reader deletes the record. Listener changes take
 * a separate path: they add up in a pending map until it is taken whole.
 */
#include "CAudioVizSlot.h"

#include "CAudioVizData.h"

#include "Core/CErrorTrace.h"

namespace qor {

void CAudioVizSlot::CRecordList::clear()
{
    while (oldest != nullptr) {
        CAudioVizSlotRecord* node = oldest;
        oldest = node->next;
        delete node->record;
        delete node;
    }
    newest = nullptr;
    count = 0;
}

// Only mends the neighbours and the ends of the list; the caller still has to delete the record
// and the node.
void CAudioVizSlot::CRecordList::unlink(CAudioVizSlotRecord* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        oldest = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        newest = node->previous;
    --count;
}

CAudioVizSlot::~CAudioVizSlot()
{
    // Only the pending map is a plain pointer; the listener map and the record lists are members
    // that clean up after themselves.
    delete m_pendingListeners;
}

bool CAudioVizSlot::claim(int32_t collectorId)
{
    // The test and the change share one lock scope, so two collectors claiming at once cannot both
    // succeed.
    CCriticalSection::CScope scope(m_dataLock);
    if (!m_free)
        return false;
    m_free = false;
    m_holder = collectorId;
    return true;
}

void CAudioVizSlot::release()
{
    CCriticalSection::CScope scope(m_dataLock);
    m_free = true;
    m_holder = -1;
    m_data.clear();
}

int32_t CAudioVizSlot::holder()
{
    CCriticalSection::CScope scope(m_dataLock);
    return m_holder;
}

void CAudioVizSlot::postData(const CString& name, CAudioVizData* record, double time, int32_t expectedReaders)
{
    // The node is built before the lock is taken, which keeps this allocation out of the time
    // readers may have to wait.
    auto* node = new CAudioVizSlotRecord();
    node->time = time;
    node->record = record;
    node->expectedReaders = expectedReaders;
    CCriticalSection::CScope scope(m_dataLock);
    CRecordList& list = m_data.findOrInsert(name)->value;
    node->previous = list.newest;
    if (list.newest != nullptr)
        list.newest->next = node;
    else
        list.oldest = node;
    list.newest = node;
    ++list.count;
}

void CAudioVizSlot::dropOldData(double now)
{
    const double limit = now - kRecordLifetime;
    CCriticalSection::CScope scope(m_dataLock);
    for (auto& entry : m_data) {
        CRecordList& list = entry.value;
        // Stops at the first record young enough, relying on times that do not fall along the
        // list. With now at 10.0 the limit is 9.25: a record of 9.2 goes, one of 9.25 stays.
        while (list.oldest != nullptr && list.oldest->time < limit) {
            CAudioVizSlotRecord* node = list.oldest;
            list.unlink(node);
            delete node->record;
            delete node;
        }
    }
}

void CAudioVizSlot::clearData()
{
    CCriticalSection::CScope scope(m_dataLock);
    m_data.clear();
}

CErrorTrace* CAudioVizSlot::readNewRecords(const CString& name, int32_t readerId, CRecordWriter write, void* context)
{
    CCriticalSection::CScope scope(m_dataLock);
    auto* entry = m_data.find(name);
    // A name without a list is no error; the reader just gets nothing.
    if (entry == nullptr)
        return nullptr;
    CRecordList& list = entry->value;
    for (CAudioVizSlotRecord* node = list.newest; node != nullptr;) {
        const CInlineArray<int32_t, 8>& readers = node->readers;
        for (int32_t id : readers) {
            if (id == readerId)
                return nullptr;
        }
        if (CErrorTrace* chain = write(context, name, *node->record))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // Fetched now because the node may be deleted just below.
        CAudioVizSlotRecord* older = node->previous;
        // The current reader is counted without being appended. With two expected readers the
        // first is noted, and the second makes 1 + 1 and deletes the record. With 0 expected the
        // test never holds, so the record stays until it ages out or the lists are cleared.
        if (node->readers.count() + 1 == node->expectedReaders) {
            list.unlink(node);
            delete node->record;
            delete node;
        } else {
            node->readers.append(readerId);
        }
        node = older;
    }
    return nullptr;
}

int32_t CAudioVizSlot::recordCount(const CString& name)
{
    CCriticalSection::CScope scope(m_dataLock);
    const auto* entry = m_data.find(name);
    return entry != nullptr ? entry->value.count : 0;
}

void CAudioVizSlot::addPendingListener(const CString& name, int32_t change)
{
    CCriticalSection::CScope scope(m_listenerLock);
    if (m_pendingListeners == nullptr)
        m_pendingListeners = new CListenerMap();
    bool inserted = false;
    auto* node = m_pendingListeners->findOrInsert(name, &inserted);
    if (inserted) {
        node->value = change;
        return;
    }
    // A listener that came and went before the map was taken leaves no entry: +1 then -1 removes
    // the name, while 2 then -1 leaves 1.
    if (node->value == -change) {
        m_pendingListeners->erase(node);
        return;
    }
    node->value += change;
}

CAudioVizSlot::CListenerMap* CAudioVizSlot::takePendingListeners()
{
    CCriticalSection::CScope scope(m_listenerLock);
    // Only the pointer changes hands, so the caller can work through the map without the lock
    // while the next change starts a new one.
    CListenerMap* taken = m_pendingListeners;
    m_pendingListeners = nullptr;
    return taken;
}

} // namespace qor
