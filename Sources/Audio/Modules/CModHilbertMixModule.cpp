/*
 * Turns the phase of a channel by mixing it with its Hilbert transform. On a relink update pairs
 * each entry with its port-1 channel; on a parameter change it puts new weights into a fresh
 * context buffer and decides whether mixing is needed at all. processSubBlock then mixes or passes
 * through entry by entry.
 */
#include "CModHilbertMixModule.h"

#include "CAudioProcessTerminalBase.h"

#include "Kernels/QUELMVectorKernels.h"

#include <cmath>

namespace qor {

namespace {

constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int32_t kHilbertPort = 1;

} // namespace

CModHilbertMixModule::~CModHilbertMixModule()
{
    if (mixGains != CQUELMContext::kNoBuffer)
        gainsContext->releaseBuffer(mixGains);
}

void CModHilbertMixModule::bindParams()
{
    bindParam(0, phaseParam);
    bindParam(1, phaseInvParam);
}

void CModHilbertMixModule::mixWeights(double phase, double inversion, double& direct, double& hilbert)
{
    // std::fmin returns the number when its other argument is NaN, so a NaN phase ends up as 90.
    const double b = phase < -90.0 ? -90.0 : std::fmin(90.0, phase);
    // The angle is taken from the nearer axis (0 or 90 degrees), so both weights come out exact at
    // 0 and within a bit or two of exact at the ends.
    const bool positive = b > 0.0;
    const double d = positive ? -kQuarterPi : kQuarterPi;
    const double x = positive ? kSqrt2 : -kSqrt2;
    const double y = positive ? -1.0 : 1.0;
    const double a = positive ? (90.0 - b) * kRadiansPerDegree : b * kRadiansPerDegree;
    // For b at or below 0, e is cos a - sin a and p is cos a / (cos a - sin a), so p * e is cos a
    // and e * (1 - p) is -sin a. At b = -90, p is 0 and e is 1, which gives the weights 0 and 1.
    const double p = std::tan(d + a) * 0.5 + 0.5;
    const double e = x * std::sin(a - d);
    direct = p * e;
    hilbert = y * (e * (1.0 - p));
    if (inversion >= 0.5) {
        // Subtracting from 0.0 keeps a zero weight at +0, where a plain minus sign would make it
        // -0.
        direct = 0.0 - direct;
        hilbert = 0.0 - hilbert;
    }
}

void CModHilbertMixModule::update()
{
    if (needsUpdate)
        process->findPortBuffers(hilbertPorts, ports, entryCount, kHilbertPort);
    if (!phaseParam.changed && !phaseInvParam.changed)
        return;
    if (mixGains != CQUELMContext::kNoBuffer)
        gainsContext->releaseBuffer(mixGains);
    gainsContext = context;
    mixGains = context->allocBuffer(2 * sizeof(double));
    double direct = 0.0;
    double hilbert = 0.0;
    mixWeights(paramValue(phaseParam, 0.0), paramValue(phaseInvParam, 0.0), direct, hilbert);
    if (auto* weights = static_cast<double*>(context->address(mixGains))) {
        weights[0] = direct;
        weights[1] = hilbert;
    }
    bool anyHilbert = false;
    for (int32_t e = 0; e < entryCount; ++e)
        anyHilbert = anyHilbert || hilbertPorts[e].isValid();
    // The sign of direct matters here: phase 0 with inversion gives the weights -1 and 0, so the
    // kernel must run to flip the polarity.
    isPassThrough = (!anyHilbert || (std::fabs(hilbert) <= kPassThroughWeight && direct > 0.5)) ? 1 : 0;
}

void CModHilbertMixModule::processSubBlock()
{
    for (int32_t e = 0; e < entryCount; ++e) {
        if (isPassThrough || !hilbertPorts[e].isValid())
            passInput(e);
        else
            context->callKernel(QUELM_mix2, frames, 0.0, takeOutput(e), ports[e].handle(), hilbertPorts[e].handle(),
                                mixGains);
    }
}

} // namespace qor
