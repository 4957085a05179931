/*
 * Writes or adds a two-level noise, one generator step per sample, and stores the generator back
 * so that the next block continues the sequence.
 */
#include "Kernels/QUELMDenormalKernels.h"

#include <cstring>

namespace qor {
namespace {

uint32_t loadSeed(const CQUELMKernelCall& call)
{
    uint32_t r;
    std::memcpy(&r, call.ptr[1], sizeof r);
    return r;
}

void storeSeed(const CQUELMKernelCall& call, uint32_t r)
{
    std::memcpy(call.ptr[1], &r, sizeof r);
}

void kernelNoise(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* out = quelmBuf(call, 0);
    uint32_t r = loadSeed(call);
    for (int i = 0; i < n; ++i) {
        r = quelmDenormalNext(r);
        // Bit 23 alone decides the sign: from r = 0 the first steps give 30011 and 900750154,
        // hence -1e-11, then +1e-11.
        out[i] = static_cast<double>((r & 0xFFFFFFu) >> 23) * 2e-11 - 1e-11;
    }
    storeSeed(call, r);
}

void kernelAddNoise(const CQUELMKernelCall& call)
{
    const int n = call.frames;
    if (n <= 0)
        return;
    double* out = quelmBuf(call, 0);
    const double* in = quelmBuf(call, 2);
    uint32_t r = loadSeed(call);
    for (int i = 0; i < n; ++i) {
        r = quelmDenormalNext(r);
        // The masked value is 0 or 8388608, and 8388608 times the factor is 2e-11, so no shift is
        // needed.
        out[i] = (in[i] - 1e-11) + static_cast<double>(r & 0x800000u) * 2.38418579101563e-18;
    }
    storeSeed(call, r);
}

} // namespace

const CQUELMKernelDesc QUELM_denormn = {kernelNoise, 2, 3, "QUELM_denormn"};
const CQUELMKernelDesc QUELM_denorm = {kernelAddNoise, 3, 3, "QUELM_denorm"};

} // namespace qor
