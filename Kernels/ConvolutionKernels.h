// The computations behind the FFT block-convolution kernels "QUELM_convacquire",
// "QUELM_convmult", "QUELM_convmultadd", "QUELM_rdftf" and "QUELM_rdfti", over plain pointers.
// The kernel context hands each of them the addresses of its call's buffers, its frames field and
// its constant; these functions do the arithmetic and report nothing.
//
// Frame word of the first three: count = frames bits 0-23, k = frames bits 24-31; 2^k is used with
// k taken modulo 32. A spectrum is the packed layout of a real transform of 2^(k+1) points seen as
// 2^k complex elements: element 0 holds the DC value (first double) and the Nyquist value (second
// double), element j (1 <= j < 2^k) bin j. Bins run from 0 (DC) to 2^k (Nyquist).
//
// Ranges are the caller's contract: a gather of more than 2^k values, or a bin range beyond the
// Nyquist bin (first bin + count > 2^k + 1, or a negative first bin), is an assertion failure in
// a debug build; a release build leaves every buffer untouched rather than write past it.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

#include <cstdint>

namespace qor {

struct DspFftRealState;

constexpr const char* kQuelmConvAcquireName = "QUELM_convacquire";
constexpr const char* kQuelmConvMultName = "QUELM_convmult";
constexpr const char* kQuelmConvMultAddName = "QUELM_convmultadd";
constexpr const char* kQuelmRdftForwardName = "QUELM_rdftf";
constexpr const char* kQuelmRdftInverseName = "QUELM_rdfti";

// Buffers and written-buffer masks of the descriptors: 3 buffers each; the gather writes b0 and
// b1 (mask 3), the products write b0 (mask 1), the transforms declare all three written (mask 7)
// so that no other call touches the state or the work buffer while a transform runs.
constexpr int32_t kConvKernelBuffers = 3;
constexpr int32_t kConvAcquireWritten = 3;
constexpr int32_t kConvMultWritten = 1;
constexpr int32_t kRdftWritten = 7;

// The frames field of a call with that count (0 .. 2^24 - 1) and k (0 .. 255).
constexpr int32_t convFrameWord(int32_t count, int32_t k)
{
    return int32_t((uint32_t(k) << 24) | (uint32_t(count) & 0xFFFFFFu));
}
constexpr int32_t convFrameCount(int32_t frames)
{
    return int32_t(uint32_t(frames) & 0xFFFFFFu);
}
constexpr int32_t convFrameOrder(int32_t frames)
{
    return int32_t(uint32_t(frames) >> 24);
}

// Gather: for i = 0 .. count-1 in order, frame[2^k + i] = previous[i] (as it was before the
// call), then previous[i] = frame[i] = input[i] * gain. With count = 2^k the frame holds the new
// scaled block followed by the previous one, and `previous` keeps the new block for the next call.
void convAcquire(double* frame, double* previous, const double* input, int32_t frames, double gain);

// Spectrum product over count bins from bin floor(firstBin + 0.5): DC and Nyquist as real
// products, the other bins as complex products (dspMulComplex). The whole spectrum is first bin 0
// and count 2^k + 1. A count of 0 writes nothing.
void convMult(double* product, const double* a, const double* b, int32_t frames, double firstBin);
// The same, adding each product to the value already in `accumulator` (dspAddProductComplex).
void convMultAdd(double* accumulator, const double* a, const double* b, int32_t frames, double firstBin);

// The real-DFT kernels: the dispatched in-place transforms of `data` with the state and work
// buffer of the real-DFT workspace; their status is not looked at.
void rdftForward(double* data, const DspFftRealState* state, uint8_t* work);
void rdftInverse(double* data, const DspFftRealState* state, uint8_t* work);

// The kernels of the kernel context. Buffers: convacquire b0 frame (2^(k+1) doubles), b1 previous
// block, b2 input, constant the gain; convmult and convmultadd b0 product or accumulator, b1 and
// b2 the spectra (2^k complex elements each), constant the first bin; rdftf and rdfti b0 the data
// (2^order doubles), b1 the transform state (a handle pointing at the state's aligned start), b2
// the work buffer of the size the size query asked for. The transforms ignore frames and constant.
extern const CQUELMKernelDesc QUELM_convacquire;
extern const CQUELMKernelDesc QUELM_convmult;
extern const CQUELMKernelDesc QUELM_convmultadd;
extern const CQUELMKernelDesc QUELM_rdftf;
extern const CQUELMKernelDesc QUELM_rdfti;

} // namespace qor
