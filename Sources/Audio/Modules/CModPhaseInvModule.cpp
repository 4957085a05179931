#include "CModPhaseInvModule.h"

#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMVectorKernels.h"

namespace qor {

void CModPhaseInvModule::bindParams()
{
    bindParam(0, enable);
}

void CModPhaseInvModule::update()
{
    if (enable.changed)
        isInverted = roundHalfAwayToInt32(paramValue(enable, 0.0)) != 0 ? 1 : 0;
}

void CModPhaseInvModule::processSubBlock()
{
    for (int32_t e = 0; e < entryCount; ++e) {
        const int32_t input = ports[e].handle();
        if (!isInverted) {
            context->retainBuffer(input, 1);
            entries[e].output = input;
            continue;
        }
        const int32_t output = context->allocBuffer(frames * 8);
        context->callKernel(QUELM_mulc, frames, -1.0, output, input);
        entries[e].output = output;
    }
}

} // namespace qor
