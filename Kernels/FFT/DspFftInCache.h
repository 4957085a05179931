// Complex FFT of levels 0 and 1 for up to 2^14 values: the one-piece (in-cache) transform and
// the leaf transform that the large-order plan runs on its rows.
//
// Conventions: unnormalised; forward X[k] = sum_j x[j] exp(-2 pi i jk/M), inverse with +; no
// scaling here. Interleaved layout (re, im per value) in and out unless stated; the pair-planar
// layout {re 2p, re 2p+1, im 2p, im 2p+1} is used between the passes. The passes are radix 8 and
// radix 4 as the stage rule of these levels places them (64: 4 4 4; 128: 8 4 4; ... 16384:
// 8 8 8 8 4). The tables are the state's in-cache tables: `twiddles` the stage twiddle table of
// order log2 M, `bitRev` the bit-reversal table (entry k = 2 * bitrev(k) over log2 M - 2 bits).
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

} // namespace qor
