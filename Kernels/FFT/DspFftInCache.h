// Complex FFT of mid sizes: the one-piece (in-cache) transform and the leaf (sub) transform that
// the large-order plan runs on its rows. Levels 0 and 1 run the Sse2 members (2^6 to 2^14
// values), levels 2 and 4 the Ssse3 members (2^6 to 2^16 values).
//
// Conventions: unnormalised; forward X[k] = sum_j x[j] exp(-2 pi i jk/M), inverse with +; no
// scaling here. Interleaved layout (re, im per value) in and out unless stated; the pair-planar
// layout {re 2p, re 2p+1, im 2p, im 2p+1} is used between the passes. The passes are radix 8 and
// radix 4 as the stage rule of the level places them (dspFftStageBits; levels 0 and 1: 64: 4 4 4,
// .. 16384: 8 8 8 8 4; levels 2 and 4: 64: 8 8, 1024: 4 8 4 8, 65536: 8 8 8 4 4 8), the bit
// reversal folded into the first pass. The tables are the state's in-cache tables: `twiddles` the
// stage twiddle table of order log2 M, `bitRev` the bit-reversal table (entry k = 2 * bitrev(k)
// over log2 M - 2 bits).
//
// Nothing is checked: the drivers have validated the state and the pointers. src and dst may be
// the same array or must not overlap; they need 8-byte alignment; `work` must be 16-byte aligned
// and hold 16 * M bytes. Re-entrant: the tables are only read.
#pragma once

#include <cstdint>

namespace qor {

// Forward DFT of M = 2^6 .. 2^14 values, src in natural order to dst in natural order. Works in
// dst when src and dst differ and dst is 16-byte aligned, otherwise in `work`.
void dspFftInCacheFwdSse2(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                          double* work);
void dspFftInCacheInvSse2(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                          double* work);

// DFT in place of M = 2^6 .. 2^14 values that `data` holds in bit-reversed order (interleaved).
// interleavedOut 1 leaves the natural-order result interleaved, 0 leaves it pair-planar. Works
// through `work` when data is not 16-byte aligned.
void dspFftLeafFwdSse2(double* data, uint64_t M, const double* twiddles, double* work, int32_t interleavedOut);
void dspFftLeafInvSse2(double* data, uint64_t M, const double* twiddles, double* work, int32_t interleavedOut);

// Levels 2 and 4 (both run these). The full forms as above for M = 2^6 .. 2^16.
void dspFftInCacheFwdSsse3(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                           double* work);
void dspFftInCacheInvSsse3(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                           double* work);
// The sub forms: as the leaf transforms above (M = 2^11 .. 2^16 on the large-order paths);
// outputMode 1 leaves the result interleaved, any other value pair-planar.
void dspFftInCacheSubFwdSsse3(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode);
void dspFftInCacheSubInvSsse3(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode);

// Level 5 (AVX): the full forms for M = 2^7 .. 2^17, the quad layout {re p .. re p+3,
// im p .. im p+3} between the passes. They work in dst when src and dst differ and dst is 32-byte
// aligned, otherwise in `work` (32-byte aligned, 16 * M bytes). The sub forms (M = 2^11 ..
// 2^17) work in place when data is 32-byte aligned, else through `work`; outputMode 1 leaves the
// result interleaved, any other value in quads.
void dspFftInCacheFwdAvx(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                         double* work);
void dspFftInCacheInvAvx(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                         double* work);
// The forward full form with its result left in quads in `work` (32-byte aligned, 16 * M bytes),
// the bits dspFftInCacheFwdAvx writes interleaved; src (any 8-byte alignment) is not written.
void dspFftInCacheFwdQuadsAvx(const double* src, uint64_t M, const double* twiddles, const int32_t* bitRev,
                              double* work);
void dspFftInCacheSubFwdAvx(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode);
void dspFftInCacheSubInvAvx(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode);

} // namespace qor
