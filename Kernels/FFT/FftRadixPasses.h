#pragma once
// Row gather and scatter and the forward radix-8 and radix-4 passes of the large-order FFTs of
// processor levels 0, 1, 2 and 4 (SSE2 only; the levels' tables share this layout).
//
// Strides and row lengths count points (16 bytes). Gathered rows are kept in the pair-split
// layout: two neighbouring points a, b stored as [re a, re b][im a, im b] (32 bytes), so a row of
// L points takes 16 * L bytes either way. Twiddle tables hold one entry per pair of lanes, each
// complex twiddle as [re lane 0, re lane 1][im lane 0, im lane 1]. Data and twiddles of the passes
// must be 16-byte aligned. No routine checks its arguments beyond what is stated or returns a status.

#include <cstdint>

namespace qor {

// Copies rows * perRow points from src + r * stride (r = 0 .. rows-1) to dst, rows back to back.
// dst must be 16-byte aligned. perRow must be a positive multiple of 4 and rows at least 1;
// otherwise nothing is copied (a debug build asserts).
void dspGatherRows(const double* src, double* dst, int64_t stride, int64_t rows, int32_t perRow);
// The reverse copy from the contiguous, 16-byte-aligned src to the rows of dst. mode 1 writes each
// 32-byte unit [a0, a1][b0, b1] as [a0, b0][a1, b1] (pair-split to interleaved); any other mode
// copies unchanged. Same geometry rules as dspGatherRows.
void dspScatterRows(double* dst, const double* src, int64_t stride, int64_t rows, int32_t perRow, int32_t mode);

// One forward radix-8 decimation-in-time step in place over blocks groups of 8 sub-transforms of
// L points each (L even; nothing for L or blocks below 1). Sub-transform p of a group holds the
// residue rev_3(p). For each lane pair (m, m + 1) the twiddle entry m/2 holds W_1 .. W_7 (224
// bytes); every group reads the same entries. spare is not read.
void dspFftRadix8Pass(double* data, void* spare, int32_t L, int32_t blocks, const double* tw);
// The radix-4 step likewise (residues 0, 2, 1, 3; entries W_1, W_2, W_3 of 96 bytes) for blocks of
// 2 or more. With one block the table is compact: entries only for m < L/2, each W_1 then W_2 (64
// bytes); the lanes m >= L/2 use the entry of m - L/2 with W_1 times sqrt(1/2)(1 - i) and W_2
// times -i.
void dspFftRadix4Pass(double* data, void* spare, int32_t L, int32_t blocks, const double* tw);
// The first step of a column tile read straight from the rows it would be gathered from: group g's
// sub-transform q is the L points at src + (R g + q) stride (R = 8 or 4), already in the pair-split
// layout; the results go to the 16-byte-aligned tile as dspGatherRows followed by the in-place
// step would leave them. src need only be 8-byte aligned. Nothing for L or blocks below 1 (the
// radix-4 form: blocks below 2, the compact one-block table is not read here).
void dspFftRadix8FirstPassFromRows(const double* src, int64_t stride, double* tile, int32_t L, int32_t blocks,
                                   const double* tw);
void dspFftRadix4FirstPassFromRows(const double* src, int64_t stride, double* tile, int32_t L, int32_t blocks,
                                   const double* tw);
// The one-block radix-4 step (compact table) from the 4L-point tile, which it leaves unchanged,
// straight into rows of interleaved points: tile position p goes to point p % perRow of
// dst + (p / perRow) * stride, as dspScatterRows in mode 1 would put it after the in-place step.
// Nothing for L < 1, perRow < 2 or L/2 not a multiple of perRow; dst need only be 8-byte aligned.
void dspFftRadix4LastPassToRows(const double* tile, int32_t L, const double* tw, double* dst, int64_t stride,
                                int32_t perRow);

} // namespace qor
