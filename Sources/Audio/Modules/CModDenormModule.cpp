/*
 * Gives the module a new noise state at each configuration and hands that state to one kernel call
 * per sub-block.
 */
#include "CModDenormModule.h"

#include "Kernels/QUELMDenormalKernels.h"

namespace qor {

void CModDenormModule::configure()
{
    needsConfigure = 0;
    noise.renew(context);
}

void CModDenormModule::processSubBlock()
{
    if (entryCount == 0)
        return;
    context->callKernel(QUELM_denorm, frames, 0.0, takeOutput(0), noise.handle, ports[0].handle());
}

} // namespace qor
