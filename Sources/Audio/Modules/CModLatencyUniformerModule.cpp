/*
 * Delays a channel so that its total latency reaches a target looked up by sample rate. The
 * definition parses the table in init, configure finds it, and update builds a new delay line,
 * looks up the target and sets the delay and the reported latency together. Both failure paths log
 * a line and leave before the delay is set.
 */
#include "CModLatencyUniformerModule.h"

#include "Audio/Processes/CAudioBufferRing.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

const CString kLatenciesAttr(CString::ConstantTag{}, "latencies");
constexpr const char* kUnsupportedRate = "Unsupported sample rate %1 in LatencyUniformer";
constexpr const char* kTooHighLatency = "Too high latency %1 at sample rate %2 in LatencyUniformer";

// The "%f" form of a rate: six decimals.
CString rateText(double rate)
{
    return CString::fromDouble(rate, 6);
}

} // namespace

// --- definition ----------------------------------------------------------------------------------

CObject* CModLatencyUniformerDef::create(CObjectClass* record)
{
    auto* object = new CModLatencyUniformerDef();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

CErrorTrace* CModLatencyUniformerDef::init()
{
    if (CErrorTrace* chain = CAudioProcessDefBase::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    parse(getAttr(kLatenciesAttr));
    return nullptr;
}

// --- module ----------------------------------------------------------------------------------------

void CModLatencyUniformerModule::configure()
{
    needsConfigure = 0;
    // The table is a second base of the definition class, so it is reached by a cross-cast. A
    // definition without that base gives null, which update treats like a rate with no table
    // entry.
    latencyTable = dynamic_cast<const CLatencyDef*>(definition);
}

void CModLatencyUniformerModule::update()
{
    if (!needsUpdate)
        return;
    delete ring;
    ring = new CAudioBufferRing(context);
    ring->blockSize = kBlockSize;
    // At 48000 Hz, 0.015 s makes 720 frames.
    ring->crossfadeLength = roundHalfAwayToInt32(kTransitionSeconds * configSampleRate);
    ring->fillValue = 0.0;
    ring->minCapacity = 0;
    ring->reset();
    // The line is sized for delay 0 before the lookup, so the early returns below still leave one
    // that processing can use.
    ring->setBlockCount(ring->blocksForDelay(0));

    // Until a target applies, the output reports what the input carries.
    if (entryCount > 0)
        entries[0].latency = configLatency;
    const CLatencyEntry* entry =
        latencyTable != nullptr ? latencyTable->findForRate(roundHalfAwayToInt32(configSampleRate)) : nullptr;
    if (entry == nullptr) {
        const CString rate = rateText(configSampleRate);
        const CString* arguments[] = {&rate};
        logLine(CString(kUnsupportedRate).format(arguments, 1));
        return;
    }
    // An input latency equal to the target is accepted and gives delay 0. With a target of 1000, a
    // latency of 400 is delayed by 600 and reported as 1000, while 1200 is logged and reported as
    // 1200.
    if (configLatency > entry->targetLatency) {
        const CString latency = CString::fromInt(configLatency);
        const CString rate = rateText(configSampleRate);
        const CString* arguments[] = {&latency, &rate};
        logLine(CString(kTooHighLatency).format(arguments, 2));
        return;
    }
    ring->setDelay(entry->targetLatency - configLatency);
    if (entryCount > 0)
        entries[0].latency = entry->targetLatency;
}

} // namespace qor
