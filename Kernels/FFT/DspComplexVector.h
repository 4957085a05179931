// Element-wise arithmetic on vectors of double-precision complex numbers, one variant per
// processor level, each compiled for its level's instruction set. Callers use the dispatched
// entry points (dspMulComplex and friends); the dispatch table holds these variants.
//
// Layout: a complex vector is len elements of 16 bytes, real part then imaginary part. No
// alignment is required (16 bytes is the fast case). A packed real spectrum is len doubles: the
// real DC value, for an even len the real Nyquist value, then (re, im) pairs.
//
// Contract shared by every variant:
//  - pointers are tested in argument order, a null one returns kDspErrNull whatever the length;
//    then a length below 1 returns kDspErrLength; nothing is read or written in either case;
//    otherwise kDspOk;
//  - the written vector may be the very same vector as a source (same start, same length);
//    any other overlap is not supported;
//  - every product is rounded by itself and no fused multiply-add is used, so all variants give
//    bit-identical results, except dspAddProductComplexAvx, which adds the finished product to
//    the accumulator instead of adding the accumulator to the first partial product;
//  - no state, no allocation, any thread.
#pragma once

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

// dst[i] = src1[i] * src2[i]. Above 21,845 elements the results go out with non-temporal
// stores when dst and at least one source are 16-byte aligned; no store fence follows.
int32_t dspMulComplexSse2(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspMulComplexSsse3Movbe(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspMulComplexAvx(const double* src1, const double* src2, double* dst, int32_t len);

// srcDst[i] += src1[i] * src2[i].
//   levels 0-4: re = (a.re*b.re + d.re) - a.im*b.im, im = (a.im*b.re + d.im) + a.re*b.im
//   level 5:    re = (a.re*b.re - a.im*b.im) + d.re,  im = (a.im*b.re + a.re*b.im) + d.im
int32_t dspAddProductComplexSse2(const double* src1, const double* src2, double* srcDst, int32_t len);
int32_t dspAddProductComplexSsse3(const double* src1, const double* src2, double* srcDst, int32_t len);
int32_t dspAddProductComplexSse41(const double* src1, const double* src2, double* srcDst, int32_t len);
int32_t dspAddProductComplexAvx(const double* src1, const double* src2, double* srcDst, int32_t len);

// Product of two packed real spectra of len doubles: DC (and Nyquist for an even len) as real
// products, the (re, im) pairs that follow as complex products.
int32_t dspMulPackedSse2(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspMulPackedSsse3(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspMulPackedSse41(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspMulPackedAvx(const double* src1, const double* src2, double* dst, int32_t len);

// srcDst[i] = srcDst[i]^2: re = re*re - im*im, im = twice the rounded product re*im. The level 2-3
// variant prefetches 512 bytes ahead from 1024 elements on.
int32_t dspSqrComplexInPlaceSse2(double* srcDst, int32_t len);
int32_t dspSqrComplexInPlaceSsse3(double* srcDst, int32_t len);
int32_t dspSqrComplexInPlaceSse41(double* srcDst, int32_t len);
int32_t dspSqrComplexInPlaceAvx(double* srcDst, int32_t len);

} // namespace qor
