/*
 * Selects one of three sources for a channel's output: the processed input, the dry input or
 * generated noise. update settles the choice in isEnabled, isMuted and dryPort, and
 * processSubBlock only acts on them, testing mute before bypass.
 */
#include "CModBypassModule.h"

#include "CAudioProcessTerminalBase.h"

#include "Kernels/QUELMDenormalKernels.h"

namespace qor {

namespace {

constexpr int32_t kDryPort = 1;
constexpr double kOn = 0.5;

} // namespace

void CModBypassModule::bindParams()
{
    bindParam(0, enable);
    bindParam(1, groupSolo);
}

bool CModBypassModule::isGroupSoloed(const CAudioParamCopy* copy, int32_t group)
{
    if (copy == nullptr || !copy->storage.isDefined() || copy->storage.elementCount(group) < 1)
        return false;
    return copy->storage.row(group)[0] >= kOn;
}

bool CModBypassModule::isAnyGroupSoloed(const CAudioParamCopy* copy)
{
    if (copy == nullptr)
        return false;
    for (int32_t g = 0; g < copy->storage.groupCount(); ++g) {
        if (isGroupSoloed(copy, g))
            return true;
    }
    return false;
}

void CModBypassModule::update()
{
    if (needsUpdate) {
        dryPort = CAudioModulePort();
        if (portCount > 0)
            process->findPortBuffers(&dryPort, ports, 1, kDryPort);
    }
    if (enable.changed)
        isEnabled = CAudioProcessBase::readParamValue(enable.value, 0, element, 0.0) >= kOn ? 1 : 0;
    // Must follow the lookup and the enable read above, as it uses both. With only group 1 soloed,
    // group 0 mutes and group 1 plays.
    if (isEnabled && !dryPort.isValid())
        isMuted = 1;
    else
        isMuted = isAnyGroupSoloed(groupSolo.value) && !isGroupSoloed(groupSolo.value, group) ? 1 : 0;
    // Needs the final isMuted. A state already held is kept, so repeated updates while muted do
    // not reseed the noise.
    if (!isMuted)
        noise.release();
    else if (!noise.isHeld())
        noise.renew(context);
}

void CModBypassModule::processSubBlock()
{
    if (entryCount == 0)
        return;
    if (isMuted)
        context->callKernel(QUELM_denormn, frames, 0.0, takeOutput(0), noise.handle);
    else if (isEnabled)
        passInput(0, dryPort);
    else
        passInput(0);
}

} // namespace qor
