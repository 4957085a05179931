/*
 * Carries parameter changes from the threads that make them to the audio side, and keeps the
 * parameters, remappings and registries they depend on. A deferred change goes from deliverChange
 * or queueChanges into pending, and applyPending later passes it to handToAudioSide; an immediate
 * change goes there directly. From there a record is shared by the parameter's audio batch and its
 * matching consumers until foldAudioBatches applies the batch to the audio values. Because folding
 * comes first in each applyPending, the audio values trail the batch by one block, and a new
 * consumer needs both.
 */
#include "CAudioParamCollector.h"

#include "CAudioEnv.h"
#include "CAudioParamChange.h"
#include "CAudioParamChangeRecord.h"
#include "CAudioParamConsumer.h"
#include "CAudioParamRegistry.h"
#include "CAudioParamStorage.h"

#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kEnvAttr(CString::ConstantTag{}, "env");
const CString kHierarchyAttr(CString::ConstantTag{}, "hierarchy");
const CString kEnumeratedAttr(CString::ConstantTag{}, "is-enumerated");

} // namespace

// Only ties the object to its class record; env stays null until init has looked it up.
CObject* CAudioParamCollector::create(CObjectClass* record)
{
    auto* object = new CAudioParamCollector();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamCollector::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CAudioParamCollector::~CAudioParamCollector()
{
    dirtyParams.setCount(0);
    remaps.clear();
    registries.setCount(0);
    registriesByPrefix.clear();
    params.clear();
    // Records still pending hold raw pointers to parameters already destroyed above. That does no
    // harm here, since releasing a record never follows its param pointer.
    delete pending;
    pending = nullptr;
}

CErrorTrace* CAudioParamCollector::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    env = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(env, kEnvAttr, true)) {
        // A null env makes deliverChange and queueChanges drop deferred changes, while immediate
        // ones still work.
        env = nullptr;
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    attached = false;
    applyCount = 1;
    dirtyParams.setCount(0);
    return nullptr;
}

// --- parameters and remappings ------------------------------------------------------------

CAudioParam* CAudioParamCollector::getParam(const CString& name)
{
    CCriticalSection::CScope scope(lock);
    auto* node = params.findOrInsert(name);
    CAudioParam* param = &node->value;
    // A null collector marks an entry that findOrInsert has just made. The name points at the
    // map's own key, and records and dirtyParams keep the parameter's address, so an entry must
    // not move while it is in use.
    if (param->collector == nullptr) {
        param->name = &node->key;
        param->collector = this;
        if (attached)
            offerParam(param);
    }
    return param;
}

CAudioParam* CAudioParamCollector::getParamRemapped(const CString& name)
{
    // Each step moves to another entry; more steps than entries means the chain came round.
    const CString* current = &name;
    // Example: with a to b and b to c, count is 2; two steps reach c and the third lookup finds
    // nothing. A name mapped to itself ends the chain as well.
    for (int steps = 0; steps <= remaps.count(); ++steps) {
        const auto* node = remaps.find(*current);
        if (node == nullptr || node->value.target == *current)
            break;
        current = &node->value.target;
    }
    return getParam(*current);
}

bool CAudioParamCollector::isRemapped(const CString& name) const
{
    const auto* node = remaps.find(name);
    return node != nullptr && node->value.target != name;
}

void CAudioParamCollector::addRemap(const CString& name, const CString& target)
{
    auto* node = remaps.findOrInsert(name);
    // The latest target wins, while the count covers all declarations. After targets x and then y,
    // one removeRemap leaves y in force with count 1.
    node->value.target = target;
    ++node->value.count;
}

void CAudioParamCollector::removeRemap(const CString& name)
{
    auto* node = remaps.find(name);
    if (node == nullptr)
        return;
    if (node->value.count <= 1) {
        remaps.erase(node);
        return;
    }
    --node->value.count;
}

// --- registries ---------------------------------------------------------------------------

int32_t CAudioParamCollector::prefixLength(CAudioParamRegistry* registry)
{
    // An empty hierarchy gives 1 and one of three characters gives 4. The attribute must not
    // change while the registry is listed, or removeRegistry would look under another length.
    return registry->getAttr(kHierarchyAttr).length() + 1;
}

// Enumerated registries are asked first, and the first to accept ends the search. If none does,
// every other registry gets the offer, whatever the earlier ones answered. Both callers hold lock.
void CAudioParamCollector::offerParam(CAudioParam* param)
{
    for (int i = 0; i < registries.count(); ++i) {
        auto* registry = registries.getAs<CAudioParamRegistry>(i);
        if (registry->getAttrBool(kEnumeratedAttr) && registry->offerParam(*param->name, param))
            return;
    }
    for (int i = 0; i < registries.count(); ++i) {
        auto* registry = registries.getAs<CAudioParamRegistry>(i);
        if (!registry->getAttrBool(kEnumeratedAttr))
            registry->offerParam(*param->name, param);
    }
}

CAudioParamRegistry* CAudioParamCollector::findRegistry(const CString& name)
{
    CCriticalSection::CScope scope(lock);
    for (int i = 0; i < registries.count(); ++i) {
        auto* registry = registries.getAs<CAudioParamRegistry>(i);
        if (registry->fullName == name)
            return registry;
    }
    return nullptr;
}

void CAudioParamCollector::attachParamsToRegistries()
{
    CCriticalSection::CScope scope(lock);
    if (attached)
        return;
    // Set under the lock that getParam also takes, so a parameter is offered either by the loop
    // below or by getParam when it is made later. Programs are applied only once every parameter
    // has been offered.
    attached = true;
    for (auto& node : params)
        offerParam(&node.value);
    for (int i = 0; i < registries.count(); ++i)
        registries.getAs<CAudioParamRegistry>(i)->applyFirstProgram();
}

void CAudioParamCollector::addRegistry(CAudioParamRegistry* registry)
{
    CCriticalSection::CScope scope(lock);
    registriesByPrefix.findOrInsert(prefixLength(registry))->value.append(registry);
    rebuildRegistryList();
}

void CAudioParamCollector::removeRegistry(CAudioParamRegistry* registry)
{
    CCriticalSection::CScope scope(lock);
    auto* node = registriesByPrefix.find(prefixLength(registry));
    if (node == nullptr)
        return;
    const int index = node->value.indexOf(registry);
    if (index >= 0)
        node->value.removeAt(index);
    // An array left empty stays in the map and simply adds nothing to the rebuilt list.
    rebuildRegistryList();
}

void CAudioParamCollector::rebuildRegistryList()
{
    registries.setCount(0);
    CPtrArray keys;
    for (auto& node : registriesByPrefix)
        keys.append(&node.value);
    // Relies on the map being walked in ascending key order: lengths 1, 4 and 9 are read backwards
    // as 9, 4, 1. Within one length the registries keep the order in which they were added.
    for (int k = keys.count() - 1; k >= 0; --k) {
        const auto* array = keys.getAs<CPtrArray>(k);
        for (int i = 0; i < array->count(); ++i)
            registries.append(array->get(i));
    }
}

// --- the audio side -------------------------------------------------------------------------

void CAudioParamCollector::handToAudioSide(CAudioParam* param, CAudioParamChangeRecord* record)
{
    param->audioBatch.append(record);
    // The stamp keeps a parameter from being listed twice. With applyCount 7 the first change
    // lists it and stamps 7, the next finds 7 and skips, and after the fold the count is 8 and it
    // can be listed again.
    if (param->dirtyStamp != applyCount) {
        dirtyParams.append(param);
        param->dirtyStamp = applyCount;
    }
    for (CAudioParamConsumer* consumer = param->consumers; consumer != nullptr; consumer = consumer->next) {
        if (!consumer->matches(record->change))
            continue;
        // Each append takes its own reference to the same record, so consumers and the batch can
        // let go of it at different times.
        consumer->changeList->append(record);
        *consumer->changedFlag = 1;
    }
}

void CAudioParamCollector::deliverChange(CAudioParam* param, const CAudioParamChange& change, bool immediate,
                                         double time)
{
    if (!change.isWellFormed())
        return;
    if (immediate) {
        CAudioParamChangeRecord* record = CAudioParamChangeRecord::create(param, change, time);
        handToAudioSide(param, record);
        // Drops the reference from create; the lists that took the record keep it alive.
        record->release();
        return;
    }
    if (env == nullptr)
        return;
    CCriticalSection::CScope scope(env->lock);
    if (pending == nullptr)
        pending = new CAudioParamChangeList();
    // While the environment is active the merge isn't even tried, so each change keeps its own
    // record. While it is inactive, a new record is made only if no pending one can absorb the
    // change.
    if (env->isActive || !pending->tryMerge(param, change, time))
        pending->create(param, change, time);
}

void CAudioParamCollector::queueChanges(CAudioParamChangeList*& list)
{
    if (list == nullptr || env == nullptr)
        return;
    CCriticalSection::CScope scope(env->lock);
    if (pending == nullptr) {
        // The list is taken over whole, so its records aren't merged with each other. Setting list
        // to null tells the caller that it no longer owns it.
        pending = list;
        list = nullptr;
        return;
    }
    // The caller's references move into the pending list (or are dropped when merged), so no record
    // stays shared between the caller's list and the list the audio thread takes.
    while (CAudioParamChangeRecord* record = list->takeFirst()) {
        if (!env->isActive && pending->tryMerge(record->param, record->change, record->time)) {
            // The values now live in the pending record, so the reference that takeFirst handed
            // over has to be dropped here.
            record->release();
            continue;
        }
        pending->adopt(record);
    }
}

CAudioParamConsumer* CAudioParamCollector::addParamConsumer(CAudioParam* param, CAudioParamChangeList* changeList,
                                                            CAudioParamStorage* storage, uint8_t* changedFlag,
                                                            int32_t groupFilter, int32_t elementFilter)
{
    // Comes before any write, so a parameter without room leaves storage, list and flag as they
    // were.
    CAudioParamConsumer* consumer = param->takeConsumerRecord();
    if (consumer == nullptr)
        return nullptr;
    consumer->changeList = changeList;
    consumer->storage = storage;
    consumer->changedFlag = changedFlag;
    consumer->groupFilter = groupFilter;
    consumer->elementFilter = elementFilter;

    const CAudioParamStorage& audio = param->audioValues;
    if (audio.isDefined()) {
        storage->reset(audio.format());
        storage->setSharedRow(audio.sharedRow(), audio.sharedRowLength(), audio.items());
        for (int32_t g = 0; g < audio.groupCount(); ++g) {
            if (groupFilter != -1 && g != groupFilter)
                continue;
            // The seed points straight at the live audio row and items, which is fine because
            // create copies both into the record. With first 0 and replaceRest set it describes
            // the complete group, whatever elementFilter is.
            CAudioParamChange seed;
            seed.group = g;
            seed.first = 0;
            seed.count = audio.elementCount(g);
            seed.replaceRest = true;
            seed.source = static_cast<CObject*>(this);
            seed.format = audio.format();
            seed.values = audio.row(g);
            seed.items = &audio.items();
            if (changeList->create(param, seed, -1.0) != nullptr)
                *changedFlag = 1;
        }
    }
    // These records are not yet part of the audio values, so the seeds lack them. They must follow
    // the seeds, which would otherwise override the newer values.
    for (auto* node = param->audioBatch.head(); node != nullptr; node = node->next) {
        if (!consumer->matches(node->record->change))
            continue;
        changeList->append(node->record);
        *changedFlag = 1;
    }
    return consumer;
}

void CAudioParamCollector::foldAudioBatches()
{
    for (int i = 0; i < dirtyParams.count(); ++i) {
        auto* param = dirtyParams.getAs<CAudioParam>(i);
        // Applied in arrival order, so that the latest change to an element wins.
        for (auto* node = param->audioBatch.head(); node != nullptr; node = node->next)
            param->audioValues.apply(node->record->change);
        // Only the batch's references go; a consumer that hasn't read a record yet still holds it.
        param->audioBatch.releaseAll();
    }
    dirtyParams.setCount(0);
    // 0 is the stamp of parameters never listed; it is skipped when the count wraps.
    if (++applyCount == 0)
        applyCount = 1;
}

void CAudioParamCollector::applyPending(double blockTime)
{
    // Folded every block, not only when changes arrive from other threads: changes made on the
    // audio thread alone would otherwise pile up in the batches without bound.
    foldAudioBatches();
    if (env == nullptr)
        return;
    // The audio thread does not wait for a thread that is delivering a change: while the lock is
    // held the pending records stay for the next block, a few blocks at most, so that a thread
    // that delivers without pause cannot hold them back for longer.
    if (!env->lock.tryEnter()) {
        // With a limit of 4, four blocks in a row may return here. The fifth counts to 5 and waits
        // for the lock, and the counter restarts at 0.
        if (++deferredBlocks <= kMaxDeferredBlocks)
            return;
        env->lock.enter();
    }
    deferredBlocks = 0;
    // Only the pointer is swapped under the lock. The records are handed over after it is
    // released, and a thread delivering meanwhile starts a new pending list.
    CAudioParamChangeList* taken = pending;
    pending = nullptr;
    env->lock.leave();
    if (taken == nullptr)
        return;
    for (auto* node = taken->head(); node != nullptr; node = node->next) {
        CAudioParamChangeRecord* record = node->record;
        // Shifted before the hand-over because the batch and all consumers share this one record.
        // A change stamped 0 in a block starting at 2.5 becomes 2.5.
        record->time += blockTime;
        handToAudioSide(record->param, record);
    }
    // Releases the list's own references; the batches and consumers took theirs in
    // handToAudioSide.
    delete taken;
}

} // namespace qor
