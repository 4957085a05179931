/*
 * Queues visualisation records per named entry and writes them into reply streams, together with
 * records read from export slots shared through the slot manager. postVizData puts a record on its
 * entry and a copy into the slot held for the record's group; writeVizData swaps the queues out
 * and serialises them. Listener requests wait under their own locks until update or writeVizData
 * merges them, and update switches an entry's enable parameter when its listener count leaves or
 * reaches zero. Changes of the slot parameter only raise a flag, which the next update answers by
 * exchanging slots.
 */
#include "CAudioVizCollector.h"

#include "CAudioVizData.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamLock.h"

#include "Core/CLogListener.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObjectClass.h"
#include "Core/QorAssert.h"
#include "Core/COutputStream.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <atomic>

namespace qor {

namespace {

const CString kEnvAttr(CString::ConstantTag{}, "env");
const CString kParamCollectorAttr(CString::ConstantTag{}, "param-collector");
const CString kExportSlotParamAttr(CString::ConstantTag{}, "export-slot-param");
const CString kEnableDefPath(CString::ConstantTag{}, "audio.param-enable-viz");
const char kGroupNamesParam[] = "plugin.modMain.io-params.group-names";
const char kInstanceNameParam[] = "plugin.modMain.instance-name";
const char kEnableSuffix[] = "-enable";

// Where writeExportRecord writes: the reply's stream and its scratch buffer for record bodies.
struct CExportRecordTarget {
    // Neither pointer is owned: both serve a single writeVizData call and must not be kept beyond
    // it.
    COutputStream* out;
    CMemoryWriteBuffer* scratch;
};

} // namespace

// --- object model -----------------------------------------------------------------------------

CObject* CAudioVizCollector::create(CObjectClass* record)
{
    auto* object = new CAudioVizCollector();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioVizCollector::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioVizCollector::CAudioVizCollector()
{
    // -1 stands for no slot, as in readSlotIndices, so the first updateExportSlots acts only on
    // groups that choose one.
    for (int32_t& index : m_slotIndex)
        index = -1;
}

CAudioVizCollector::~CAudioVizCollector()
{
    delete m_exportSlotListener;
    delete m_groupNamesListener;
    delete m_instanceNameListener;
    delete m_pendingExportListens;
    m_exportListens.clear();
    m_entries.clear();
    delete m_pendingListens;
}

CErrorTrace* CAudioVizCollector::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);

    // Without a shared root (no start-up) the lookup runs through "shared::" from here and fails
    // with the same message.
    m_enableDef = nullptr;
    CObject* shared = CObject::sharedObject();
    CObject* from = shared != nullptr ? shared : this;
    if (CErrorTrace* chain = from->findObjectChecked(m_enableDef, kEnableDefPath)) {
        m_enableDef = nullptr;
        chain = appendError(chain, QOR_HERE, shared != nullptr ? shared->fullName : g_emptyString, g_emptyString);
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (CErrorTrace* chain = findObjectByAttr(m_env, kEnvAttr, true)) {
        m_env = nullptr;
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (CErrorTrace* chain = findObjectByAttr(m_paramCollector, kParamCollectorAttr, true)) {
        m_paramCollector = nullptr;
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }

    const CString exportSlotParamName(getAttr(kExportSlotParamAttr));
    // Exporting is optional: without a parameter name init succeeds here and attaches no slot
    // manager, which is why the other methods test m_slotManager or the held slot count before
    // they touch slots.
    if (exportSlotParamName.isEmpty())
        return nullptr;
    m_slotManager = CAudioVizSlotManager::attachCollector(m_collectorId);
    m_seenNamesVersion = -1;

    CBridgeBase* params = m_paramCollector;
    m_exportSlotParam = m_paramCollector->getParam(exportSlotParamName);
    m_exportSlotListener = new CExportSlotParamListener(this);
    m_exportSlotListener->connect(params, m_exportSlotParam);
    m_groupNamesParam = m_paramCollector->getParam(CString(kGroupNamesParam));
    m_groupNamesListener = new CNameParamListener(this);
    m_groupNamesListener->connect(params, m_groupNamesParam);
    m_instanceNameParam = m_paramCollector->getParam(CString(kInstanceNameParam));
    m_instanceNameListener = new CNameParamListener(this);
    m_instanceNameListener->connect(params, m_instanceNameParam);

    // Claims the slots for the parameter's present values at once; later changes arrive through
    // the listener's flag and update.
    updateExportSlots();
    return nullptr;
}

void CAudioVizCollector::uninit()
{
    // The listeners are disconnected before the slots are given back. They are null when init
    // ended before creating them.
    for (CBridge* listener : {static_cast<CBridge*>(m_exportSlotListener), static_cast<CBridge*>(m_groupNamesListener),
                              static_cast<CBridge*>(m_instanceNameListener)}) {
        if (listener != nullptr)
            listener->connect(nullptr, nullptr);
    }
    // The count ends the loop early and also keeps m_slotManager untouched when no slot is held,
    // as in a collector without exports.
    for (int32_t g = 0; g < kGroupCount && m_heldSlotCount > 0; ++g) {
        if (m_heldSlots[g] == nullptr)
            continue;
        m_slotManager->setSlotName(m_slotIndex[g], CString(), -1);
        m_heldSlots[g]->release();
        m_heldSlots[g] = nullptr;
        --m_heldSlotCount;
    }
    CObject::uninit();
}

// --- entries and listeners --------------------------------------------------------------------

CAudioVizEntry* CAudioVizCollector::findOrCreateEntry(const CString& name)
{
    CCriticalSection::CScope scope(m_entryLock);
    auto* node = m_entries.findOrInsert(name);
    CAudioVizEntry* entry = &node->value;
    // A null collector marks a node that was just inserted. The entry's name points at the key
    // inside its map node, and callers keep the entry pointer, so nodes must stay at their address
    // for as long as entries are in use.
    if (entry->collector == nullptr) {
        entry->collector = this;
        entry->name = &node->key;
    }
    return entry;
}

CAudioVizEntry* CAudioVizCollector::getVizEntry(const CString& name)
{
    return findOrCreateEntry(name);
}

void CAudioVizCollector::addListenChange(CAudioVizEntry* entry, int32_t change)
{
    QOR_ASSERT(entry != nullptr && entry->collector == this, "a visualisation entry of this collector");
    CCriticalSection::CScope scope(m_listenLock);
    if (m_pendingListens == nullptr)
        m_pendingListens = new CRecordArray<CListenChange>();
    // Changes to the same entry are summed, so a listen and an unlisten between two updates leave
    // 0, which applyListenerDelta treats as no change and the enable parameter does not flicker.
    for (CListenChange& pending : *m_pendingListens) {
        if (pending.entry == entry) {
            pending.change += change;
            return;
        }
    }
    const int n = m_pendingListens->count();
    m_pendingListens->setCount(n + 1);
    (*m_pendingListens)[n] = {entry, change};
}

void CAudioVizCollector::listenViz(CAudioVizEntry* entry)
{
    addListenChange(entry, 1);
}

void CAudioVizCollector::unlistenViz(CAudioVizEntry* entry)
{
    addListenChange(entry, -1);
}

// Records a request in two places: with the slot manager at once, and in this collector's pending
// map, which mergeExportListens later folds into the list of names and slots that writeVizData
// reads. A slot index out of range reaches neither.
void CAudioVizCollector::addExportListenChange(int32_t slot, const CString& name, int32_t change)
{
    if (!CAudioVizSlotManager::isSlotIndex(slot)) {
        CString line("Visualisation listener refused: export slot ");
        line.append(CString::fromInt(slot));
        line.appendC(" is outside 0..47");
        logLine(line);
        return;
    }
    if (m_slotManager != nullptr) {
        if (change > 0)
            m_slotManager->listen(slot, name);
        else
            m_slotManager->unlisten(slot, name);
    }
    CCriticalSection::CScope scope(m_exportListenLock);
    if (m_pendingExportListens == nullptr)
        m_pendingExportListens = new CExportListenMap();
    CSlotChanges& changes = m_pendingExportListens->findOrInsert(name)->value;
    for (CSlotChange& pending : changes) {
        // One record per slot and name; further requests before the next reply only move its sum.
        if (pending.slot == slot) {
            pending.change += change;
            return;
        }
    }
    changes.append({slot, change});
}

void CAudioVizCollector::listenExport(int32_t slot, const CString& name)
{
    addExportListenChange(slot, name, 1);
}

void CAudioVizCollector::unlistenExport(int32_t slot, const CString& name)
{
    addExportListenChange(slot, name, -1);
}

// Moves an entry's listener count and writes the enable parameter only at the edges: 0 with +2
// switches on, 2 with -2 switches off, 1 with +1 writes nothing. A valid group also books the
// change as an export listener of that group, which postVizData consults; update passes -1 for the
// collector's own listeners.
void CAudioVizCollector::applyListenerDelta(CAudioVizEntry* entry, int32_t change, int32_t group)
{
    const int32_t count = entry->listenerCount;
    const bool switchOn = count == 0 && change > 0;
    const bool switchOff = count != 0 && change != 0 && count + change == 0;
    if (isGroup(group)) {
        entry->exportListenerCount += change;
        entry->exportListeners[group] += change;
    }
    entry->listenerCount = std::max(0, count + change);
    if (switchOn || switchOff)
        setEnableParam(*entry, switchOn ? 1.0 : 0.0);
}

// The switch is a parameter named after the entry: "level" is switched by "level-enable".
void CAudioVizCollector::setEnableParam(const CAudioVizEntry& entry, double value)
{
    CString name(*entry.name);
    name.appendC(kEnableSuffix);
    CAudioParam* param = m_paramCollector->getParam(name);
    // Held from the isDefined test to setValues, so the format that is checked is the one the
    // change is applied to.
    CAudioParamLock scope(param->lock, nullptr);
    // Defined on first use from the shared definition that init looked up; a parameter that
    // already has a definition keeps it.
    if (!param->info.isDefined)
        param->define(m_enableDef->info, &scope, CAudioParamChangeContext());
    // The change carries one value: a definition of another shape cannot take it.
    const CAudioParamFormat& format = param->info.format;
    if (format.elementSize != 1 || format.holdsItems()) {
        CString line("Visualisation switch not set: ");
        line.append(name);
        line.appendC(" is not a single real value");
        logLine(line);
        return;
    }
    CAudioParamChange change;
    change.group = 0;
    change.first = 0;
    change.count = 1;
    change.replaceRest = true;
    change.source = this;
    change.format = format;
    change.values = &value;
    param->setValues(change, &scope, CAudioParamChangeContext());
}

// --- export slots -----------------------------------------------------------------------------

void CAudioVizCollector::readSlotIndices(int32_t (&indices)[kGroupCount])
{
    CAudioParamLock scope(m_exportSlotParam->lock, nullptr);
    // A parameter that is not defined yet reads as 0 for each group, so no group has a slot.
    const bool defined = m_exportSlotParam->info.isDefined;
    for (int32_t g = 0; g < kGroupCount; ++g) {
        // 0 (or less) chooses no slot, 1..48 choose slots 0..47; values beyond are no slot either.
        const double value = defined ? m_exportSlotParam->currentValue(g, 0) : 0.0;
        // Rounding comes before the range test: 3.0 gives slot 2, 0.5 rounds to 1 and gives slot
        // 0, 48.4 still gives slot 47, and 48.5 rounds to 49 and gives none.
        const double rounded = roundHalfAway(value);
        indices[g] =
            rounded >= 1.0 && rounded <= CAudioVizSlotManager::kSlotCount ? static_cast<int32_t>(rounded) - 1 : -1;
    }
}

// Adds (sign 1) or takes back (sign -1) all listeners of a slot on this collector's entries. Names
// that have no entry yet get one, so a listener can be counted before anything posts under that
// name.
void CAudioVizCollector::applySlotListeners(CAudioVizSlot& slot, int32_t sign, int32_t group)
{
    for (const auto& listener : slot.listeners())
        applyListenerDelta(findOrCreateEntry(listener.key), sign * listener.value, group);
}

void CAudioVizCollector::updateExportSlots()
{
    int32_t indices[kGroupCount];
    readSlotIndices(indices);
    for (int32_t g = 0; g < kGroupCount; ++g) {
        if (indices[g] == m_slotIndex[g])
            continue;
        if (CAudioVizSlot* held = m_heldSlots[g]) {
            --m_heldSlotCount;
            // The slot's listeners must come off the entries before the release, while the slot's
            // map can still be read.
            applySlotListeners(*held, -1, g);
            held->release();
            m_heldSlots[g] = nullptr;
        }
        // Stored even when the claim below yields nothing, so such a group stays without a slot
        // until its index changes.
        m_slotIndex[g] = indices[g];
        if (indices[g] == -1)
            continue;
        CAudioVizSlot* claimed = m_slotManager->claimSlot(indices[g], m_collectorId);
        if (claimed == nullptr)
            continue;
        m_heldSlots[g] = claimed;
        ++m_heldSlotCount;
        applySlotListeners(*claimed, 1, g);
    }
}

// Builds the shown name for each chosen slot; index 2 with the instance name "Bass" and the group
// name "Left" gives "3: Bass (Left)". It reads the indices from the parameter and not from
// m_slotIndex, which lags until the next update. When two groups choose one slot, the later
// group's name stays.
void CAudioVizCollector::updateExportSlotNames()
{
    int32_t indices[kGroupCount];
    readSlotIndices(indices);
    CString instanceName;
    {
        // Each parameter lock is released before the next one is taken, and none is held while the
        // slot manager or the bridges are called.
        CAudioParamLock scope(m_instanceNameParam->lock, nullptr);
        instanceName = m_instanceNameParam->getValueText(0, 0);
    }
    CAudioVizSlotManager::CSlotNameMap names;
    {
        CAudioParamLock scope(m_groupNamesParam->lock, nullptr);
        for (int32_t g = 0; g < kGroupCount; ++g) {
            if (indices[g] == -1)
                continue;
            CString name(CString::fromInt(indices[g] + 1));
            name.appendC(": ");
            name.append(instanceName);
            name.appendC(" (");
            name.append(m_groupNamesParam->getValueText(0, g));
            name.appendC(")");
            names.findOrInsert(indices[g])->value = name;
        }
    }
    if (m_slotManager->setSlotNames(names, m_collectorId))
        notifyBridges(nullptr);
}

void CAudioVizCollector::CExportSlotParamListener::onNotify(const CBridgeNotification*)
{
    // Only the flag is set here, because exchanging slots also changes listener counts and held
    // slots, which is left to update. The names are renewed at once.
    CAudioVizCollector* collector = owner();
    {
        CCriticalSection::CScope scope(collector->m_flagLock);
        collector->m_exportParamChanged = true;
    }
    collector->updateExportSlotNames();
}

void CAudioVizCollector::CNameParamListener::onNotify(const CBridgeNotification*)
{
    owner()->updateExportSlotNames();
}

// --- processing side --------------------------------------------------------------------------

double CAudioVizCollector::audioClock() const
{
    QOR_ASSERT(m_env != nullptr, "an initialised collector");
    // The time field is a plain double shared between threads. The atomic access gives an untorn
    // value, while relaxed order promises nothing about other data written beside it.
    return std::atomic_ref<double>(m_env->time).load(std::memory_order_relaxed);
}

// Takes over the record: it belongs to the entry's ring until writeVizData has written it,
// resetExports drops it or a later push displaces it.
void CAudioVizCollector::postVizData(CAudioVizEntry* entry, CAudioVizData* record)
{
    QOR_ASSERT(entry != nullptr && entry->collector == this, "a visualisation entry of this collector");
    QOR_ASSERT(record != nullptr, "a record to post");
    const int32_t group = record->group;
    CAudioVizSlot* exportSlot = nullptr;
    CAudioVizData* copy = nullptr;
    if (isGroup(group) && entry->exportListenerCount > 0 && entry->exportListeners[group] >= 1 &&
        m_heldSlots[group] != nullptr) {
        exportSlot = m_heldSlots[group];
        // Cloned before the push, since from then on a reply on another thread may take the
        // record, write it and delete it.
        copy = record->clone();
        copy->exportSlot = m_slotIndex[group];
        copy->time = 0.0;
    }
    // -1 marks the collector's own record; the copy carries the slot index instead.
    record->exportSlot = -1;
    CAudioVizData* dropped = nullptr;
    {
        CCriticalSection::CScope scope(m_dataLock);
        dropped = entry->pending.push(record);
        // The flag keeps an entry in the pending list once, however many records it gathers, and
        // appending at the tail keeps entries in the order of their first post.
        if (!entry->isPendingListed) {
            entry->isPendingListed = true;
            entry->nextPending = nullptr;
            if (m_pendingLast != nullptr)
                m_pendingLast->nextPending = entry;
            else
                m_pendingFirst = entry;
            m_pendingLast = entry;
        }
    }
    // Deleted after the data lock is left, to keep the lock short.
    delete dropped;
    if (exportSlot != nullptr)
        exportSlot->postData(*entry->name, copy, audioClock(), entry->exportListeners[group]);
}

void CAudioVizCollector::update()
{
    if (m_slotManager != nullptr) {
        bool exportParamChanged = false;
        {
            // Read and cleared under one lock, so a notification that comes later raises the flag
            // again and is met by the next update.
            CCriticalSection::CScope scope(m_flagLock);
            exportParamChanged = m_exportParamChanged;
            m_exportParamChanged = false;
        }
        // Slots are exchanged first, so the listener changes taken below belong to the slots held
        // now.
        if (exportParamChanged)
            updateExportSlots();
        for (int32_t g = 0; g < kGroupCount && m_heldSlotCount > 0; ++g) {
            CAudioVizSlot* slot = m_heldSlots[g];
            if (slot == nullptr)
                continue;
            slot->dropOldData(audioClock());
            CAudioVizSlot::CListenerMap* taken = slot->takePendingListeners();
            if (taken == nullptr)
                continue;
            CAudioVizSlot::CListenerMap& listeners = slot->listeners();
            for (const auto& change : *taken) {
                auto* node = listeners.findOrInsert(change.key);
                // The slot's map and the entry counts move by the same amount; updateExportSlots
                // relies on that when it subtracts the map's values on giving a slot up.
                node->value += change.value;
                if (node->value == 0)
                    listeners.erase(node);
                // Uses the key of the taken map, because node may just have been erased.
                applyListenerDelta(findOrCreateEntry(change.key), change.value, g);
            }
            delete taken;
        }
    }

    CRecordArray<CListenChange>* changes = nullptr;
    {
        CCriticalSection::CScope scope(m_listenLock);
        // The array is detached under the lock and applied after it, so listenViz and unlistenViz
        // never wait for the parameter lock that setEnableParam takes.
        changes = m_pendingListens;
        m_pendingListens = nullptr;
    }
    if (changes == nullptr)
        return;
    for (const CListenChange& change : *changes)
        applyListenerDelta(change.entry, change.change, -1);
    delete changes;
}

// Discards records not yet taken for a reply and the data of the held slots; listener counts stay.
// Records that writeVizData has already swapped into the taken rings are not touched.
void CAudioVizCollector::resetExports()
{
    CCriticalSection::CScope scope(m_dataLock);
    for (CAudioVizEntry* entry = m_pendingFirst; entry != nullptr; entry = entry->nextPending) {
        entry->pending.deleteAll();
        entry->isPendingListed = false;
    }
    m_pendingFirst = nullptr;
    m_pendingLast = nullptr;
    for (int32_t g = 0; g < kGroupCount && m_heldSlotCount > 0; ++g) {
        if (m_heldSlots[g] != nullptr)
            m_heldSlots[g]->clearData();
    }
}

// --- replies ----------------------------------------------------------------------------------

CErrorTrace* CAudioVizCollector::writeVizGroup(COutputStream& out, const CString& name,
                                               const CAudioVizRecordRing& records, CMemoryWriteBuffer& scratch)
{
    // The layout is count, name, records: two records of "level" give 2, "level" and two bodies.
    // The count leads because writeVizData closes the list with a count of 0.
    if (CErrorTrace* e = out.writeInt32(records.count()))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = out.writeString(name))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    for (int32_t i = 0; i < records.count(); ++i) {
        if (CErrorTrace* e = records.at(i)->saveTyped(out, scratch))
            return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

// Callback for readNewRecords; context must be the CExportRecordTarget that writeVizData passes
// along. Each record goes out as a group of one, so a reader handles it like the groups of
// writeVizGroup.
CErrorTrace* CAudioVizCollector::writeExportRecord(void* context, const CString& name, const CAudioVizData& record)
{
    auto* target = static_cast<CExportRecordTarget*>(context);
    if (CErrorTrace* e = target->out->writeInt32(1))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = target->out->writeString(name))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* e = record.saveTyped(*target->out, *target->scratch))
        return appendError(e, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

// Folds the pending export requests into m_exportListens. That map has no lock of its own beyond
// m_replyLock, which writeVizData holds during the call; m_exportListenLock covers only the
// pending map.
void CAudioVizCollector::mergeExportListens()
{
    CExportListenMap* pending = nullptr;
    {
        CCriticalSection::CScope scope(m_exportListenLock);
        pending = m_pendingExportListens;
        m_pendingExportListens = nullptr;
    }
    if (pending == nullptr)
        return;
    for (const auto& name : *pending) {
        auto* node = m_exportListens.findOrInsert(name.key);
        CSlotChanges& listened = node->value;
        for (const CSlotChange& change : name.value) {
            if (change.change == 0)
                continue;
            int found = -1;
            for (int i = 0; i < listened.count() && found < 0; ++i)
                found = listened[i].slot == change.slot ? i : -1;
            // A slot not listened to yet is added only for a positive sum; a negative one has
            // nothing to take back and is dropped.
            if (found < 0) {
                if (change.change > 0)
                    listened.append(change);
                continue;
            }
            listened[found].change += change.change;
            // A count of 2 with -1 stays at 1, and another -1 brings it to 0 and ends the
            // listening for this slot.
            if (listened[found].change <= 0)
                listened.removeAt(found);
        }
        // Names without a slot leave the map, so writeVizData does not walk over them.
        if (listened.isEmpty())
            m_exportListens.erase(node);
    }
    delete pending;
}

CErrorTrace* CAudioVizCollector::writeVizData(COutputStream& out)
{
    // Held for the whole reply: the taken rings, the nextTaken links and m_exportListens are
    // shared by all replies of this collector.
    CCriticalSection::CScope reply(m_replyLock);
    CAudioVizEntry* takenFirst = nullptr;
    {
        CCriticalSection::CScope scope(m_dataLock);
        CAudioVizEntry** link = &takenFirst;
        for (CAudioVizEntry* entry = m_pendingFirst; entry != nullptr; entry = entry->nextPending) {
            // Only pointers and rings are exchanged under the data lock; the slow writing happens
            // after it, so postVizData is not held up by the stream.
            entry->pending.swapWith(entry->taken);
            entry->isPendingListed = false;
            // The taken chain needs its own link, because once the lock is left postVizData may
            // list the entry again and overwrite nextPending.
            entry->nextTaken = nullptr;
            *link = entry;
            link = &entry->nextTaken;
        }
        m_pendingFirst = nullptr;
        m_pendingLast = nullptr;
    }

    CMemoryWriteBuffer scratch;
    // The reply is the clock, then the entry groups, then the export records, then a count of 0.
    // The first error stops the writing, and the closing 0 is left out.
    CErrorTrace* chain = out.writeDouble(audioClock());
    for (CAudioVizEntry* entry = takenFirst; entry != nullptr && chain == nullptr; entry = entry->nextTaken)
        chain = writeVizGroup(out, *entry->name, entry->taken, scratch);

    if (chain == nullptr && m_slotManager != nullptr) {
        const int32_t version = m_slotManager->namesVersion();
        if (version != m_seenNamesVersion) {
            m_seenNamesVersion = version;
            notifyBridges(nullptr);
        }
        mergeExportListens();
        CExportRecordTarget target{&out, &scratch};
        for (const auto& name : m_exportListens) {
            for (const CSlotChange& listened : name.value) {
                // The index needs no check here, as addExportListenChange admits only valid slots
                // into the map.
                CAudioVizSlot* slot = m_slotManager->slot(listened.slot);
                chain = slot->readNewRecords(name.key, m_collectorId, &writeExportRecord, &target);
                if (chain != nullptr)
                    break;
            }
            if (chain != nullptr)
                break;
        }
    }
    if (chain == nullptr)
        chain = out.writeInt32(0);

    // The taken records go whatever happened; the rings keep their blocks for the next swap.
    for (CAudioVizEntry* entry = takenFirst; entry != nullptr; entry = entry->nextTaken) {
        // The taken ring becomes the pending one at the next swap, so records left in it would be
        // written in a later reply.
        entry->taken.deleteAll();
        entry->taken.reserve();
    }
    return chain != nullptr ? appendError(chain, QOR_HERE, fullName, g_emptyString) : nullptr;
}

CErrorTrace* CAudioVizCollector::writeExportSlotNames(COutputStream& out)
{
    // Without a slot manager a count of 0 is written, so the reply still has a body to read.
    CErrorTrace* chain = m_slotManager != nullptr ? m_slotManager->writeSlotNames(out) : out.writeInt32(0);
    return chain != nullptr ? appendError(chain, QOR_HERE, fullName, g_emptyString) : nullptr;
}

} // namespace qor
