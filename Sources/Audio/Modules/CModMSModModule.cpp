/*
 * Encodes, decodes or rebalances a stereo pair through one kernel fed by two gains, with an
 * optional pan on one output. update recomputes only the groups whose parameters changed: input
 * order, kernel choice, gain pair and pan. processSubBlock reads that cached state and takes the
 * cheapest route: a single-channel path, the coding kernel, or a plain pass-through with at most
 * one multiplication.
 */
#include "CModMSModModule.h"

#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMMidSideKernels.h"
#include "Kernels/QUELMVectorKernels.h"

#include <cmath>

namespace qor {

namespace {

constexpr double kPi = 3.141592653589793;

// Returns a reference to the kernel object itself because update compares its address with that of
// the inline kernel; a copy would never match.
const CQUELMKernelDesc& codingKernel(int32_t mode)
{
    if (mode == 0)
        return QUELM_msmodenc;
    if (mode == 1)
        return QUELM_msmoddec;
    return QUELM_msmodinl;
}

} // namespace

CModMSModModule::~CModMSModModule()
{
    if (msGains != CQUELMContext::kNoBuffer)
        gainsContext->releaseBuffer(msGains);
}

void CModMSModModule::bindParams()
{
    bindParam(0, modeParam);
    bindParam(1, midGainParam);
    bindParam(2, mid180Param);
    bindParam(3, midMuteParam);
    bindParam(4, sideGainParam);
    bindParam(5, side180Param);
    bindParam(6, sideMuteParam);
    bindParam(7, mixParam);
    bindParam(8, panParam);
    bindParam(9, swapParam);
}

void CModMSModModule::mixFactors(double m, double& mid, double& side)
{
    // The mid factor is (1 + c) * (m + 0.5). At m = 0, c is 1 and the factors are 1 and 0; at m =
    // 0.5 both are 1; at m = 1 they are 0 and 2.
    const double c = std::cos(kPi * m);
    mid = (2.0 - (1.0 - c)) * (m + 0.5);
    side = 1.0 - c;
}

double CModMSModModule::panFactor(double p)
{
    // p = 0 gives 1, p = 0.5 or -0.5 gives 0.5, and p = 1 or -1 gives 0.
    return (1.0 - std::cos((std::fabs(p) + 1.0) * kPi)) * 0.5;
}

void CModMSModModule::update()
{
    if (swapParam.changed) {
        const bool swap = paramValue(swapParam, 0.0) >= 0.5;
        channelA = swap ? 1 : 0;
        channelB = swap ? 0 : 1;
    }
    bool codingChanged = false;
    if (modeParam.changed) {
        msKernel = &codingKernel(roundHalfAwayToInt32(paramValue(modeParam, 0.0)));
        codingChanged = true;
    }
    // One buffer carries both gains, so a change to either side, or to the mix they share,
    // recomputes the pair.
    if (midGainParam.changed || mid180Param.changed || midMuteParam.changed || sideGainParam.changed ||
        side180Param.changed || sideMuteParam.changed || mixParam.changed) {
        double mid = 0.0;
        double side = 0.0;
        mixFactors(paramValue(mixParam, 0.0), mid, side);
        monoGain = 0.0;
        if (roundHalfAwayToInt32(paramValue(midMuteParam, 0.0)) == 0)
            monoGain = paramValue(midGainParam, 1.0) * mid * (paramValue(mid180Param, 0.0) >= 0.5 ? -1.0 : 1.0);
        sideGain = 0.0;
        if (roundHalfAwayToInt32(paramValue(sideMuteParam, 0.0)) == 0)
            sideGain = paramValue(sideGainParam, 1.0) * side * (paramValue(side180Param, 0.0) >= 0.5 ? -1.0 : 1.0);
        // The old buffer goes back to the context it came from, so this must happen before
        // gainsContext takes the current one.
        if (msGains != CQUELMContext::kNoBuffer)
            gainsContext->releaseBuffer(msGains);
        gainsContext = context;
        msGains = context->allocBuffer(2 * sizeof(double));
        if (auto* gains = static_cast<double*>(context->address(msGains))) {
            gains[0] = monoGain;
            gains[1] = sideGain;
        }
        codingChanged = true;
    }
    if (codingChanged) {
        // Mode and gains both decide this flag, so a change to either recomputes it. A muted mid
        // part has gain 0, which is 1 away from unity, and so keeps the inline kernel running.
        needsKernel = (msKernel != &QUELM_msmodinl || std::fabs(monoGain - 1.0) >= kUnityTolerance ||
                       std::fabs(sideGain - 1.0) >= kUnityTolerance)
                          ? 1
                          : 0;
    }
    if (panParam.changed) {
        panValue = paramValue(panParam, 0.0);
        isPanActive = std::fabs(panValue) >= kUnityTolerance ? 1 : 0;
        if (isPanActive)
            panAttenuation = panFactor(panValue);
    }
}

void CModMSModModule::processSubBlock()
{
    if (entryCount == 0)
        return;
    if (entryCount == 1) {
        // The mix still acts here through monoGain: a side mix of 1 makes it 0 and multiplies the
        // channel by 0.
        if (std::fabs(monoGain - 1.0) > kUnityTolerance)
            context->callKernel(QUELM_mulc, frames, monoGain, takeOutput(0), ports[0].handle());
        else
            passInput(0);
        return;
    }
    const CAudioModulePort& a = ports[channelA];
    const CAudioModulePort& b = ports[channelB];
    if (needsKernel) {
        const int32_t first = takeOutput(0);
        const int32_t second = takeOutput(1);
        context->callKernel(*msKernel, frames, 0.0, first, second, a.handle(), b.handle(), msGains);
        // The pan works in place on an output the coding kernel has just written, so it must be
        // queued after that call.
        if (isPanActive)
            context->callKernel(QUELM_mulci, frames, panAttenuation, panValue >= 0.0 ? first : second);
        return;
    }
    // Here the source is an input buffer, so the product goes into a taken output and the input
    // keeps its samples. With swap on and pan 1, the second input times 0 becomes output 0 and the
    // first input passes on as output 1.
    if (isPanActive && panValue >= 0.0)
        context->callKernel(QUELM_mulc, frames, panAttenuation, takeOutput(0), a.handle());
    else
        passInput(0, a);
    if (isPanActive && panValue < 0.0)
        context->callKernel(QUELM_mulc, frames, panAttenuation, takeOutput(1), b.handle());
    else
        passInput(1, b);
}

} // namespace qor
