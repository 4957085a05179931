// CAudioVizSlotManager: the table of 48 export slots shared by every plug-in instance loaded in
// one process. An instance's visualisation collector holds a slot per channel group whose
// export-slot parameter chooses one, posts copies of that group's records into it and names it;
// the collectors of other instances listen to a slot under an entry name and read what arrives
// there, and their editors list the slot names.
//
// The process has one manager (attachCollector creates it on first use; the module's exit
// destructors delete it with everything in it, releaseProcessManager). Collector ids are 1, 2, 3 ... in the order of
// attachment and never reused. Slot indices are 0..47 in every operation and on the wire; an index
// outside that range reaches no slot and no name (claimSlot and slot give null, listen and
// unlisten do nothing, setSlotName answers false, setSlotNames skips the entry).
//
// Names: a display name per slot (empty: unnamed) with the id of the collector that wrote it, and
// a version that grows by one with every call that changed at least one name. Names do not depend
// on holding: a collector names the slots its groups chose whether or not it got them.
//
// "export-slot-names" payload (writeSlotNames), little-endian: int32 count of named slots, then per
// named slot in ascending index: int32 index, stream string name (int32 byte count, UTF-8 bytes).
//
// Threading: every operation runs on the caller's thread. The manager lock (re-entrant, spin count
// 4000) guards names, name owners, the version and the collector count; each slot has its own
// locks (CAudioVizSlot.h). The manager lock is never held together with a slot lock.
#pragma once

#include "CAudioVizSlot.h"

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class COutputStream;
class CErrorTrace;

class CAudioVizSlotManager {
public:
    static constexpr int32_t kSlotCount = 48;
    // Slot names by slot index, as setSlotNames takes them.
    using CSlotNameMap = CMap<int32_t, CString>;

    // Every slot free with no records and no listeners, every name empty and unowned (-1),
    // version 0, no collector ids handed out.
    CAudioVizSlotManager();
    ~CAudioVizSlotManager() = default;
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

    // The process's manager, made on the first call under the process-wide creation lock, and a new
    // collector id from it.
    static CAudioVizSlotManager* attachCollector(int32_t& collectorId);
    // Deletes the process's manager with its slots, records and names; the next attachCollector
    // makes a new one whose ids start at 1 again. Process exit runs it; tests run it between
    // instances. No collector may still be attached.
    static void releaseProcessManager();
    // The next collector id of this manager (1 for the first call).
    int32_t addCollector();

    static bool isSlotIndex(int32_t index) { return index >= 0 && index < kSlotCount; }

    // The slot of index held for collectorId when it was free; null when it is held (also by that
    // same collector) or when index is outside 0..47.
    CAudioVizSlot* claimSlot(int32_t index, int32_t collectorId);
    // The slot of index, or null outside 0..47 (for reading records and for checks).
    CAudioVizSlot* slot(int32_t index);

    // One listener more or less for name on slot index (CAudioVizSlot::addPendingListener).
    void listen(int32_t index, const CString& name);
    void unlisten(int32_t index, const CString& name);

    // Names one slot: the name owner becomes owner in every case; false when the stored name equals
    // name (the version stays), otherwise the name is stored, the version grows and the answer is
    // true. Under the manager lock.
    bool setSlotName(int32_t index, const CString& name, int32_t owner);
    // Makes names the complete set of owner's names: names owner held outside the map are emptied
    // and unowned; each entry of the map is stored and owned by owner (a name of another owner is
    // taken over). True, with the version grown once, when anything changed. Under the manager lock.
    bool setSlotNames(const CSlotNameMap& names, int32_t owner);
    // Writes the "export-slot-names" payload; the first write error ends it and is returned with a
    // location line. Under the manager lock.
    CErrorTrace* writeSlotNames(COutputStream& out);
    // The names version, under the manager lock.
    int32_t namesVersion();
    // The name and its owner of slot index (empty and -1 outside 0..47), under the manager lock;
    // for checks.
    CString slotName(int32_t index);
    int32_t slotNameOwner(int32_t index);

private:
    CCriticalSection m_lock;
    int32_t m_namesVersion = 0;
    CString m_names[kSlotCount];
    int32_t m_nameOwners[kSlotCount];
    CAudioVizSlot m_slots[kSlotCount];
    int32_t m_collectorCount = 0;
};

} // namespace qor
