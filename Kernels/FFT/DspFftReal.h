// The real FFT transforms: forward from N = 2^n reals to the packed spectrum
// [X(0), X(N/2), re X(1), im X(1), ... re X(N/2-1), im X(N/2-1)] and inverse from it back, with a
// state built by dspFftRealInit of the same processor level, plus the pieces around the half-size
// complex FFT: the forward split, the inverse merge, the scaling and the work buffers.
//
// Transforms of levels 0 and 1 (Sse2), 2 (Ssse3), 3 (Ssse3Movbe), 4 (Sse41) and 5 (Avx); callers use
// the dispatched in-place entries, which run the level chosen at start-up on a state of that level.
// Levels 0 to 4 run their fixed-size kernels up to real order 5, the 32-value complex kernel and
// the split at 6, their in-cache complex FFT up to order 15 (levels 0, 1), 13 (level 3) or 17
// (levels 2, 4) and their large-order FFT above, up to 28 (level 3: 27). Level 5 runs real kernels
// up to order 4, complex kernels of 16 to 64 values and the split at 5 to 7, its in-cache FFT up to
// 18 and its large-order FFT above. Level 4 runs level 2's code with its own plan and split bound;
// level 3 runs level 2's kernels and scalar cores of its own (DspFftSsse3Movbe.h); a level's
// results differ from another level's by rounding, in place or not.
//  - checks, in this order: state null kDspErrNull, state id not 9 kDspErrState, src or dst null
//    kDspErrNull, state order outside the level's range kDspErrOrder; a work buffer that cannot be
//    allocated kDspErrAlloc before anything is written; otherwise kDspOk;
//  - unnormalised: X(k) = sum_j x(j) exp(-2 pi i jk/N) forward, + inverse; the state's scale flags
//    multiply by its factor (1/N or 1/sqrt(N));
//  - src and dst are the same array or do not overlap, 8-byte alignment at least;
//  - work: at least the size query's workSize bytes (which include 32 bytes of slack: the
//    transform works from the first 32-byte-aligned address of the buffer, so any 8-byte-aligned
//    buffer of that size suffices), or null, in which case a buffer is allocated and freed within
//    the call; orders that need no work buffer never touch it;
//  - re-entrant: a state may serve several transforms at once, each with its own data and work.
#pragma once

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

struct DspFftRealState;

int32_t dspFftRealFwdSse2(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvSse2(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdInPlaceSse2(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvInPlaceSse2(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdSsse3(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvSsse3(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdInPlaceSsse3(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvInPlaceSsse3(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdSsse3Movbe(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvSsse3Movbe(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdInPlaceSsse3Movbe(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvInPlaceSsse3Movbe(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdSse41(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvSse41(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdInPlaceSse41(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvInPlaceSse41(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdAvx(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvAvx(const double* src, double* dst, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealFwdInPlaceAvx(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvInPlaceAvx(double* data, const DspFftRealState* state, uint8_t* work);

// Forward split, in place: data holds the M = N/2 complex results of the half-size FFT
// (M = 32 .. 2^27) whose first value the driver already turned into (X(0), X(N/2)); afterwards
// data holds the packed spectrum. table is the state's splitForward, in the one-level form below
// the level's two-level size and the two-level form from it: M = 131072 at levels 0 and 1, 65536
// at level 2, 262144 at level 4. reserved is not read.
void dspFftRealSplitFwdSse2(double* data, int32_t M, int32_t reserved, const double* table);
void dspFftRealSplitFwdSsse3(double* data, int32_t M, int32_t reserved, const double* table);
void dspFftRealSplitFwdSse41(double* data, int32_t M, int32_t reserved, const double* table);
// Level 5: four bins per step from each end (M = 16 .. 2^27), the two-level form from M = 65536.
void dspFftRealSplitFwdAvx(double* data, int32_t M, int32_t reserved, const double* table);
// The same split read from the half-size FFT's results in quads (dspFftInCacheFwdQuadsAvx, M = 128
// .. 32768, one-level table), first value included, into the packed spectrum at dst (any 8-byte
// alignment, not overlapping quads): the bits of the fold and dspFftRealSplitFwdAvx.
void dspFftRealSplitFwdQuadsAvx(const double* quads, double* dst, int32_t M, const double* table);

// Inverse merge: reads the packed spectrum of src from element 2 on and writes the input of the
// half-size inverse complex FFT to dst from element 2 on (elements 0 and 1 are the driver's;
// element M/2 becomes 2 conj X(M/2)). table is the state's splitInverse, in the form the split
// bound above gives. src and dst may be the same array; a separate src is not written.
void dspFftRealMergeInvSse2(const double* src, double* dst, int32_t M, const double* table);
void dspFftRealMergeInvSsse3(const double* src, double* dst, int32_t M, const double* table);
void dspFftRealMergeInvSse41(const double* src, double* dst, int32_t M, const double* table);
// Level 5: four bins per step from each end (M = 16 .. 2^27), the two-level form from M = 65536.
void dspFftRealMergeInvAvx(const double* src, double* dst, int32_t M, const double* table);

// Multiplies count doubles by factor in place: kDspErrNull for null data, kDspErrLength for a count
// below 1 (nothing touched); factor exactly 1: nothing; factor exactly +-0: the values become +0.0
// (NaNs and infinities included) through the level's zero fill; otherwise each value times factor
// (NaN factors included). Else kDspOk.
int32_t dspScaleInPlace(double factor, double* data, int32_t count);
int32_t dspScaleInPlaceSsse3(double factor, double* data, int32_t count);
int32_t dspScaleInPlaceSse41(double factor, double* data, int32_t count);
int32_t dspScaleInPlaceAvx(double factor, double* data, int32_t count);
// Level 3's member is dspScaleInPlaceSsse3Movbe (DspFftSsse3Movbe.h).
// The multiplication loops behind them: no checks, no status. Level 5's runs 16 values per step
// from the first 32-byte boundary (when data is 8-byte aligned and at least 16 values follow it).
void dspScaleLoop(double factor, double* data, int32_t count);
void dspScaleLoopAvx(double factor, double* data, int32_t count);

// A 32-byte-aligned work buffer of bytes bytes; null for bytes below 1 or when allocation fails.
void* dspWorkBufferAlloc(int32_t bytes);
void dspWorkBufferFree(void* block);

} // namespace qor
