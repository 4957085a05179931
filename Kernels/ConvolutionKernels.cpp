/*
 * Builds the steps of a block convolution: gathering input into double-length frames, running real
 * transforms and multiplying the packed spectra. The arithmetic sits in functions over plain
 * pointers, and a thin adapter per kernel unpacks the call record into their arguments; the
 * descriptors at the end publish the adapters. Both spectrum products share one template that
 * either stores or adds. State that outlives a call, such as the previous input block, stays in
 * the caller's buffers.
 */
#include "Kernels/ConvolutionKernels.h"

#include "Kernels/Dispatch.h"

#include "Core/QorAssert.h"
#include <cmath>

namespace qor {

namespace {

int64_t halfFrame(int32_t frames)
{
    // The mask keeps the shift below 64 for an order byte of up to 255, so order 33 gives 2. The
    // 64-bit type is needed because 2^31 does not fit in int32_t.
    return int64_t(1) << (convFrameOrder(frames) & 31);
}

using ComplexOp = int32_t (*)(const double*, const double*, double*, int32_t);

template <bool Accumulate>
void spectrumProduct(double* out, const double* a, const double* b, int32_t frames, double firstBin,
                     ComplexOp complexOp)
{
    const int64_t bins = halfFrame(frames); // the Nyquist bin
    int64_t n = convFrameCount(frames);
    const double start = std::floor(firstBin + 0.5);
    // Tested in double before the cast to int64_t, so a NaN or huge first bin fails here instead
    // of making the cast undefined. Rounding comes first: -0.4 becomes bin 0 and is accepted, -0.6
    // becomes -1 and is refused.
    const bool inRange = start >= 0.0 && start + double(n) <= double(bins + 1);
    QOR_ASSERT(inRange, "convolution bin range beyond the spectrum");
    if (!inRange || n == 0)
        return;
    int64_t s = int64_t(start);
    if (s == 0) {
        const double dc = a[0] * b[0];
        out[0] = Accumulate ? out[0] + dc : dc;
        --n;
        s = 1;
    }
    if (n == 0)
        return;
    // Nyquist has no element of its own, so it must leave the count before the complex loop. With
    // k = 3 and all 9 bins, DC leaves s = 1 and n = 8; 1 + 8 = 9 takes Nyquist here, and elements
    // 1 to 7 remain.
    if (s + n == bins + 1) {
        const double nyquist = a[1] * b[1];
        out[1] = Accumulate ? out[1] + nyquist : nyquist;
        --n;
    }
    // With n = 0 here the operation returns its length status and changes nothing.
    complexOp(a + 2 * s, b + 2 * s, out + 2 * s, int32_t(n));
}

} // namespace

void convAcquire(double* frame, double* previous, const double* input, int32_t frames, double gain)
{
    const int64_t half = halfFrame(frames);
    const int64_t count = convFrameCount(frames);
    const bool inRange = count <= half;
    QOR_ASSERT(inRange, "convolution block longer than half the frame");
    if (!inRange)
        return;
    for (int64_t i = 0; i < count; ++i) {
        // Must precede the store to previous[i], which overwrites the old sample. With half = 4
        // and count = 3, frame[3] and frame[7] keep their former contents.
        frame[half + i] = previous[i];
        const double v = input[i] * gain;
        previous[i] = v;
        frame[i] = v;
    }
}

void convMult(double* product, const double* a, const double* b, int32_t frames, double firstBin)
{
    spectrumProduct<false>(product, a, b, frames, firstBin, dspMulComplex);
}

void convMultAdd(double* accumulator, const double* a, const double* b, int32_t frames, double firstBin)
{
    spectrumProduct<true>(accumulator, a, b, frames, firstBin, dspAddProductComplex);
}

void rdftForward(double* data, const DspFftRealState* state, uint8_t* work)
{
    dspFftRealFwdInPlace(data, state, work);
}

void rdftInverse(double* data, const DspFftRealState* state, uint8_t* work)
{
    dspFftRealInvInPlace(data, state, work);
}

namespace {

void kernelConvAcquire(const CQUELMKernelCall& call)
{
    convAcquire(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames, call.constant);
}

void kernelConvMult(const CQUELMKernelCall& call)
{
    convMult(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames, call.constant);
}

void kernelConvMultAdd(const CQUELMKernelCall& call)
{
    convMultAdd(quelmBuf(call, 0), quelmBuf(call, 1), quelmBuf(call, 2), call.frames, call.constant);
}

void kernelRdftForward(const CQUELMKernelCall& call)
{
    rdftForward(quelmBuf(call, 0), quelmState<const DspFftRealState>(call, 1), quelmState<uint8_t>(call, 2));
}

void kernelRdftInverse(const CQUELMKernelCall& call)
{
    rdftInverse(quelmBuf(call, 0), quelmState<const DspFftRealState>(call, 1), quelmState<uint8_t>(call, 2));
}

} // namespace

const CQUELMKernelDesc QUELM_convacquire = {kernelConvAcquire, kConvKernelBuffers, kConvAcquireWritten,
                                            kQuelmConvAcquireName};
const CQUELMKernelDesc QUELM_convmult = {kernelConvMult, kConvKernelBuffers, kConvMultWritten, kQuelmConvMultName};
// Shares the mask of convmult because a set bit also allows reading, which covers the
// accumulator's old value.
const CQUELMKernelDesc QUELM_convmultadd = {kernelConvMultAdd, kConvKernelBuffers, kConvMultWritten,
                                            kQuelmConvMultAddName};
const CQUELMKernelDesc QUELM_rdftf = {kernelRdftForward, kConvKernelBuffers, kRdftWritten, kQuelmRdftForwardName};
const CQUELMKernelDesc QUELM_rdfti = {kernelRdftInverse, kConvKernelBuffers, kRdftWritten, kQuelmRdftInverseName};

} // namespace qor
