// Fixed-size FFT kernels and the kernel tables of levels 0 to 4.
//
// Real kernels: (src, dst); a forward kernel reads 2^k reals and writes the packed spectrum
// [X(0), X(N/2), re X(1), im X(1), ...] (N = 1: the single value), an inverse kernel reads the
// packed spectrum and writes the 2^k reals. Complex kernels: (src, dst) over 2^k interleaved
// complex values, natural order in and out. Scaled members (src, dst, factor) return factor times
// the transform; where each applies the factor is stated with it (a factor of 1.0 gives the
// unscaled member's bits, and so does any power of two short of overflow and underflow). All
// are unnormalised, check nothing, return nothing, read every input before writing any output
// (so src = dst is allowed) and accept any 8-byte alignment.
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
// The same with x0 +- x2 and x1 +- x3 multiplied by factor before the last additions.
void dspFftReal4FwdScaled(const double* src, double* dst, double factor);
// Inverse of 4 reals from [X0, X2, re X1, im X1]:
// (X0 + X2 + 2 re X1, X0 - X2 - 2 im X1, X0 + X2 - 2 re X1, X0 - X2 + 2 im X1), each doubling an
// addition. The scaled one multiplies X0 +- X2 and the doubled parts by factor first.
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

// Forward complex kernels of level 5 (AVX): 8 to 64 values, two values per 256-bit register, an
// R-point first pass (R = 4; 8 for 64 values) over the values N/R apart, the twiddles w^(q k) as
// value * cos + swapped value * sin, then N/R-point DFTs over q. The 32-value kernel gives the bits
// of level 2's. The scaled ones multiply every input by the factor as they load it.
void dspFftComplexFwdOrder3Avx(const double* src, double* dst);
void dspFftComplexFwdOrder4Avx(const double* src, double* dst);
void dspFftComplexFwdOrder5Avx(const double* src, double* dst);
void dspFftComplexFwdOrder6Avx(const double* src, double* dst);
void dspFftComplexFwdScaledOrder3Avx(const double* src, double* dst, double factor);
void dspFftComplexFwdScaledOrder4Avx(const double* src, double* dst, double factor);
void dspFftComplexFwdScaledOrder5Avx(const double* src, double* dst, double factor);
void dspFftComplexFwdScaledOrder6Avx(const double* src, double* dst, double factor);
// Their inverse twins (twiddles conjugated, +i for -i). The 32-value one gives the bits of the
// inverse kernel of levels 0 to 4.
void dspFftComplexInv8Avx(const double* src, double* dst);
void dspFftComplexInv16Avx(const double* src, double* dst);
void dspFftComplexInv32Avx(const double* src, double* dst);
void dspFftComplexInv64Avx(const double* src, double* dst);
void dspFftComplexInv8ScaledAvx(const double* src, double* dst, double factor);
void dspFftComplexInv16ScaledAvx(const double* src, double* dst, double factor);
void dspFftComplexInv32ScaledAvx(const double* src, double* dst, double factor);
void dspFftComplexInv64ScaledAvx(const double* src, double* dst, double factor);

// Forward kernels of levels 2 and 4 (both levels' tables hold these same functions).
void dspFftRealFwdOrder3Ssse3(const double* src, double* dst);
void dspFftRealFwdOrder4Ssse3(const double* src, double* dst);
void dspFftRealFwdOrder5Ssse3(const double* src, double* dst);
void dspFftRealFwdScaledOrder3Ssse3(const double* src, double* dst, double factor);
void dspFftRealFwdScaledOrder4Ssse3(const double* src, double* dst, double factor);
void dspFftRealFwdScaledOrder5Ssse3(const double* src, double* dst, double factor);
void dspFftComplexFwdOrder3Ssse3(const double* src, double* dst);
void dspFftComplexFwdOrder4Ssse3(const double* src, double* dst);
void dspFftComplexFwdOrder5Ssse3(const double* src, double* dst);
void dspFftComplexFwdScaledOrder3Ssse3(const double* src, double* dst, double factor); // SSE3
void dspFftComplexFwdScaledOrder4Ssse3(const double* src, double* dst, double factor); // SSE3
void dspFftComplexFwdScaledOrder5Ssse3(const double* src, double* dst, double factor); // SSE3

// Inverse kernels of 8 to 32 reals and of 4 to 32 complex values, held by the inverse tables of
// levels 0 to 4 (so the levels give the same bits). The scaled real kernels multiply the
// first-stage sums and differences by the factor, the scaled complex kernels every output.
void dspFftRealInv8(const double* src, double* dst);
void dspFftRealInv16(const double* src, double* dst);
void dspFftRealInv32(const double* src, double* dst);
void dspFftRealInv8Scaled(const double* src, double* dst, double factor);
void dspFftRealInv16Scaled(const double* src, double* dst, double factor);
void dspFftRealInv32Scaled(const double* src, double* dst, double factor);
void dspFftComplexInv4(const double* src, double* dst);
void dspFftComplexInv8(const double* src, double* dst);
void dspFftComplexInv16(const double* src, double* dst);
void dspFftComplexInv32(const double* src, double* dst);
void dspFftComplexInv4Scaled(const double* src, double* dst, double factor);
void dspFftComplexInv8Scaled(const double* src, double* dst, double factor);
void dspFftComplexInv16Scaled(const double* src, double* dst, double factor);
void dspFftComplexInv32Scaled(const double* src, double* dst, double factor);

// The four kernel tables of one direction, indexed by order: real slots transform 2^k reals,
// complex slots 2^k complex values. One signature per group: the drivers pass nothing a kernel
// does not read. Complex order 6 exists at level 5 only (null elsewhere).
struct DspFftKernelTables {
    DspFftKernelFn real[6];
    DspFftKernelScaledFn realScaled[6];
    DspFftKernelFn complex[7];
    DspFftKernelScaledFn complexScaled[7];
};
extern const DspFftKernelTables dspFftKernelsFwdSse2;  // levels 0 and 1
extern const DspFftKernelTables dspFftKernelsFwdSsse3; // levels 2 and 4
// Level 5: the real kernels and the complex kernels of 1 to 4 values are level 2's (the same
// operations), the complex kernels of 8 to 64 values its own.
extern const DspFftKernelTables dspFftKernelsFwdAvx;
// Level 5's inverse table: the real kernels and the complex kernels of 1 to 4 values of levels 0
// to 4, the complex kernels of 8 to 64 values its own.
extern const DspFftKernelTables dspFftKernelsInvAvx;
// Levels 0 to 4: every slot of the inverse direction holds the same kernel at these levels.
extern const DspFftKernelTables dspFftKernelsInv;

} // namespace qor
