/*
 * Negates each entry with a multiplying kernel or passes its input on, depending on a stored flag.
 */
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
    // The flag keeps its last value between changes and starts at 0.
    if (enable.changed)
        isInverted = roundHalfAwayToInt32(paramValue(enable, 0.0)) != 0 ? 1 : 0;
}

void CModPhaseInvModule::processSubBlock()
{
    for (int32_t e = 0; e < entryCount; ++e) {
        if (isInverted)
            context->callKernel(QUELM_mulc, frames, -1.0, takeOutput(e), ports[e].handle());
        else
            passInput(e);
    }
}

} // namespace qor
