// CAudioProcessBase: binding parameters (live copies registered with the collector, private copies
// holding defaults), reading values and making parameter filters.
#include "CAudioProcessBase.h"

#include "AudioGraphLog.h"
#include "CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConsumer.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CAudioParamFilterDef.h"
#include "Audio/CAudioParamScopeDef.h"
#include "Core/CErrorTrace.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

// Makes the boundParams key for a live parameter or a private cell. applyDueChanges builds the
// same key from record->param, so the two casts must stay alike.
uint64_t keyOf(const void* address)
{
    return reinterpret_cast<uint64_t>(address);
}

} // namespace

// Hands out cells whose addresses stay fixed, because those addresses serve as map keys. The
// running count gives both chunk and slot: with N cells to a chunk, count N is slot 0 of chunk 1.
// Null means the chunks are used up.
int32_t* CAudioProcessBase::takePrivateCell()
{
    const int32_t chunk = m_cellCount / kPrivateCellChunk;
    if (chunk >= kMaxPrivateCellChunks)
        return nullptr;
    if (m_cellChunks[chunk] == nullptr)
        m_cellChunks[chunk] = new int32_t[kPrivateCellChunk]();
    int32_t* cell = &m_cellChunks[chunk][m_cellCount % kPrivateCellChunk];
    m_cellCount += 1;
    return cell;
}

// Seeds a copy that has no live registration. The definition's info wins; without one, the live
// parameter's info is read under its lock. With neither, storage is left as it was.
void CAudioProcessBase::fillFromDefaults(CAudioParamCopy& copy, const CAudioParamAllocDef& alloc, void* liveParam)
{
    if (alloc.paramDef != nullptr) {
        copy.storage.initFromInfo(alloc.paramDef->info, groupIndex, elementIndex);
        return;
    }
    auto* param = static_cast<CAudioParam*>(liveParam);
    if (param == nullptr)
        return;
    CCriticalSection::CScope scope(param->lock);
    if (param->info.isDefined)
        copy.storage.initFromInfo(param->info, groupIndex, elementIndex);
}

// The collector is handed the addresses of the queue, the storage and the pending flag, so the
// copy must not move while it is registered. False means refused, and the caller has to seed the
// copy itself.
bool CAudioProcessBase::registerCopy(void* param, CAudioParamCopy& copy, int32_t groupFilter, int32_t elementFilter)
{
    auto* live = static_cast<CAudioParam*>(param);
    CAudioParamConsumer* registration = services->collector->addParamConsumer(
        live, &changeQueue, &copy.storage, &changesPending, groupFilter, elementFilter);
    if (registration == nullptr) {
        logGraphRefusal("audio graph: parameter has no room for another consumer, private copy kept; group ",
                        groupIndex);
        return false;
    }
    // Pushed at the head of this process's own list, so the newest registration comes first.
    registration->nextOfOwner = consumerRegistrations;
    consumerRegistrations = registration;
    return true;
}

void CAudioProcessBase::bindParam(int32_t index, CAudioParamCopy*& out, int32_t* changedMask)
{
    if (definition == nullptr)
        return;
    // An index without an alloc leaves out untouched, so the caller should set it beforehand.
    if (const CAudioParamAllocDef* alloc = definition->findAlloc(index))
        bindParam(*alloc, out, changedMask);
}

void CAudioProcessBase::bindParam(const CAudioParamAllocDef& alloc, CAudioParamCopy*& out, int32_t* changedMask)
{
    bool isGroup0 = definition != nullptr && definition->isGroup0;
    bool isElement0 = definition != nullptr && definition->isElement0;
    // A scope replaces just the flags it states; the others keep the process definition's value.
    if (const CAudioParamScopeDef* scope = alloc.scopeDef) {
        if (scope->hasGroup0)
            isGroup0 = scope->isGroup0;
        if (scope->hasElement0)
            isElement0 = scope->isElement0;
    }
    CString fullName(name);
    fullName.append(CString("."));
    fullName.append(alloc.paramName);
    CAudioParamCollector* collector = services->collector;

    const bool global =
        alloc.paramDef != nullptr &&
        (alloc.paramDef->info.isGlobal || alloc.paramDef->info.isStorable || alloc.paramDef->info.isPersistent);
    if (collector->isRemapped(fullName) || global) {
        CAudioParam* param = collector->getParamRemapped(fullName);
        bool inserted = false;
        // Two names can lead to the same parameter. The first binding then keeps its copy and
        // mask, and this call leaves out unchanged.
        auto* node = boundParams.findOrInsert(keyOf(param), &inserted);
        if (!inserted)
            return;
        CAudioBoundParam& bound = node->value;
        bound.changedMask = changedMask;
        bound.copy.param = param;
        bound.copy.isGroup0 = isGroup0;
        bound.copy.isElement0 = isElement0;
        // out and the collector both point into the map node, so nodes must stay put while other
        // parameters are bound.
        out = &bound.copy;
        // -1 lets the changes of all groups through. A group-0 copy needs that too: it is read at
        // group 0, which a filter on groupIndex 3 would miss.
        const int32_t groupFilter = (!groupScoped || useAllParamGroups || isGroup0) ? -1 : groupIndex;
        const int32_t elementFilter = (useAllParamElements || isElement0) ? -1 : elementIndex;
        if (!registerCopy(param, bound.copy, groupFilter, elementFilter))
            fillFromDefaults(bound.copy, alloc, param);
        return;
    }

    int32_t* cell = takePrivateCell();
    if (cell == nullptr) {
        logGraphRefusal("audio graph: private parameter binding refused, a process holds at most 256; index ",
                        alloc.index);
        return;
    }
    // The cell's address is the binding's identity; the integer stored in it is not used here.
    CAudioBoundParam& bound = boundParams.findOrInsert(keyOf(cell))->value;
    bound.changedMask = changedMask;
    bound.copy.param = cell;
    bound.copy.isGroup0 = isGroup0;
    bound.copy.isElement0 = isElement0;
    out = &bound.copy;
    // Null is passed because the cell is no CAudioParam, and fillFromDefaults would cast it to
    // one.
    fillFromDefaults(bound.copy, alloc, nullptr);
}

// Registers a copy that the caller owns. It is not entered in boundParams, so it has no change
// mask and applyDueChanges does not update it. If registration is refused, it is seeded once from
// the parameter's info.
void CAudioProcessBase::bindParamCopy(const CString& paramName, CAudioParamCopy* copy, bool allElements, bool allGroups)
{
    CAudioParam* param = services->collector->getParamRemapped(paramName);
    const bool defGroup0 = definition != nullptr && definition->isGroup0;
    const bool defElement0 = definition != nullptr && definition->isElement0;
    copy->param = param;
    copy->isGroup0 = defGroup0;
    copy->isElement0 = defElement0;
    const int32_t groupFilter = (allGroups || defGroup0) ? -1 : groupIndex;
    const int32_t elementFilter = (allElements || defElement0) ? -1 : elementIndex;
    if (registerCopy(param, *copy, groupFilter, elementFilter))
        return;
    CCriticalSection::CScope scope(param->lock);
    if (param->info.isDefined)
        copy->storage.initFromInfo(param->info, groupIndex, elementIndex);
}

double CAudioProcessBase::readParamValue(const CAudioParamCopy* copy, int32_t group, int32_t element,
                                         double defaultValue)
{
    if (copy == nullptr || !copy->storage.isDefined())
        return defaultValue;
    // The group-0 and element-0 flags override the caller's indices: group 5 on an isGroup0 copy
    // reads group 0. A position without a value gives the default as well.
    const double* value = copy->storage.readElement(copy->isGroup0 ? 0 : group, copy->isElement0 ? 0 : element);
    return value != nullptr ? *value : defaultValue;
}

CErrorTrace* CAudioProcessBase::createParamFilter(CAudioParamFilterDef* filterDef)
{
    CAudioParamFilter* filter = filterDef->createFilter();
    CStringArray sources;
    CStringArray destinations;
    for (int i = 0; i < filterDef->srcNames.count(); ++i)
        sources.add(CAudioProcessDefBase::resolveName(filterDef->srcNames[i], name));
    for (int i = 0; i < filterDef->dstNames.count(); ++i)
        destinations.add(CAudioProcessDefBase::resolveName(filterDef->dstNames[i], name));
    // The filter belongs to this method until init succeeds, so a failed one is deleted here and
    // never reaches paramFilters.
    if (CErrorTrace* chain = filter->init(filterDef, services->collector, sources, destinations)) {
        delete filter;
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    filter->attach(clock);
    paramFilters.adopt(filter);
    return nullptr;
}

} // namespace qor
