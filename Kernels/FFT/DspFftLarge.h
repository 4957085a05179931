// Large-order complex FFT of levels 0 and 1 (2^15 to 2^27 values) and of levels 2 and 4 (2^17 to
// 2^27 values), and the inverse outer passes of every level that has a large-order inverse.
//
// A transform of order m puts its data into bit-reversed order (through the plain table below the
// level's blocked order, 19 at levels 0-1 and 18 at levels 2 and 4, then in tiles of 64 x 64 or
// 32 x 32 values), transforms the 2^S(m) contiguous rows of 2^(m-S) values (leaf FFTs, or a
// recursive step for rows above the level's leaf limit), and then runs the outer radix-8 / radix-4
// passes over column blocks gathered into the work buffer, converting back to interleaved layout
// when it scatters the outermost blocks. S, the block sizes and the limits are the level's plan
// (FftPlan.h); the plan tables are the state's: bitRev, twiddles (leaf stage twiddles),
// levelTwiddles[depth]. Scaling (when the state's flag for the direction is set) is applied once
// per value, at the leaves.
//
// Out of place, the source is never written: levels 0 and 1 copy it into the destination first
// from order 17 on; level 2 gathers its tiles straight from it up to order 21 and copies first
// (in pieces of 2^26 bytes) from 22; level 4 gathers up to 22 and copies pieces of 2^27 bytes from
// 23.
//
// Nothing is checked: the drivers have validated the state and the pointers; the work buffer is
// 16-byte aligned and holds the state's workSize bytes. Data needs 8-byte alignment. Re-entrant.
#pragma once

#include <cstdint>

namespace qor {

struct DspFftRealState;

// Forward DFT of 2^m values (m = 15 .. 27) from src to dst (the same array or no overlap),
// interleaved and natural order on both sides.
void dspFftLargeSse2(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);
// Forward DFT in place of a row of 2^m values held in bit-reversed order, with the plan tables of
// recursion depth `depth` (1 or more); the result stays in the pair-planar layout.
void dspFftLargeStepSse2(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work);

// Inverse DFT of 2^m values (m = 15 .. 27), as the forward transform.
void dspFftLargeInvSse2(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);
void dspFftLargeInvStepSse2(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work);

// Levels 2 and 4 (m = 17 .. 27), each on a state of its own level.
void dspFftLargeSsse3(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);
void dspFftLargeInvSsse3(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);
void dspFftLargeSse41(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);
void dspFftLargeInvSse41(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);

// Level 5 (m = 18 .. 27): tiles of 32 x 32 values for the bit reversal, quad-layout blocks (in-cache
// sub forms, or a recursive step at m = 26 and 27), column tiles of 32 values for the outer passes.
void dspFftLargeAvx(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);
void dspFftLargeInvAvx(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work);

// Level 5's tile operations: rows x columns values from rows `stride` values apart into a
// contiguous block and back (columns a multiple of 8, any alignment); store mode 0 copies, any other
// mode turns quads into interleaved values. The tile bit reversal permutes `count` values (nothing
// below 4) through the swap-pair table of their order.
void dspFftTileLoadAvx(const double* src, double* block, int64_t stride, int64_t rows, int32_t columns);
void dspFftTileStoreAvx(double* dst, const double* block, int64_t stride, int64_t rows, int32_t columns, int32_t mode);
void dspFftTileBitRevAvx(double* block, int64_t count, const int32_t* swapPairs);
// Level 5's forward outer passes over a quad-layout block: `groups` groups of R legs of `span`
// values, the twiddle records of the in-cache passes (every group reads them anew); radix 4 with
// one group reads the compact table (T1 and T2 of the first half of the positions). Block and
// table 32-byte aligned.
void dspFftRadix8PassAvx(double* block, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftRadix4PassAvx(double* block, void* spare, int32_t span, int32_t groups, const double* tw);

// The tiled bit reversal of 2^m values (m >= 4b) with the blocked table of block bits b: tile c,
// the 2^b runs of 2^b values from value c 2^b on at a stride of 2^(m-b), moves to tile rev(c)
// reversed within. In place each tile whose partner lies further on is exchanged with it through
// two tiles of the work buffer (the second 16 * 4^b bytes in), a self-paired tile is reversed where
// it stands; the copy gathers every destination tile from its partner in src (no overlap, src not
// written). work: 32 * 4^b bytes in place, 16 * 4^b for the copy, 16-byte aligned.
void dspFftTilesBitRevInPlace(double* data, int32_t m, int32_t b, const int32_t* bitRev, double* work);
void dspFftTilesBitRevCopy(const double* src, double* dst, int32_t m, int32_t b, const int32_t* bitRev, double* work);

// Inverse outer passes over a gathered block: `groups` groups of R legs of `span` values each (leg j
// of group G starts at value (G*R + j)*span), legs in bit-reversed slots, results in natural order,
// in place. The twiddle stream holds the forward twiddles of logical legs 1 .. R-1 per unit of
// positions (stored split: real parts, then imaginary parts); the passes multiply by their
// conjugates. Radix 8 reads 112 * span bytes, radix 4 48 * span bytes, or with a single group the
// compact form of 16 * span bytes (T1 and T2 of the first half of the positions only). `spare` is
// not read. Fewer than one group: nothing.
// Levels 0 to 4: pair-split layout (units of 2 values), 16-byte-aligned data and twiddles.
void dspFftLargeInvPassSse2(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftLargeInvPass2Sse2(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftLargeInvPassSsse3(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftLargeInvPass2Ssse3(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftLargeInvPassSse41(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftLargeInvPass2Sse41(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
// Level 5: quad-split layout (units of 4 values: 4 real parts, then 4 imaginary parts; twiddle
// records likewise four wide), span a multiple of 4, no alignment demand.
void dspFftLargeInvPassAvx(double* data, void* spare, int32_t span, int32_t groups, const double* tw);
void dspFftLargeInvPass2Avx(double* data, void* spare, int32_t span, int32_t groups, const double* tw);

} // namespace qor
