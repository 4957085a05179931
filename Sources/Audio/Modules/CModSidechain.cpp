/*
 * Works out which input position feeds each output, then per sub-block hands on those buffers or
 * fills fresh ones with noise. rebuild writes the routed and silent tables, and processSubBlock
 * only replays them, so both must describe the outputs last announced.
 */
#include "CModSidechain.h"

#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMDenormalKernels.h"

#include <algorithm>
#include <iterator>

namespace qor {

namespace {

constexpr int32_t kChannelIds = 32;

} // namespace

void CModSidechain::bindParams()
{
    bindParam(0, source, &sourceChanged);
    bindParam(1, mute, &muteChanged);
}

CErrorTrace* CModSidechain::init()
{
    noise.renew(context);
    return nullptr;
}

int32_t CModSidechain::sourceChannel(double value)
{
    const double channel = roundHalfAway(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused before
    // the cast. 31.4 gives 31, while 31.5 rounds to 32 and gives -1.
    if (!(channel >= 0.0 && channel < kChannelIds))
        return -1;
    return static_cast<int32_t>(channel);
}

void CModSidechain::rebuild()
{
    routedCount = 0;
    silentCount = 0;
    int32_t positions[kChannelIds];
    std::fill(std::begin(positions), std::end(positions), -1);
    // The table is completed before any routing, because a channel may name a source that comes
    // later in the input order.
    for (int32_t k = 0; k < inputCount(); ++k) {
        const int32_t key = inputKey(k);
        if (key >= 0 && key < kChannelIds)
            positions[key] = k;
    }
    for (int32_t k = 0; k < inputCount(); ++k) {
        const int32_t d = inputKey(k);
        if (readParamValue(mute, 0, d, 0.0) >= 0.5)
            continue;
        const CAudioOutputChannel output{d, inputGroup(k), maxInputLatency};
        const int32_t s = sourceChannel(readParamValue(source, 0, d, d));
        if (s < 0 || positions[s] < 0) {
            silentOutputs[silentCount++] = output;
            continue;
        }
        // Stores the position and not the handle, since the buffer behind a position belongs to
        // the current sub-block only.
        routedSources[routedCount] = positions[s];
        routedOutputs[routedCount++] = output;
    }
    if (routedCount == 0 && silentCount == 0)
        silentOutputs[silentCount++] = CAudioOutputChannel{0, 0, maxInputLatency};
    restartOutputLinks();
    for (int32_t i = 0; i < routedCount; ++i)
        announce(routedOutputs[i].key, routedOutputs[i].ordinal);
    for (int32_t j = 0; j < silentCount; ++j)
        announce(silentOutputs[j].key, silentOutputs[j].ordinal);
}

void CModSidechain::processSubBlock()
{
    for (int32_t i = 0; i < routedCount; ++i)
        passOn(routedOutputs[i].key, inputHandle(routedSources[i]));
    for (int32_t j = 0; j < silentCount; ++j) {
        const int32_t buffer = context->allocBuffer(subBlockFrames * 8);
        context->callKernel(QUELM_denormn, subBlockFrames, 0.0, buffer, noise.handle);
        publishOutput(silentOutputs[j].key, buffer);
    }
}

} // namespace qor
