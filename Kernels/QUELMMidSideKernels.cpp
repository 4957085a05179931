/*
 * Turns a pair of sample streams into mid and side, back again, or through both steps at once,
 * with one gain for mid and one for side. The three kernels share a single frame loop, pairwise,
 * which fetches the buffers and passes each pair of samples to a lambda holding just the
 * arithmetic. The descriptors at the end tie each function to its exported name.
 */
#include "Kernels/QUELMMidSideKernels.h"

namespace qor {
namespace {

// Runs f(first, second, g0, g1, out0, out1) over the frames; the gains are read once.
template <class F>
void pairwise(const CQUELMKernelCall& call, F f)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* out0 = quelmBuf(call, 0);
    double* out1 = quelmBuf(call, 1);
    const double* in0 = quelmBuf(call, 2);
    const double* in1 = quelmBuf(call, 3);
    const double* gains = quelmBuf(call, 4);
    const double g0 = gains[0];
    const double g1 = gains[1];
    for (int i = 0; i < n; ++i) {
        const double a = in0[i];
        const double b = in1[i];
        double r0;
        double r1;
        f(a, b, g0, g1, r0, r1);
        out0[i] = r0;
        out1[i] = r1;
    }
}

void kernelEncode(const CQUELMKernelCall& call)
{
    pairwise(call, [](double first, double second, double g0, double g1, double& mid, double& side) {
        // With first 3 and second 1, d is (1 - 3) * -0.5 = 1, half the difference, and second + d
        // = 2 is the mean.
        const double d = (second - first) * -0.5;
        mid = (second + d) * g0;
        side = d * g1;
    });
}

void kernelDecode(const CQUELMKernelCall& call)
{
    pairwise(call, [](double mid, double side, double g0, double g1, double& first, double& second) {
        first = mid * g0 + side * g1;
        second = mid * g0 - side * g1;
    });
}

void kernelInline(const CQUELMKernelCall& call)
{
    pairwise(call, [](double first, double second, double g0, double g1, double& o0, double& o1) {
        const double d = (second - first) * -0.5;
        // At unit gains the pair 3 and 1 gives mg 2 and d 1, so the outputs are 3 and 1 again.
        const double mg = (second + d) * g0;
        o0 = mg + d * g1;
        o1 = mg - d * g1;
    });
}

} // namespace

const CQUELMKernelDesc QUELM_msmodenc = {kernelEncode, 5, 3, "QUELM_msmodenc"};
const CQUELMKernelDesc QUELM_msmoddec = {kernelDecode, 5, 3, "QUELM_msmoddec"};
const CQUELMKernelDesc QUELM_msmodinl = {kernelInline, 5, 3, "QUELM_msmodinl"};

} // namespace qor
