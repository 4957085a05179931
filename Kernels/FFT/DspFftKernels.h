// Fixed-size FFT kernels and the kernel tables of levels 0 and 1.
//
// Real kernels: (src, dst); a forward kernel reads 2^k reals and writes the packed spectrum
// [X(0), X(N/2), re X(1), im X(1), ...] (N = 1: the single value), an inverse kernel reads the
// packed spectrum and writes the 2^k reals. Complex kernels: (src, dst) over 2^k interleaved
// complex values, natural order in and out. Scaled members (src, dst, factor) multiply every
// output value by factor. All are unnormalised, check nothing, return nothing, read every input
// before writing any output (so src = dst is allowed) and accept any 8-byte alignment.
#pragma once

#include <cstdint>

namespace qor {

using DspFftKernelFn = void (*)(const double* src, double* dst);
using DspFftKernelScaledFn = void (*)(const double* src, double* dst, double factor);

// Kernels shared by the tables of several levels.
void dspFftReal1Copy(const double* src, double* dst);                  // x0, bit for bit
void dspFftReal1Scaled(const double* src, double* dst, double factor); // x0 * factor
void dspFftReal2Fwd(const double* src, double* dst);                   // (x0 + x1, x0 - x1), both directions
void dspFftReal2FwdScaled(const double* src, double* dst, double factor);
void dspFftReal4Fwd(const double* src, double* dst); // (x0+x1+x2+x3, x0-x1+x2-x3, x0-x2, x3-x1)
void dspFftReal4FwdScaled(const double* src, double* dst, double factor);
// Inverse of 4 reals from [X0, X2, re X1, im X1]:
// (X0 + X2 + 2 re X1, X0 - X2 - 2 im X1, X0 + X2 - 2 re X1, X0 - X2 + 2 im X1).
void dspFftReal4Inv(const double* src, double* dst);
void dspFftReal4InvScaled(const double* src, double* dst, double factor);
void dspFftCplx1Copy(const double* src, double* dst); // 16 bytes, unchanged
void dspFftCplx1Scaled(const double* src, double* dst, double factor);
void dspFftCplx2Fwd(const double* src, double* dst); // (x0 + x1, x0 - x1), both directions
void dspFftCplx2FwdScaled(const double* src, double* dst, double factor);

// Forward kernels of levels 0 and 1.
void dspFftReal8FwdSse2(const double* src, double* dst);
void dspFftReal16FwdSse2(const double* src, double* dst);
void dspFftReal32FwdSse2(const double* src, double* dst);
void dspFftReal8FwdScaledSse2(const double* src, double* dst, double factor);
void dspFftReal16FwdScaledSse2(const double* src, double* dst, double factor);
void dspFftReal32FwdScaledSse2(const double* src, double* dst, double factor);
void dspFftCplx4FwdSse2(const double* src, double* dst);
void dspFftCplx8FwdSse2(const double* src, double* dst);
void dspFftCplx16FwdSse2(const double* src, double* dst);
void dspFftCplx32FwdSse2(const double* src, double* dst);
void dspFftCplx4FwdScaledSse2(const double* src, double* dst, double factor);
void dspFftCplx8FwdScaledSse2(const double* src, double* dst, double factor);
void dspFftCplx16FwdScaledSse2(const double* src, double* dst, double factor);
void dspFftCplx32FwdScaledSse2(const double* src, double* dst, double factor);

// Inverse kernels of levels 0 and 1.
void dspFftRealInv8Sse2(const double* src, double* dst);
void dspFftRealInv16Sse2(const double* src, double* dst);
void dspFftRealInv32Sse2(const double* src, double* dst);
void dspFftRealInv8ScaledSse2(const double* src, double* dst, double factor);
void dspFftRealInv16ScaledSse2(const double* src, double* dst, double factor);
void dspFftRealInv32ScaledSse2(const double* src, double* dst, double factor);
void dspFftComplexInv4Sse2(const double* src, double* dst);
void dspFftComplexInv8Sse2(const double* src, double* dst);
void dspFftComplexInv16Sse2(const double* src, double* dst);
void dspFftComplexInv32Sse2(const double* src, double* dst);
void dspFftComplexInv4ScaledSse2(const double* src, double* dst, double factor);
void dspFftComplexInv8ScaledSse2(const double* src, double* dst, double factor);
void dspFftComplexInv16ScaledSse2(const double* src, double* dst, double factor);
void dspFftComplexInv32ScaledSse2(const double* src, double* dst, double factor);

// The four kernel tables of one direction, indexed by order: real slots transform 2^k reals,
// complex slots 2^k complex values. Levels 0 and 1 fill six slots of each.
struct DspFftKernelTables {
    DspFftKernelFn real[6];
    DspFftKernelScaledFn realScaled[6];
    DspFftKernelFn complex[6];
    DspFftKernelScaledFn complexScaled[6];
};
extern const DspFftKernelTables dspFftKernelsFwdSse2;
extern const DspFftKernelTables dspFftKernelsInvSse2;

} // namespace qor
