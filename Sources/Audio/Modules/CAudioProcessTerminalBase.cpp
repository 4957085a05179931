#include "CAudioProcessTerminalBase.h"

#include "CAudioModuleInstance.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>

namespace qor {

namespace {

const CString kXfadeLengthAttr(CString::ConstantTag{}, "xfade-length");
constexpr int32_t kFadeStateBytes = static_cast<int32_t>(sizeof(CQUELMXfadeState));
constexpr int32_t kChannelKeys = 32;

bool isSmoothKey(const CAudioProcessDefBase& definition, int32_t key)
{
    for (int32_t index : definition.smoothUpdateIndices) {
        if (index == key)
            return true;
    }
    return false;
}

CAudioModulePort portEntry(const CAudioProcessPort* port, int32_t k)
{
    return CAudioModulePort{&port->channels[k], &port->channelNodes[k]};
}

} // namespace

CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
    fadingInstances.setCount(0);
    terminals.setCount(0);
    for (int i = spareModules.count() - 1; i >= 0; --i)
        delete spareModules.getAs<CAudioModule>(i);
    spareModules.setCount(0);
    for (int i = instances.count() - 1; i >= 0; --i)
        delete instanceAt(i);
    instances.setCount(0);
}

CErrorTrace* CAudioProcessTerminalBase::init()
{
    xfadeSeconds = kMinXfadeSeconds;
    terminals.setCount(0);
    isTerminalListDirty = 0;
    if (definition == nullptr)
        return nullptr;
    // Sized once: the graph keeps the address of every record's changedGroups.
    moduleParams.setCount(definition->paramAllocs.count());
    int index = 0;
    for (auto& node : definition->paramAllocs) {
        CAudioModuleParamRecord& record = moduleParams[index++];
        record.key = node.key;
        record.isSmooth = isSmoothKey(*definition, node.key) ? 1 : 0;
        bindParam(*node.value, record.value, &record.changedGroups);
    }
    // std::max keeps the minimum for a NaN attribute.
    xfadeSeconds = std::max(kMinXfadeSeconds, definition->getAttrDouble(kXfadeLengthAttr));
    return nullptr;
}

void CAudioProcessTerminalBase::getModuleParam(int32_t key, CAudioParamCopy** value) const
{
    for (const CAudioModuleParamRecord& record : moduleParams) {
        if (record.key == key) {
            *value = record.value;
            return;
        }
    }
    CString processName(name);
    processName.toNarrow();
    CString line("regModuleParam error ");
    line.append(CString::fromInt(key));
    line.append(CString(" "));
    line.append(processName);
    logLine(line);
}

void CAudioProcessTerminalBase::findPortBuffers(CAudioModulePort* out, const CAudioModulePort* refs, int32_t count,
                                                int32_t portId) const
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = CAudioModulePort();
    const CAudioProcessPort* port = findPort(portId);
    if (port == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t key = refs[i].key();
        const int32_t group = refs[i].group();
        int32_t sameGroup = -1;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const CAudioLinkBlock& entry = port->channels[k].block;
            if (entry.ordinal != group)
                continue;
            if (entry.key == key) {
                out[i] = portEntry(port, k);
                break;
            }
            sameGroup = k;
        }
        // One reference alone falls back on the last channel of its group.
        if (count == 1 && !out[0].isValid() && sameGroup >= 0)
            out[0] = portEntry(port, sameGroup);
    }
}

// --- instances and modules -------------------------------------------------------------------------

CAudioModule* CAudioProcessTerminalBase::takeModule()
{
    if (!spareModules.isEmpty()) {
        const int last = spareModules.count() - 1;
        auto* module = spareModules.getAs<CAudioModule>(last);
        spareModules.setCount(last);
        return module;
    }
    CAudioModule* module = newModule();
    module->process = this;
    module->processName = &name;
    module->context = context;
    module->definition = definition;
    module->environment = environment;
    module->element = elementIndex;
    module->bindParams();
    return module;
}

void CAudioProcessTerminalBase::retireModule(CAudioModule* module)
{
    for (int32_t i = 0; i < module->entryCount; ++i)
        module->entries[i].output = CQUELMContext::kNoBuffer;
    spareModules.append(module);
}

void CAudioProcessTerminalBase::syncInstances()
{
    if (definition != nullptr && definition->isTerminalWhole) {
        if (!instances.isEmpty())
            return;
        auto* instance = new CAudioModuleInstance(context);
        instance->module = takeModule();
        instance->module->group = groupIndex;
        instance->module->slot = -1;
        instance->module->isConfigured = 0;
        instances.append(instance);
        isTerminalListDirty = 1;
        return;
    }

    int32_t groups[kChannelKeys];
    std::fill(std::begin(groups), std::end(groups), -1);
    for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
        const CAudioLinkBlock& entry = defaultPort->channels[k].block;
        if (entry.key >= 0 && entry.key < kChannelKeys)
            groups[entry.key] = entry.ordinal;
    }
    for (int i = 0; i < instances.count();) {
        CAudioModuleInstance* instance = instanceAt(i);
        CAudioModule* module = instance->module;
        const int32_t group = groups[module->slot];
        if (group == -1) {
            // The channel is gone: its module waits among the spares.
            retireModule(module);
            instance->module = nullptr;
            delete instance;
            instances.removeAt(i);
            isTerminalListDirty = 1;
            continue;
        }
        if (group != module->group) {
            module->group = group;
            module->isConfigured = 0;
            instance->isFading = 0;
            isTerminalListDirty = 1;
        }
        groups[module->slot] = -1;
        ++i;
    }
    for (int32_t slot = 0; slot < kChannelKeys; ++slot) {
        if (groups[slot] == -1)
            continue;
        auto* instance = new CAudioModuleInstance(context);
        instance->module = takeModule();
        instance->module->group = groups[slot];
        instance->module->slot = slot;
        instance->module->isConfigured = 0;
        instances.append(instance);
        isTerminalListDirty = 1;
    }
}

void CAudioProcessTerminalBase::setEntries(CAudioModule* module, int32_t latency) const
{
    module->entryCount = std::min(module->portCount, moduleEntryLimit());
    for (int32_t i = 0; i < module->entryCount; ++i) {
        const CAudioModulePort& port = module->ports[i];
        module->entries[i] = CAudioModuleEntry{port.key(), port.group(), latency, CQUELMContext::kNoBuffer};
    }
}

void CAudioProcessTerminalBase::configureInstances()
{
    const bool whole = definition != nullptr && definition->isTerminalWhole;
    for (int i = 0; i < instances.count(); ++i) {
        CAudioModule* module = instanceAt(i)->module;
        const int32_t oldCount = module->portCount;
        if (whole) {
            module->portCount = std::min(defaultPort->channelCount, CAudioModule::kMaxPorts);
            for (int32_t k = 0; k < module->portCount; ++k)
                module->ports[k] = portEntry(defaultPort, k);
        } else {
            module->portCount = 0;
            for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
                if (defaultPort->channels[k].block.key == module->slot) {
                    module->ports[0] = portEntry(defaultPort, k);
                    module->portCount = 1;
                    break;
                }
            }
        }
        // Entries that no longer name their ports' channels (a whole-process instance whose
        // channel set changed at the same count) are configured again as well.
        bool stale = false;
        for (int32_t e = 0; e < module->entryCount && e < module->portCount; ++e) {
            stale = stale || module->entries[e].key != module->ports[e].key() ||
                    module->entries[e].group != module->ports[e].group();
        }
        if (oldCount == module->portCount && module->isConfigured && module->configSampleRate == sampleRate &&
            module->configLatency == maxInputLatency && !stale)
            continue;
        module->configSampleRate = sampleRate;
        module->configLatency = maxInputLatency;
        setEntries(module, maxInputLatency);
        module->sampleRate = sampleRate;
        module->isConfigured = 1;
        configureModule(module);
    }
}

void CAudioProcessTerminalBase::updateFully(CAudioModule* module)
{
    module->setAllChanged(1);
    module->needsUpdate = 1;
    updateModule(module);
    module->isRenewRequested = 0;
    module->needsUpdate = 0;
    module->setAllChanged(0);
}

bool CAudioProcessTerminalBase::renewModule(CAudioModuleInstance* instance)
{
    if (instance->previousModule != nullptr)
        retireModule(instance->previousModule);
    CAudioModule* previous = instance->module;
    instance->previousModule = previous;
    CAudioModule* module = takeModule();
    instance->module = module;
    isOutputListDirty = 1;
    isTerminalListDirty = 1;

    module->portCount = previous->portCount;
    module->slot = previous->slot;
    module->group = previous->group;
    module->configSampleRate = previous->configSampleRate;
    module->configLatency = previous->configLatency;
    std::copy(previous->ports, previous->ports + previous->portCount, module->ports);
    setEntries(module, previous->configLatency);
    module->sampleRate = sampleRate;
    module->isConfigured = 1;
    configureModule(module);
    updateFully(module);

    bool mismatch = module->entryCount != previous->entryCount;
    for (int32_t i = 0; i < module->entryCount && !mismatch; ++i) {
        const CAudioModuleEntry& now = module->entries[i];
        const CAudioModuleEntry& before = previous->entries[i];
        mismatch = now.key != before.key || now.group != before.group;
        if (now.latency != before.latency)
            isOutputRestartNeeded = 1;
    }
    instance->releaseFadeStates();
    if (mismatch) {
        retireModule(previous);
        instance->previousModule = nullptr;
        instance->isFading = 0;
        return false;
    }

    instance->isFading = 1;
    instance->isFadeDone = 0;
    instance->isRenewPending = 0;
    int32_t maxLatency = 0;
    for (int32_t i = 0; i < module->entryCount; ++i) {
        maxLatency = std::max(maxLatency, module->entries[i].latency);
        const int32_t state = context->allocBuffer(kFadeStateBytes);
        instance->fadeStates.append(state);
        context->callKernel(QUELM_xfadei, xfadeFrames, 0.0, state);
    }
    instance->delayFrames = maxLatency - maxInputLatency;
    instance->fadeFrames = xfadeFrames;
    const double endFrames = static_cast<double>(maxLatency) + xfadeFrames - maxInputLatency;
    addTimedEntry(clock + endFrames / sampleRate, &instance->isFadeDone);
    return true;
}

void CAudioProcessTerminalBase::finishFade(CAudioModuleInstance* instance)
{
    instance->isFading = 0;
    instance->releaseFadeStates();
    if (instance->previousModule != nullptr)
        retireModule(instance->previousModule);
    instance->previousModule = nullptr;
    isTerminalListDirty = 1;
}

void CAudioProcessTerminalBase::endAllFades(bool applyPending)
{
    for (int i = 0; i < fadingInstances.count(); ++i) {
        auto* instance = fadingInstances.getAs<CAudioModuleInstance>(i);
        finishFade(instance);
        if (applyPending && instance->isRenewPending)
            updateFully(instance->module);
        instance->isRenewPending = 0;
    }
    fadingInstances.setCount(0);
}

void CAudioProcessTerminalBase::collectTerminals()
{
    terminals.setCount(0);
    for (int i = 0; i < instances.count(); ++i) {
        CAudioModuleInstance* instance = instanceAt(i);
        terminals.append(instance->module);
        if (instance->isFading && instance->previousModule != nullptr)
            terminals.append(instance->previousModule);
    }
}

// --- rebuild -----------------------------------------------------------------------------------------

bool CAudioProcessTerminalBase::markChangedInstances(bool& smooth)
{
    smooth = definition != nullptr && definition->isSmoothUpdate;
    const bool group0Definition = definition != nullptr && definition->isGroup0;
    bool changed = false;
    for (const CAudioModuleParamRecord& record : moduleParams) {
        if (record.changedGroups == 0)
            continue;
        changed = true;
        smooth = smooth || record.isSmooth;
        const bool everyInstance = (record.value != nullptr && record.value->isGroup0) ||
                                   (group0Definition && (record.changedGroups & 1) != 0) || useAllParamGroups;
        for (int i = 0; i < instances.count(); ++i) {
            CAudioModule* module = instanceAt(i)->module;
            const uint32_t bit = 1u << (module->group & 31);
            if (!everyInstance && (static_cast<uint32_t>(record.changedGroups) & bit) == 0)
                continue;
            if (record.key >= 0 && record.key < CAudioModule::kMaxKeys && module->paramChanged[record.key] != nullptr)
                *module->paramChanged[record.key] = 1;
            module->isRenewRequested = 1;
        }
    }
    return changed;
}

void CAudioProcessTerminalBase::applyChanges(bool smooth)
{
    for (int i = 0; i < instances.count(); ++i) {
        CAudioModuleInstance* instance = instanceAt(i);
        CAudioModule* module = instance->module;
        if (!module->isRenewRequested)
            continue;
        if (!smooth) {
            updateModule(module);
            module->isRenewRequested = 0;
            module->needsUpdate = 0;
            continue;
        }
        if (instance->isFading) {
            instance->isRenewPending = 1;
            module->isRenewRequested = 0;
            continue;
        }
        if (renewModule(instance))
            fadingInstances.append(instance);
    }
    for (int i = 0; i < instances.count(); ++i)
        instanceAt(i)->module->setAllChanged(0);
}

void CAudioProcessTerminalBase::completeFades()
{
    for (int i = 0; i < fadingInstances.count();) {
        auto* instance = fadingInstances.getAs<CAudioModuleInstance>(i);
        if (!instance->isFadeDone) {
            ++i;
            continue;
        }
        if (instance->isRenewPending && renewModule(instance)) {
            ++i;
            continue;
        }
        if (instance->isFading)
            finishFade(instance);
        instance->isRenewPending = 0;
        fadingInstances.removeAt(i);
    }
}

void CAudioProcessTerminalBase::rebuild()
{
    if (relinked) {
        endAllFades(false);
        syncInstances();
        configureInstances();
        isOutputRestartNeeded = 1;
        cancelTimedEntries();
        xfadeFrames = roundHalfAwayToInt32(xfadeSeconds * sampleRate);
        // A full rebuild updates every module in place with every value changed, never by a fade.
        for (int i = 0; i < instances.count(); ++i) {
            CAudioModule* module = instanceAt(i)->module;
            module->setAllChanged(1);
            module->isRenewRequested = 1;
            module->needsUpdate = 1;
        }
        applyChanges(false);
    } else {
        bool smooth = false;
        if (markChangedInstances(smooth))
            applyChanges(smooth);
    }
    completeFades();
    if (isOutputRestartNeeded) {
        isOutputRestartNeeded = 0;
        isOutputListDirty = 0;
        restartOutputLinks();
    } else if (isOutputListDirty) {
        isOutputListDirty = 0;
        rebuildOutputList();
    }
    if (isTerminalListDirty) {
        isTerminalListDirty = 0;
        collectTerminals();
    }
}

// --- outputs ---------------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::rebuildOutputList()
{
    outputEntryCount = 0;
    for (int i = 0; i < instances.count(); ++i) {
        CAudioModule* module = instanceAt(i)->module;
        for (int32_t e = 0; e < module->entryCount && outputEntryCount < kMaxOutputEntries; ++e)
            outputEntries[outputEntryCount++] = &module->entries[e];
    }
}

void CAudioProcessTerminalBase::restartOutputLinks()
{
    const double rate = instances.isEmpty() ? sampleRate : instanceAt(0)->module->sampleRate;
    CAudioProcessBase::restartOutputLinks(rate);
    rebuildOutputList();
    for (int32_t i = 0; i < outputEntryCount; ++i) {
        const CAudioModuleEntry& entry = *outputEntries[i];
        addOutputChannel(entry.key, entry.group, entry.latency);
    }
}

void CAudioProcessTerminalBase::publishOutputs()
{
    for (int32_t i = 0; i < outputEntryCount; ++i) {
        CAudioModuleEntry& entry = *outputEntries[i];
        if (entry.output == CQUELMContext::kNoBuffer)
            continue;
        publishOutput(entry.key, entry.output);
        entry.output = CQUELMContext::kNoBuffer;
    }
}

void CAudioProcessTerminalBase::mixCrossfade(CAudioModuleInstance* instance)
{
    CAudioModule* fresh = instance->module;
    CAudioModule* old = instance->previousModule;
    const int32_t n = subBlockFrames;
    const int32_t count = fresh->entryCount;
    int32_t mixed[CAudioModule::kMaxPorts];
    for (int32_t e = 0; e < count; ++e)
        mixed[e] = context->allocBuffer(n * 8);
    int32_t offset = 0;
    while (offset < n) {
        const int32_t remaining = n - offset;
        int32_t step = remaining;
        if (instance->delayFrames > 0) {
            step = std::min(instance->delayFrames, remaining);
            instance->delayFrames -= step;
            for (int32_t e = 0; e < count; ++e)
                context->callKernel(QUELM_copy, step, 0.0, CQUELMContext::advanceFrames(mixed[e], offset),
                                    CQUELMContext::advanceFrames(old->entries[e].output, offset));
        } else if (instance->fadeFrames > 0) {
            step = std::min(instance->fadeFrames, remaining);
            instance->fadeFrames -= step;
            for (int32_t e = 0; e < count; ++e)
                context->callKernel(QUELM_xfade, step, 0.0, CQUELMContext::advanceFrames(mixed[e], offset),
                                    instance->fadeStates[e],
                                    CQUELMContext::advanceFrames(fresh->entries[e].output, offset),
                                    CQUELMContext::advanceFrames(old->entries[e].output, offset));
        } else {
            for (int32_t e = 0; e < count; ++e)
                context->callKernel(QUELM_copy, step, 0.0, CQUELMContext::advanceFrames(mixed[e], offset),
                                    CQUELMContext::advanceFrames(fresh->entries[e].output, offset));
        }
        offset += step;
    }
    for (int32_t e = 0; e < count; ++e) {
        context->releaseBuffer(fresh->entries[e].output);
        context->releaseBuffer(old->entries[e].output);
        old->entries[e].output = CQUELMContext::kNoBuffer;
        fresh->entries[e].output = mixed[e];
    }
}

void CAudioProcessTerminalBase::finishSubBlock()
{
    for (int i = 0; i < fadingInstances.count(); ++i) {
        auto* instance = fadingInstances.getAs<CAudioModuleInstance>(i);
        if (instance->isFading && instance->previousModule != nullptr)
            mixCrossfade(instance);
    }
    publishOutputs();
    advanceClock();
}

// --- flush -------------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::flush()
{
    CAudioProcessBase::flush();
    cancelTimedEntries();
    for (int i = 0; i < instances.count(); ++i)
        flushModule(instanceAt(i)->module);
    endAllFades(true);
    if (isTerminalListDirty) {
        isTerminalListDirty = 0;
        collectTerminals();
    }
}

} // namespace qor
