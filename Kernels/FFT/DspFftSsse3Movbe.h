// The complex FFT cores, split, merge, scaling and work buffers of processor level 3 (SSSE3 with
// MOVBE). Level 3 runs scalar double arithmetic of its own, in interleaved layout throughout:
//  - a separate bit-reversal step through the state's swap-pair table (order 2 to 13), then an
//    in-place radix-4 decimation-in-time FFT over one triplet table (M/4 + 1 records
//    w^j, w^2j, w^3j, w = e^(-2 pi i / M)) for M = 64 .. 4096;
//  - from 8192 values the large-order FFT: order 13 as two 4096-value halves joined by a radix-2
//    pass over the quarter table; from order 14 bit reversal by 32 x 32 tiles through the work
//    buffer, rows of the plan transformed in cache (or by the step one depth down), then radix-4
//    passes over gathered column tiles with the state's outer-pass lists (FftPlan.h);
//  - split and merge tables of plain complex entries, two-level from M = 131072.
// Forward X[k] = sum_j x[j] e^(-2 pi i jk/M), inverse with +; unscaled unless a state flag says so
// (the large-order FFT scales its rows itself). The inverse cores are the conjugate twins of the
// forward ones. Nothing here checks its arguments except the scaling and the zero fill; the
// drivers (DspFftReal.h) have validated the state and pointers. No alignment demands beyond 8
// bytes on data; the work buffer is 32-byte aligned. Re-entrant.
#pragma once

#include <cstdint>

namespace qor {

struct DspFftRealState;

// dst[rev(j)] = src[j] for n values (rev over log2 n bits) with the swap-pair table of order
// log2 n; src is not written and every dst value is written once; no overlap. n below 4 (which
// has no table) is copied as it stands: its reversal is the identity.
void dspFftBitRevCopySsse3Movbe(const double* src, double* dst, int32_t n, const int32_t* table);
// The same permutation in place; nothing for n below 4.
void dspFftBitRevInPlaceSsse3Movbe(double* data, int32_t n, const int32_t* table);

// DFT in place of n = 64 .. 4096 values held in bit-reversed order; result in natural order.
// twiddles: the triplet table of this n.
void dspFftInCacheFwdSsse3Movbe(double* data, int32_t n, const double* twiddles);
void dspFftInCacheInvSsse3Movbe(double* data, int32_t n, const double* twiddles);

// DFT of 2^k values (k = 13 .. 26) from src to dst (the same array or no overlap; src is not
// written), natural order on both sides, rows scaled by the state's factor when its flag for the
// direction is set. work: the state's workSize bytes, 32-byte aligned (null is fine at k = 13).
void dspFftLargeSsse3Movbe(const DspFftRealState* state, const double* src, double* dst, int32_t k, double* work);
void dspFftLargeInvSsse3Movbe(const DspFftRealState* state, const double* src, double* dst, int32_t k, double* work);
// The row and column scheme of one recursion depth (1 or 2) over 2^k values already in
// bit-reversed order, in place.
void dspFftLargeStepSsse3Movbe(const DspFftRealState* state, double* data, int32_t k, int32_t depth, double* work);
void dspFftLargeStepInvSsse3Movbe(const DspFftRealState* state, double* data, int32_t k, int32_t depth, double* work);
// Radix-2 passes joining blocks of a values into one block of N (nothing when N/a is below 2);
// table: e^(-2 pi i t / N), t = 0 .. N/4 - 1. The positions run in chunks of chunk/2 (chunk in
// doubles; a multiple of it divides a/2). reserved is not read.
void dspFftRadix2TwiddlePassSsse3Movbe(double* data, int32_t N, int32_t a, const double* table, int32_t reserved,
                                       int32_t chunk);
void dspFftRadix2TwiddlePassInvSsse3Movbe(double* data, int32_t N, int32_t a, const double* table, int32_t reserved,
                                          int32_t chunk);

// Forward split in place of the n-value half-size result whose value 0 the driver already folded;
// table: the level's split table (entries (0.5 cos, 0.5 - 0.5 sin) below n = 131072, the
// two-level form of plain (cos, -sin) entries from it). reserved is not read.
void dspFftRealSplitFwdSsse3Movbe(double* data, int32_t n, int32_t reserved, const double* table);
// Inverse merge from the packed spectrum src to dst (values 1 .. n-1; value n/2 becomes
// 2 conj X(n/2)); src and dst may be the same array. table: the level's merge table.
void dspFftRealMergeInvSsse3Movbe(const double* src, double* dst, int32_t n, int32_t reserved, const double* table);

// Scaling and zero fill with the status rules of dspScaleInPlace (DspFftReal.h).
int32_t dspScaleInPlaceSsse3Movbe(double factor, double* data, int32_t count);
int32_t dspZeroDoublesSsse3Movbe(double* data, int32_t count);

// The level's work buffer: 32-byte aligned, null for a size below 1 or when memory is short.
void* dspWorkBufferAllocSsse3Movbe(int32_t bytes);
void dspWorkBufferFreeSsse3Movbe(void* block);

} // namespace qor
