// Complex FFTs on split arrays and the decimated 8n-point complex FFT: internal routines beside
// the interleaved FFT code of levels 0 (Sse2), 2 (Ssse3), 4 (Sse41) and 5 (Avx). Nothing in the product
// calls them and the module exports none of them; they check nothing, so a future caller wraps
// them in a checked entry (n, tables of that n and level, alignment, no overlap).
//
// Unnormalised: forward X[k] = sum_j x[j] e^(-2 pi i jk/n), inverse with +. The tables are those
// the level's state builds for its in-cache orders: the plain bit-reversal table of order log2 n
// (dspFftMakeBitRevTable) and the stage twiddle table of order log2 n (dspFftMakeStageTwiddlesSse2
// at level 0, dspFftMakeStageTwiddlesSse41 at levels 2 and 4; 16-byte aligned;
// dspFftMakeStageTwiddlesAvx at level 5, 32-byte aligned), whose pass plan the routines follow.
// Work areas hold n (or 2n) complex values, 16-byte aligned (32 at level 5), overlapping nothing
// else. Data arrays need 8-byte alignment; alignment never changes a result. The Ssse3 and
// Sse41 members are one source built twice and give the same bits.
#pragma once

#include <cstdint>

namespace qor {

// DFT of n = 8 .. 2^16 values (Avx: 16 .. 2^17) from split arrays (inRe, inIm) in natural order
// to split arrays in natural order; out may be in. n = 8 reads neither table nor work area.
#define QOR_FFT_SPLIT_IN_CACHE(Name)                                                                                   \
    void Name(const double* inRe, const double* inIm, double* outRe, double* outIm, int32_t n, const double* twiddles, \
              const int32_t* bitRev, double* work)
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheFwdSse2);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheInvSse2);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheFwdSsse3);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheInvSsse3);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheFwdSse41);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheInvSse41);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheFwdAvx);
QOR_FFT_SPLIT_IN_CACHE(dspFftSplitInCacheInvAvx);
#undef QOR_FFT_SPLIT_IN_CACHE

// DFT in place of n = 16 .. 2^16 values (Avx: 2048 .. 2^17) that (re, im) hold in bit-reversed
// order; result in natural order.
#define QOR_FFT_SPLIT_BLOCK(Name) void Name(double* re, double* im, int64_t n, const double* twiddles, double* work)
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockFwdSse2);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockInvSse2);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockFwdSsse3);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockInvSsse3);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockFwdSse41);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockInvSse41);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockFwdAvx);
QOR_FFT_SPLIT_BLOCK(dspFftSplitBlockInvAvx);
#undef QOR_FFT_SPLIT_BLOCK

// The decimated 8n-point FFT: four sub-transform calls, with the input advanced by two values and
// dst by 2n values each time, leave the DFTs of the residues 0 .. 7 modulo 8 one after another in
// the pair-split layout; one final pass completes the transform.
//
// Interleaved input: src is read as rows of eight complex values, of which only the first two
// (lanes 0 and 1) are read; lane L of row x is sample x of sub-transform L. dst receives the two
// n-point DFTs (n = 16 .. 2^16) pair-split, lane 0 then lane 1 (32 n bytes). work (32 n bytes) is
// used unless dst is 16-byte aligned and not src; dst may be src.
#define QOR_FFT_DECIMATED(Name)                                                                                        \
    void Name(const double* src, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev, double* work)
QOR_FFT_DECIMATED(dspFftDecimatedFwdSsse3);
QOR_FFT_DECIMATED(dspFftDecimatedInvSsse3);
QOR_FFT_DECIMATED(dspFftDecimatedFwdSse41);
QOR_FFT_DECIMATED(dspFftDecimatedInvSse41);
#undef QOR_FFT_DECIMATED

// Split input: lane L of row x is re[8x + L] + i im[8x + L]; dst 16-byte aligned, apart from re
// and im.
#define QOR_FFT_SPLIT_DECIMATED(Name)                                                                                  \
    void Name(const double* re, const double* im, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev)
QOR_FFT_SPLIT_DECIMATED(dspFftSplitDecimatedFwdSsse3);
QOR_FFT_SPLIT_DECIMATED(dspFftSplitDecimatedInvSsse3);
QOR_FFT_SPLIT_DECIMATED(dspFftSplitDecimatedFwdSse41);
QOR_FFT_SPLIT_DECIMATED(dspFftSplitDecimatedInvSse41);
#undef QOR_FFT_SPLIT_DECIMATED

// The final radix-8 pass over the eight pair-split legs of span a (a even; src 16-byte aligned):
// X[q a + j] = sum_m L_m[j] w^(mj) e^(-+2 pi i mq/8), w = e^(-+2 pi i/(8a)), with one twiddle
// record of 28 doubles per column pair (for t = 1 .. 7: cos j, cos j+1, -sin j, -sin j+1 of the
// angle 2 pi j t/(8a); the last section of the stage table of order log2(8a)). Columns are done in
// pairs while count, less 2 per pair, stays above 0: always columns 0 and 1, count = a for all.
// Interleaved output may be src itself; split output goes to dstRe, dstIm.
#define QOR_FFT_FINAL_PASS8_INTERLEAVED(Name)                                                                          \
    void Name(const double* src, double* dst, int64_t a, int64_t count, const double* twiddles)
#define QOR_FFT_FINAL_PASS8_SPLIT(Name)                                                                                \
    void Name(const double* src, double* dstRe, double* dstIm, int64_t a, int32_t count, const double* twiddles)
QOR_FFT_FINAL_PASS8_INTERLEAVED(dspFftFinalPass8InterleavedFwdSsse3);
QOR_FFT_FINAL_PASS8_INTERLEAVED(dspFftFinalPass8InterleavedInvSsse3);
QOR_FFT_FINAL_PASS8_INTERLEAVED(dspFftFinalPass8InterleavedFwdSse41);
QOR_FFT_FINAL_PASS8_INTERLEAVED(dspFftFinalPass8InterleavedInvSse41);
QOR_FFT_FINAL_PASS8_SPLIT(dspFftFinalPass8SplitFwdSsse3);
QOR_FFT_FINAL_PASS8_SPLIT(dspFftFinalPass8SplitInvSsse3);
QOR_FFT_FINAL_PASS8_SPLIT(dspFftFinalPass8SplitFwdSse41);
QOR_FFT_FINAL_PASS8_SPLIT(dspFftFinalPass8SplitInvSse41);
#undef QOR_FFT_FINAL_PASS8_INTERLEAVED
#undef QOR_FFT_FINAL_PASS8_SPLIT

} // namespace qor
