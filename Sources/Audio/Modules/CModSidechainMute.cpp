/*
 * Sorts the input positions into kept and dropped ones and publishes the kept buffers, or a single
 * noise buffer when all are dropped. rebuild decides between the two cases, and processSubBlock
 * follows keptCount and hasSilentOutput without reading the parameter again.
 */
#include "CModSidechainMute.h"

#include "Core/CLogListener.h"
#include "Kernels/QUELMDenormalKernels.h"

namespace qor {

namespace {

constexpr const char* kEmptyPortMessage = "Routing config error in CModSidechainMute!";

} // namespace

void CModSidechainMute::bindParams()
{
    bindParam(0, enable, &enableChanged);
}

CErrorTrace* CModSidechainMute::init()
{
    noise.renew(context);
    return nullptr;
}

void CModSidechainMute::rebuild()
{
    // Reset ahead of the early returns, so that with an empty port processSubBlock finds nothing
    // to publish.
    keptCount = 0;
    hasSilentOutput = 0;
    restartOutputLinks();
    if (inputCount() == 0) {
        if (!isEmptyLogged)
            logLine(CString(kEmptyPortMessage));
        isEmptyLogged = 1;
        return;
    }
    // Seeing a channel arms the message again for the next time the port is empty.
    isEmptyLogged = 0;
    for (int32_t k = 0; k < inputCount(); ++k) {
        // A NaN marks nothing, as in the sidechain's routing.
        if (!(readParamValue(enable, 0, inputKey(k), 0.0) >= 0.5))
            keptChannels[keptCount++] = k;
    }
    if (keptCount == 0) {
        // Inputs exist at this point, so position 0 is valid.
        silentOutput = CAudioOutputChannel{inputKey(0), inputGroup(0), maxInputLatency};
        hasSilentOutput = 1;
        announce(silentOutput.key, silentOutput.ordinal);
        return;
    }
    for (int32_t i = 0; i < keptCount; ++i)
        announce(inputKey(keptChannels[i]), inputGroup(keptChannels[i]));
}

void CModSidechainMute::processSubBlock()
{
    for (int32_t i = 0; i < keptCount; ++i)
        passOn(inputKey(keptChannels[i]), inputHandle(keptChannels[i]));
    if (!hasSilentOutput)
        return;
    const int32_t buffer = context->allocBuffer(subBlockFrames * 8);
    context->callKernel(QUELM_denormn, subBlockFrames, 0.0, buffer, noise.handle);
    publishOutput(silentOutput.key, buffer);
}

} // namespace qor
