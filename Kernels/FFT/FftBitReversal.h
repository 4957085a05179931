#pragma once
// Bit-reversal tables and permutations of complex arrays.
//
// A point is a complex double (re, im), 16 bytes; arrays hold n = 2^m points and are passed as
// double* to their first real part. rev_b(i) is i with its b low bits reversed; the full bit
// reversal of 2^m points moves point i to rev_m(i). The table builders are the same at every
// processor level; the permutations need 8-byte alignment and run faster at 16.
// No routine here checks its arguments or returns a status.

#include <cstdint>

namespace qor {

// Plain table of order m (m >= 2): 2^(m-2) entries t[i] = 2 * rev_(m-2)(i), then a 0. Returns the
// first 32-byte-aligned address after the 0. For m < 2 writes nothing and returns table.
int32_t* dspFftMakeBitRevTable(int32_t m, int32_t* table);

// Swap-pair table of order m (m >= 2), with K = 2^(m-2) it has K + 1 entries: from index 0 the
// pairs 4k, 4*rev(k) for every k < rev(k) (rev over m-2 bits, k ascending), then a 0; from index
// K-1 downwards 4k for every self-reversed k >= 1 (k ascending); at index K a closing 0. Returns
// the first 32-byte-aligned address after the closing 0; for m < 2 writes nothing, returns table.
int32_t* dspFftMakeBitRevSwapTable(int32_t m, int32_t* table);

// Blocked bit-reversal table of order m with block bits b (m >= 2b): the 2^(m-2b) block index
// entries rev_(m-2b)(i) << b, directly followed by the swap-pair table of order 2b. Returns the
// end pointer of the swap-pair table.
int32_t* dspFftMakeBlockBitRevTable(int32_t m, int32_t b, int32_t* table);

// Permutes n = 2^m points (n >= 8) in place so that data[k] holds the point that was at rev_m(k),
// with the plain table of order m.
void dspBitRevInPlace(double* data, int64_t n, const int32_t* table);
// dst[k] = src[rev_m(k)] for n = 2^m points (n >= 8), plain table of order m; no overlap.
void dspBitRevCopy(const double* src, double* dst, int64_t n, const int32_t* table);
// The bit reversal of n = 2^m points in place through the swap-pair table of order m; nothing for
// n < 4. The permutation is its own inverse.
void dspBitRevSwapPairs(double* data, int64_t n, const int32_t* table);
// Gathers the tile of side = 2^b runs of side points, run r starting at src + r * stride points,
// into dst bit-reversed as one vector of side^2 points: dst[rev_2b(r * side + c)] =
// src[r * stride + c]. The same as gathering the runs one after another and reversing the block
// in place, in one sweep that reads each run in order. dst: 16-byte aligned, no overlap; b >= 1.
void dspGatherTileReversed(const double* src, double* dst, int64_t stride, int32_t b);
// Writes the 16-byte-aligned tile src of side = 2^b runs of side points, one after another, to
// the runs of dst, run r starting at dst + r * stride points (dst need only be 8-byte aligned).
void dspStoreTile(double* dst, const double* src, int64_t stride, int32_t b);

} // namespace qor
