/*
 * Scales each channel by one signed factor, passes it through at unity, or replaces it with a tiny
 * noise while muted. update turns the parameters into the factor, the kernel flag and the noise
 * state; processSubBlock only reads these, so a new setting is heard after the next update.
 */
#include "CModGainModule.h"

#include "NoiseSeed.h"

#include "Kernels/QUELMDenormalKernels.h"
#include "Kernels/QUELMVectorKernels.h"

#include <cmath>
#include <cstring>

namespace qor {

CModGainModule::~CModGainModule()
{
    if (noiseState != CQUELMContext::kNoBuffer)
        noiseContext->releaseBuffer(noiseState);
}

void CModGainModule::bindParams()
{
    bindParam(0, gain);
    bindParam(1, mute);
    bindParam(2, phaseInvert);
}

void CModGainModule::update()
{
    isMuted = paramValue(mute, 0.0) >= 0.5 ? 1 : 0;
    if (isMuted) {
        factor = 0.0;
        needsKernel = 1;
    } else {
        // Gain 0.5 with inversion gives -0.5. Gain 1 with inversion gives -1, which is 2 away from
        // unity, so the kernel still runs.
        factor = paramValue(gain, 1.0) * (paramValue(phaseInvert, 0.0) >= 0.5 ? -1.0 : 1.0);
        needsKernel = std::fabs(factor - 1.0) > kUnityTolerance ? 1 : 0;
    }
    if (!isMuted && noiseState != CQUELMContext::kNoBuffer) {
        noiseContext->releaseBuffer(noiseState);
        noiseState = CQUELMContext::kNoBuffer;
    }
    // A module that stays muted keeps its state, so the noise carries on instead of starting again
    // from a new seed.
    if (!isMuted || noiseState != CQUELMContext::kNoBuffer)
        return;
    noiseContext = context;
    noiseState = context->allocBuffer(4);
    if (void* state = context->address(noiseState)) {
        const int32_t seed = takeNoiseSeed();
        std::memcpy(state, &seed, sizeof(seed));
    }
}

void CModGainModule::processSubBlock()
{
    for (int32_t e = 0; e < entryCount; ++e) {
        if (!needsKernel)
            passInput(e);
        else if (isMuted)
            context->callKernel(QUELM_denormn, frames, 0.0, takeOutput(e), noiseState);
        else
            context->callKernel(QUELM_mulc, frames, factor, takeOutput(e), ports[e].handle());
    }
}

} // namespace qor
