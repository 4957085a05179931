/*
 * Gives the collectors of one process a common table of slots and slot names. A collector first
 * attaches, which makes the manager if needed and yields an id; it then claims slots by index,
 * listens to others and publishes names under that id. Claims and listener changes are passed on
 * to the slot and its own locks, while names and ids are handled under the manager lock. The
 * version lets a caller see that names have changed without comparing them.
 */
#include "CAudioVizSlotManager.h"

#include "Core/CErrorTrace.h"
#include "Core/COutputStream.h"

namespace qor {

namespace {

// The process's manager and the lock under which it is made. The holder is built by the module's
// static initialisers, before any instance exists, and its destructor runs among the exit
// destructors (before the allocator's pools are released, which happens last).
struct CProcessSlotManager {
    CProcessSlotManager() = default;
    // The lock is still alive here, as members are destroyed only after the destructor's body has
    // run.
    ~CProcessSlotManager() { CAudioVizSlotManager::releaseProcessManager(); }
    CProcessSlotManager(const CProcessSlotManager&) = delete;
    CProcessSlotManager& operator=(const CProcessSlotManager&) = delete;

    CCriticalSection creationLock;
    CAudioVizSlotManager* manager = nullptr;
};

CProcessSlotManager g_processSlotManager;

} // namespace

CAudioVizSlotManager::CAudioVizSlotManager()
{
    // The array has no initialiser of its own, and 0 would not mean unowned.
    for (int32_t& owner : m_nameOwners)
        owner = -1;
}

CAudioVizSlotManager* CAudioVizSlotManager::attachCollector(int32_t& collectorId)
{
    CAudioVizSlotManager* manager = nullptr;
    {
        CCriticalSection::CScope scope(g_processSlotManager.creationLock);
        if (g_processSlotManager.manager == nullptr)
            g_processSlotManager.manager = new CAudioVizSlotManager();
        manager = g_processSlotManager.manager;
    }
    // Called after the creation lock is let go; addCollector takes the manager's own lock, so the
    // two are not nested.
    collectorId = manager->addCollector();
    return manager;
}

void CAudioVizSlotManager::releaseProcessManager()
{
    CCriticalSection::CScope scope(g_processSlotManager.creationLock);
    // Slots are members of the manager, so every slot pointer handed out by claimSlot or slot dies
    // with it.
    delete g_processSlotManager.manager;
    g_processSlotManager.manager = nullptr;
}

int32_t CAudioVizSlotManager::addCollector()
{
    CCriticalSection::CScope scope(m_lock);
    // Incremented before it is returned, so the first id is 1 and stays distinct from the -1 of a
    // free slot or unowned name.
    return ++m_collectorCount;
}

CAudioVizSlot* CAudioVizSlotManager::claimSlot(int32_t index, int32_t collectorId)
{
    if (!isSlotIndex(index))
        return nullptr;
    return m_slots[index].claim(collectorId) ? &m_slots[index] : nullptr;
}

CAudioVizSlot* CAudioVizSlotManager::slot(int32_t index)
{
    return isSlotIndex(index) ? &m_slots[index] : nullptr;
}

void CAudioVizSlotManager::listen(int32_t index, const CString& name)
{
    if (isSlotIndex(index))
        m_slots[index].addPendingListener(name, 1);
}

void CAudioVizSlotManager::unlisten(int32_t index, const CString& name)
{
    if (isSlotIndex(index))
        m_slots[index].addPendingListener(name, -1);
}

bool CAudioVizSlotManager::setSlotName(int32_t index, const CString& name, int32_t owner)
{
    if (!isSlotIndex(index))
        return false;
    CCriticalSection::CScope scope(m_lock);
    // Set before the comparison, so ownership can move without a new version: if collector 1 named
    // slot 3 "Bass" and collector 2 sends "Bass", the owner becomes 2 and the answer is false.
    m_nameOwners[index] = owner;
    if (m_names[index] == name)
        return false;
    m_names[index] = name;
    ++m_namesVersion;
    return true;
}

bool CAudioVizSlotManager::setSlotNames(const CSlotNameMap& names, int32_t owner)
{
    CCriticalSection::CScope scope(m_lock);
    bool changed = false;
    // First pass: gives up what the map no longer lists. If owner 2 has slots 3 and 5 and the map
    // holds only 5, slot 3 is emptied here and slot 5 is left to the second pass.
    for (int32_t index = 0; index < kSlotCount; ++index) {
        if (m_nameOwners[index] != owner || names.find(index) != nullptr)
            continue;
        m_nameOwners[index] = -1;
        m_names[index] = CString();
        changed = true;
    }
    for (const auto& entry : names) {
        const int32_t index = entry.key;
        if (!isSlotIndex(index))
            continue;
        // Skipped only when both owner and text match. Taking over a slot with the same text
        // counts as a change here, unlike in setSlotName.
        if (m_nameOwners[index] == owner && m_names[index] == entry.value)
            continue;
        m_nameOwners[index] = owner;
        m_names[index] = entry.value;
        changed = true;
    }
    // One step for the whole call, however many slots changed.
    if (changed)
        ++m_namesVersion;
    return changed;
}

CErrorTrace* CAudioVizSlotManager::writeSlotNames(COutputStream& out)
{
    CCriticalSection::CScope scope(m_lock);
    int32_t count = 0;
    // The count precedes the entries, so the names are gone through twice under one lock scope,
    // which keeps both passes in agreement. With slots 2 and 7 named, the count is 2, followed by
    // 2 and its name, then 7 and its name.
    for (const CString& name : m_names)
        count += name.isEmpty() ? 0 : 1;
    if (CErrorTrace* e = out.writeInt32(count))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    for (int32_t index = 0; index < kSlotCount; ++index) {
        if (m_names[index].isEmpty())
            continue;
        if (CErrorTrace* e = out.writeInt32(index))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
        if (CErrorTrace* e = out.writeString(m_names[index]))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

int32_t CAudioVizSlotManager::namesVersion()
{
    CCriticalSection::CScope scope(m_lock);
    return m_namesVersion;
}

CString CAudioVizSlotManager::slotName(int32_t index)
{
    if (!isSlotIndex(index))
        return CString();
    CCriticalSection::CScope scope(m_lock);
    // The returned string is constructed before the lock is released.
    return m_names[index];
}

int32_t CAudioVizSlotManager::slotNameOwner(int32_t index)
{
    if (!isSlotIndex(index))
        return -1;
    CCriticalSection::CScope scope(m_lock);
    return m_nameOwners[index];
}

} // namespace qor
