/*
 * Turns the time, samples and mode parameters into a frame count and delays one channel by it,
 * offset by a fixed latency from the definition. configure reads the latency attributes, a full
 * update builds the line from them, and later updates only move the line's delay. configure
 * therefore has to run before the full update. The audio itself passes through the inherited
 * processSubBlock.
 */
#include "CModDelayModule.h"

#include "Audio/Processes/CAudioBufferRing.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cstdint>

namespace qor {

namespace {

const CString kIsLatencySecondsAttr(CString::ConstantTag{}, "is-latency-seconds");
const CString kLatencyAttr(CString::ConstantTag{}, "latency");
const CString kIsLatencyPositiveAttr(CString::ConstantTag{}, "is-latency-positive");

constexpr double kMetresPerSecond = 340.29;
constexpr double kFeetPerSecond = 1116.437;

int32_t saturatingSum(int64_t a, int64_t b)
{
    // The sum is formed in 64 bits before clamping, so doubling a large latency stops at INT32_MAX
    // instead of wrapping negative.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

} // namespace

void CModDelayModule::bindParams()
{
    bindParam(0, time);
    bindParam(1, samples);
    bindParam(2, transTime);
    bindParam(3, blockSize);
    bindParam(4, steadyValue);
    bindParam(5, timeMode);
}

void CModDelayModule::configure()
{
    needsConfigure = 0;
    if (definition == nullptr)
        return;
    isLatencySeconds = definition->getAttrBool(kIsLatencySecondsAttr) ? 1 : 0;
    if (isLatencySeconds)
        latencyAttrSeconds = std::max(0.0, definition->getAttrDouble(kLatencyAttr));
    else
        latencyAttrFrames = std::max(0, definition->getAttrInt(kLatencyAttr));
    isLatencyPositive = definition->getAttrBool(kIsLatencyPositiveAttr) ? 1 : 0;
}

int32_t CModDelayModule::delayFrames(double time, double samples, double mode, double rate)
{
    const int32_t unit = roundHalfAwayToInt32(mode);
    if (unit == 1)
        time = time * 1000.0 / kMetresPerSecond;
    else if (unit == 2)
        time = time * 1000.0 / kFeetPerSecond;
    // Samples are rounded to a whole count first: at 48000 Hz, a time of 0.01 with mode 0 and 10.4
    // samples gives 480 + 10 = 490 frames.
    double seconds = time + roundHalfAwayToInt32(samples) / rate;
    // Held to +-3 s; NaN passes and rounds to 0.
    seconds =
        seconds > kMaxDelaySeconds ? kMaxDelaySeconds : (seconds < -kMaxDelaySeconds ? -kMaxDelaySeconds : seconds);
    return roundHalfAwayToInt32(seconds * rate);
}

void CModDelayModule::update()
{
    if (needsUpdate) {
        delete ring;
        ring = new CAudioBufferRing(context);
        const double trans = paramValue(transTime, 0.01);
        const double block = paramValue(blockSize, kMinBlockSize);
        ring->crossfadeLength = roundHalfAwayToInt32(std::max(kMinTransitionSeconds, trans) * configSampleRate);
        ring->blockSize = std::clamp(roundHalfAwayToInt32(block), kMinBlockSize, kMaxBlockSize);
        ring->fillValue = paramValue(steadyValue, 0.0);
        latency = isLatencySeconds ? roundHalfAwayToInt32(configSampleRate * latencyAttrSeconds) : latencyAttrFrames;
        // The line keeps the history of its whole range around the latency (0 to twice the latency):
        // a ring sized for a short line alone would have dropped the frames that a transition to a
        // longer line reads, and the transition would fade to the fill value instead of the signal.
        ring->minCapacity = latency > 0 ? saturatingSum(latency, latency) : 0;
        ring->delay = 0;
        ring->reset();
        ring->setBlockCount(ring->blocksForDelay(0));
        // The published latency leaves out the delay set by the parameters, so that delay remains
        // an audible shift and is not reported as latency.
        if (entryCount > 0)
            entries[0].latency = saturatingSum(configLatency, latency);
    }
    // A change to the transition time, block size or steady value alone stops here; those are read
    // only when the line is rebuilt above.
    if (ring == nullptr || !(time.changed || samples.changed || timeMode.changed))
        return;
    const int32_t d =
        delayFrames(paramValue(time, 0.0), paramValue(samples, 0.0), paramValue(timeMode, 0.0), configSampleRate);
    // With latency 1000 and d 300 the line is 1300 frames if isLatencyPositive is set, otherwise
    // 700.
    int32_t line = d;
    if (latency > 0)
        line = isLatencyPositive ? saturatingSum(latency, d) : saturatingSum(latency, -static_cast<int64_t>(d));
    // A line cannot run ahead of its input: latency 1000 minus d 1500 gives -500, which is held at
    // 0.
    ring->setDelay(std::max(line, 0));
}

} // namespace qor
