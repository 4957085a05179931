// CAudioVizCollector ("audio:viz-collector"): the visualisation hub of one plug-in instance, the
// child "viz-collector" of its "plugin" object, with the attributes "env" (the instance's
// CAudioEnv), "param-collector" (its CAudioParamCollector) and "export-slot-param" (the name of the
// parameter that chooses each channel group's export slot; empty: the instance exports nothing).
//
// Meter modules (processing thread):
//   getVizEntry(name) once when they set up, keeping the handle; then postVizData(entry, record)
//   for every reading (the record passes to the collector; its group must be the measured
//   channel's group). A meter runs only while watched: the collector sets the instance parameter
//   "<entry name>-enable" to 1 when the entry's listener count leaves 0 and to 0 when it falls to
//   exactly 0 (defining it from "shared::audio.param-enable-viz" when it has no definition yet);
//   the description makes the meter's bypass state follow that parameter, so an unwatched meter is
//   bypassed and posts nothing. At most 1024 records wait per entry; a post into a full entry drops
//   its oldest record.
// Audio side of the editor link (editor's thread, under the base connector's command lock):
//   getVizEntry, listenViz / unlistenViz (an entry handle), listenExport / unlistenExport (a slot
//   0..47 and an entry name; other slots are refused and logged), writeVizData (the "viz-data"
//   payload, which takes the pending records and the unread export records) and
//   writeExportSlotNames (the "export-slot-names" payload). A listen change takes effect at the next
//   update. The interface base attaches its export-slot-name bridge to this object's bridge base
//   under key 0; it is notified whenever this instance's slot names change (on the changing thread)
//   or a reply sees that another instance changed names (on the replying thread).
// Plug-in instance:
//   update() at the start of every host process call (processing thread) and when processing
//   starts, resumes or is suspended (dispatcher thread); resetExports() when processing starts and
//   when it is suspended.
//
// "viz-data" payload, little-endian: the instance's audio clock (float64), then groups {int32 count
// >= 1, stream string entry name, count typed record frames (CAudioVizData)}, then int32 0. First a
// group per entry holding pending records (entries in no defined order, records oldest first,
// exportSlot -1); then, with a slot manager, per export-listened name in ascending order and per
// slot in the order first listened, a group of one record for each record of that slot and name not
// read yet, newest first (the exporter's copies: exportSlot the slot, time 0.0).
//
// Threading contract. update, postVizData, resetExports, init and uninit are serialised by the
// plug-in instance: its processing lock, taken around every process call and around start,
// resume and suspend, is what keeps update (processing or dispatcher thread) from running beside
// postVizData or another update. Under that contract the entry counts, the held slots and the slot
// listener maps need no lock of their own. Every hand-over between threads has its own lock held
// only to append or to detach: the listen lock (pending listen changes), the export-listen lock
// (pending export-listen changes), the data lock (pending records) and the flag lock (export
// parameter changed). The entry lock guards finding and creating entries; the reply lock
// serialises replies. Lock order: reply lock, then data lock, export-listen lock or a slot's data
// lock, each alone; a parameter's lock is never taken while the entry lock or the data lock is held.
// The audio clock is read with atomic 8-byte loads, as the instance writes it.
#pragma once

#include "CAudioVizEntry.h"
#include "CAudioVizSlotManager.h"

#include "Audio/CInlineArray.h"

#include "Core/CBridgeBase.h"
#include "Core/CErrorTrace.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedBridge.h"
#include "Core/CRecordArray.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizData;
class CMemoryWriteBuffer;
class CObjectClass;
class COutputStream;

class CAudioVizCollector : public CObject, public CBridgeBase {
public:
    static constexpr const char* kTag = "audio:viz-collector";
    static constexpr int32_t kGroupCount = CAudioVizEntry::kGroupCount;

    // The listener of the export-slot parameter: marks the export slots for the next update and
    // renames this instance's slots at once.
    class CExportSlotParamListener : public COwnedBridge<CAudioVizCollector> {
    public:
        using COwnedBridge::COwnedBridge;
        ~CExportSlotParamListener() override { connect(nullptr, nullptr); }
        void onNotify(const CBridgeNotification* record) override;
    };
    // The listener of the group-names and instance-name parameters: renames this instance's slots.
    class CNameParamListener : public COwnedBridge<CAudioVizCollector> {
    public:
        using COwnedBridge::COwnedBridge;
        ~CNameParamListener() override { connect(nullptr, nullptr); }
        void onNotify(const CBridgeNotification* record) override;
    };

    // The create and registration functions of the tag (no attributes or commands of its own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioVizCollector();
    // Deletes the listeners, the export-listen maps, the pending records, the entries and the
    // pending listen list. Meter modules and the interface base must have dropped their handles.
    ~CAudioVizCollector() override;

    // CObject::init; the enable definition "audio.param-enable-viz" from the shared root (a
    // CAudioParamDef); "env" and "param-collector"; then, when "export-slot-param" is not empty:
    // attaches to the process's slot manager, connects the listeners of the export-slot,
    // "plugin.modMain.io-params.group-names" and "plugin.modMain.instance-name" parameters and
    // claims the chosen slots. The first failure returns its chain with a location line.
    CErrorTrace* init() override;
    // Disconnects the listeners; releases every held slot after clearing its name; CObject::uninit.
    void uninit() override;

    // The entry of name, made on first use; never null. Under the entry lock.
    CAudioVizEntry* getVizEntry(const CString& name);
    // One local listener more or less for entry, from the next update on.
    void listenViz(CAudioVizEntry* entry);
    void unlistenViz(CAudioVizEntry* entry);
    // One listener more or less for name on export slot 0..47, from the next reply on (and on the
    // slot's holder from its next update). A slot outside 0..47 is logged and changes nothing.
    void listenExport(int32_t slot, const CString& name);
    void unlistenExport(int32_t slot, const CString& name);
    // Takes record over: queues it for the next reply under entry (exportSlot -1) and, when other
    // instances listen to the entry through the export slot this instance holds for the record's
    // group, posts a copy there. A group outside 0..7 is queued and never exported.
    void postVizData(CAudioVizEntry* entry, CAudioVizData* record);
    // Applies the export-slot parameter's last change, drops old export records, takes the slots'
    // listener changes and applies the pending listen changes (switching "-enable" parameters).
    void update();
    // Deletes every pending record and the records of the held slots; listener counts, held slots
    // and "-enable" parameters stay.
    void resetExports();
    // Writes the "viz-data" payload (see above). The first write error ends the payload and is
    // returned with a location line; the taken records are deleted all the same.
    CErrorTrace* writeVizData(COutputStream& out);
    // Writes the "export-slot-names" payload (CAudioVizSlotManager::writeSlotNames), or the single
    // int32 0 without a slot manager.
    CErrorTrace* writeExportSlotNames(COutputStream& out);

    // For checks and diagnostics.
    CAudioVizSlotManager* slotManager() const { return m_slotManager; }
    int32_t collectorId() const { return m_collectorId; }
    int32_t slotIndex(int32_t group) const { return isGroup(group) ? m_slotIndex[group] : -1; }
    CAudioVizSlot* heldSlot(int32_t group) const { return isGroup(group) ? m_heldSlots[group] : nullptr; }
    int32_t heldSlotCount() const { return m_heldSlotCount; }

private:
    // A net change of listeners: of an entry (pending listen list), or of a slot under a name
    // (pending export-listen map; in the export-listen map the change is the listener count).
    struct CListenChange {
        CAudioVizEntry* entry = nullptr;
        int32_t change = 0;
    };
    struct CSlotChange {
        int32_t slot;
        int32_t change;
    };
    using CSlotChanges = CInlineArray<CSlotChange, 4>;
    using CExportListenMap = CMap<CString, CSlotChanges>;

    static bool isGroup(int32_t group) { return group >= 0 && group < kGroupCount; }

    // The entry of name with collector and name filled, under the entry lock.
    CAudioVizEntry* findOrCreateEntry(const CString& name);
    void addListenChange(CAudioVizEntry* entry, int32_t change);
    void addExportListenChange(int32_t slot, const CString& name, int32_t change);
    // Applies a listener change to entry; group is the export slot's group, or -1 for a local change.
    void applyListenerDelta(CAudioVizEntry* entry, int32_t change, int32_t group);
    // Sets "<entry name>-enable" to value (defining it first when it has no definition).
    void setEnableParam(const CAudioVizEntry& entry, double value);
    // The slot index 0..47 each group's export-slot value chooses, -1 for none.
    void readSlotIndices(int32_t (&indices)[kGroupCount]);
    void updateExportSlots();
    void updateExportSlotNames();
    // Applies n times the listeners of slot's listener map (n = +1 or -1) to their entries.
    void applySlotListeners(CAudioVizSlot& slot, int32_t sign, int32_t group);
    // Folds the pending export-listen changes into the export-listen map.
    void mergeExportListens();
    double audioClock() const;

    static CErrorTrace* writeVizGroup(COutputStream& out, const CString& name, const CAudioVizRecordRing& records,
                                      CMemoryWriteBuffer& scratch);
    // CAudioVizSlot::CRecordWriter of the reply: a group of one record.
    static CErrorTrace* writeExportRecord(void* context, const CString& name, const CAudioVizData& record);

    CAudioVizSlotManager* m_slotManager = nullptr;
    int32_t m_seenNamesVersion = -1; // reply lock
    CAudioParamDef* m_enableDef = nullptr;
    int32_t m_slotIndex[kGroupCount];
    CAudioVizSlot* m_heldSlots[kGroupCount] = {};
    int32_t m_heldSlotCount = 0;
    CCriticalSection m_flagLock;
    bool m_exportParamChanged = false; // flag lock
    int32_t m_collectorId = 0;
    CAudioEnv* m_env = nullptr;
    CAudioParamCollector* m_paramCollector = nullptr;
    CCriticalSection m_listenLock;
    CRecordArray<CListenChange>* m_pendingListens = nullptr; // owned; listen lock
    CCriticalSection m_entryLock;
    CMap<CString, CAudioVizEntry> m_entries; // entry lock (finding and creating)
    CCriticalSection m_dataLock;
    CAudioVizEntry* m_pendingFirst = nullptr; // data lock: entries holding pending records
    CAudioVizEntry* m_pendingLast = nullptr;
    CCriticalSection m_exportListenLock;
    CExportListenMap* m_pendingExportListens = nullptr; // owned; export-listen lock
    CExportListenMap m_exportListens;                   // reply lock
    CCriticalSection m_replyLock;
    CExportSlotParamListener* m_exportSlotListener = nullptr;
    CAudioParam* m_exportSlotParam = nullptr;
    CAudioParam* m_groupNamesParam = nullptr;
    CAudioParam* m_instanceNameParam = nullptr;
    CNameParamListener* m_groupNamesListener = nullptr;
    CNameParamListener* m_instanceNameListener = nullptr;
};

} // namespace qor
