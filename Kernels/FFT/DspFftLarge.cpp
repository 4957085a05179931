#include "Kernels/FFT/DspFftLarge.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftButterflies.h"
#include "Kernels/FFT/DspFftInCache.h"
#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftMemory.h"
#include "Kernels/FFT/FftPlan.h"
#include "Kernels/FFT/FftRadixPasses.h"
#include "Kernels/FFT/FftRealState.h"

#include "Core/QorAssert.h"
#include <cstddef>
#include <type_traits>

namespace qor {

using fft::C2;

namespace {

// Level twiddle tables the state holds, one per recursion depth.
constexpr int32_t kMaxDepth = 3;

const double kSqrtHalf = 0.7071067811865476;

constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kRev4[4] = {0, 2, 1, 3};

// --- inverse outer passes ---------------------------------------------------------------------

// Addressing of the split layouts: units of Lanes values, real parts first. Position k (even) of
// a leg and the twiddle of leg l (0-based among the Count stored ones) for position k.
template <int Lanes>
inline size_t posOffset(int64_t k)
{
    return size_t(k / Lanes) * 2 * Lanes + size_t(k % Lanes);
}
template <int Lanes>
inline const double* twiddleAt(const double* tw, int count, int64_t k, int l)
{
    return tw + size_t(k / Lanes) * size_t(count) * 2 * Lanes + size_t(l) * 2 * Lanes + size_t(k % Lanes);
}

template <int Lanes>
inline C2 load(const double* p)
{
    if constexpr (Lanes == 2)
        return {_mm_load_pd(p), _mm_load_pd(p + 2)};
    else
        return {_mm_loadu_pd(p), _mm_loadu_pd(p + 4)};
}
template <int Lanes>
inline void store(double* p, C2 x)
{
    if constexpr (Lanes == 2) {
        _mm_store_pd(p, x.re);
        _mm_store_pd(p + 2, x.im);
    } else {
        _mm_storeu_pd(p, x.re);
        _mm_storeu_pd(p + 4, x.im);
    }
}

// x * (mr + i mi), each product rounded by itself.
inline C2 mul(C2 x, __m128d mr, __m128d mi)
{
    return {_mm_sub_pd(_mm_mul_pd(x.re, mr), _mm_mul_pd(x.im, mi)),
            _mm_add_pd(_mm_mul_pd(x.re, mi), _mm_mul_pd(x.im, mr))};
}

// Two-lane load from an address that may be only 8-byte aligned.
inline C2 loadUnaligned(const double* p)
{
    return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)};
}

// The inverse outer pass of radix R over groups of R legs of `leg` doubles in the pair layout (two
// lanes): leg q of group g is read from in + (R g + q) inLeg and written to out + (R g + q) leg, in
// place when in is out and inLeg is leg, else from rows of a larger array into a contiguous tile.
// The pair-split units of a leg follow each other, and so do the twiddle records of the pairs, so
// the addresses are walked, not recomputed (the same operations on the same values as the general
// loops of invPass8 and invPass4).
template <int R, bool AlignedIn = true>
void invPassPairs(const double* in, size_t inLeg, double* out, size_t leg, int32_t groups, const double* tw, __m128d h)
{
    const int* rev = R == 8 ? kRev8 : kRev4;
    const auto loadIn = [](const double* p) { return AlignedIn ? load<2>(p) : loadUnaligned(p); };
    for (int32_t g = 0; g < groups; ++g) {
        const double* p = in + size_t(g) * R * inLeg;
        double* o = out + size_t(g) * R * leg;
        double* const end = o + leg;
        for (const double* t = tw; o < end; p += 4, o += 4, t += 4 * (R - 1)) {
            C2 y[R];
            y[0] = loadIn(p);
            for (int j = 1; j < R; ++j) {
                const int lam = rev[j];
                const double* w = t + 4 * (lam - 1);
                y[lam] = fft::twiddle<true>(loadIn(p + j * inLeg), _mm_loadu_pd(w), _mm_loadu_pd(w + 2));
            }
            if constexpr (R == 8)
                fft::dft8<true>(y, h);
            else
                fft::dft4<true>(y[0], y[1], y[2], y[3]);
            for (int q = 0; q < R; ++q)
                store<2>(o + q * leg, y[q]);
        }
    }
}

// The first inverse pass of a column tile read from the rows (see dspFftRadix4FirstPassFromRows).
template <int R>
void invFirstPassFromRows(const double* src, int64_t stride, double* tile, int32_t span, int32_t groups,
                          const double* tw)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    const size_t leg = 2 * size_t(span);
    if (fft::isAligned16(src) && stride % 2 == 0)
        invPassPairs<R, true>(src, 2 * size_t(stride), tile, leg, groups, tw, h);
    else
        invPassPairs<R, false>(src, 2 * size_t(stride), tile, leg, groups, tw, h);
}

template <int Lanes>
void invPass8(double* data, int32_t span, int32_t groups, const double* tw)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    const size_t leg = 2 * size_t(span);
    if constexpr (Lanes == 2) {
        invPassPairs<8>(data, leg, data, leg, groups, tw, h);
        return;
    }
    for (int32_t g = 0; g < groups; ++g) {
        double* base = data + size_t(g) * 8 * leg;
        for (int64_t k = 0; k < span; k += 2) {
            const size_t off = posOffset<Lanes>(k);
            C2 y[8];
            y[0] = load<Lanes>(base + off);
            for (int j = 1; j < 8; ++j) {
                const int lam = kRev8[j];
                const double* t = twiddleAt<Lanes>(tw, 7, k, lam - 1);
                y[lam] =
                    fft::twiddle<true>(load<Lanes>(base + j * leg + off), _mm_loadu_pd(t), _mm_loadu_pd(t + Lanes));
            }
            fft::dft8<true>(y, h);
            for (int q = 0; q < 8; ++q)
                store<Lanes>(base + q * leg + off, y[q]);
        }
    }
}

// The inverse radix-4 step that completes one transform of 4 span points, for the positions
// (k, k + 1) whose inputs lie `leg` doubles apart from x. Compact table: T1, T2 for the first half
// of the positions; the second half (First false) uses i conj(T2) and conj(T1) exp(i pi/4) of the
// position kk = k - span/2, formed from the stored values. put(q, value) receives output q
// (natural order).
template <int Lanes, bool First, class Put>
inline __attribute__((always_inline)) void invLastRadix4(const double* x, size_t leg, const double* tw, int64_t kk,
                                                         Put put)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    constexpr bool first = First;
    const double* t1 = twiddleAt<Lanes>(tw, 2, kk, 0);
    const double* t2 = twiddleAt<Lanes>(tw, 2, kk, 1);
    const __m128d c1 = _mm_loadu_pd(t1), s1 = _mm_loadu_pd(t1 + Lanes);
    const __m128d c2 = _mm_loadu_pd(t2), s2 = _mm_loadu_pd(t2 + Lanes);
    __m128d m1r, m1i, m2r, m2i;
    if (first) {
        m1r = c1;
        m1i = fft::negate(s1);
        m2r = c2;
        m2i = fft::negate(s2);
    } else {
        m1r = _mm_mul_pd(_mm_add_pd(c1, s1), h);
        m1i = _mm_mul_pd(_mm_sub_pd(c1, s1), h);
        m2r = s2;
        m2i = c2;
    }
    const C2 a0 = load<Lanes>(x);
    const C2 a1 = load<Lanes>(x + leg);
    const C2 a2 = load<Lanes>(x + 2 * leg);
    const C2 a3 = load<Lanes>(x + 3 * leg);
    const C2 y1 = mul(a1, m2r, m2i);
    const C2 v3 = mul(a3, m2r, m2i);
    const C2 u = mul(a2 + v3, m1r, m1i);
    const C2 v = mul(a2 - v3, m1r, m1i);
    const C2 s = a0 + y1;
    const C2 d = a0 - y1;
    const C2 iv = fft::mulPlusI(v);
    put(0, s + u);
    put(2, s - u);
    put(1, d + iv);
    put(3, d - iv);
}

// The same step from a tile in the pair layout, which it leaves unchanged, straight into rows of
// interleaved points: tile position p goes to point p % perRow of dst + (p / perRow) * stride.
void invLastPassToRows(const double* tile, int32_t span, const double* tw, double* dst, int64_t stride, int32_t perRow)
{
    const size_t leg = 2 * size_t(span);
    const size_t rowsLeg = 2 * size_t(span / perRow) * size_t(stride);
    const auto rows = [&](auto first, int64_t from, int64_t to) {
        for (int64_t k0 = from; k0 < to; k0 += perRow) {
            double* row = dst + 2 * (k0 / perRow) * stride;
            for (int64_t l = 0; l < perRow; l += 2) {
                invLastRadix4<2, first()>(tile + 2 * (k0 + l), leg, tw, k0 + l - from,
                                          [&](int q, C2 y) { fft::storeInterleaved(row + 2 * l + q * rowsLeg, y); });
            }
        }
    };
    rows(std::true_type{}, 0, span / 2);
    rows(std::false_type{}, span / 2, span);
}

template <int Lanes>
void invPass4(double* data, int32_t span, int32_t groups, const double* tw)
{
    const size_t leg = 2 * size_t(span);
    if (groups == 1) {
        const int64_t half = span / 2;
        for (int64_t k = 0; k < half; k += 2) {
            const size_t off = posOffset<Lanes>(k);
            invLastRadix4<Lanes, true>(data + off, leg, tw, k,
                                       [&](int q, C2 y) { store<Lanes>(data + q * leg + off, y); });
        }
        for (int64_t k = half; k < span; k += 2) {
            const size_t off = posOffset<Lanes>(k);
            invLastRadix4<Lanes, false>(data + off, leg, tw, k - half,
                                        [&](int q, C2 y) { store<Lanes>(data + q * leg + off, y); });
        }
        return;
    }
    if constexpr (Lanes == 2) {
        invPassPairs<4>(data, leg, data, leg, groups, tw, _mm_set1_pd(kSqrtHalf));
        return;
    }
    for (int32_t g = 0; g < groups; ++g) {
        double* base = data + size_t(g) * 4 * leg;
        for (int64_t k = 0; k < span; k += 2) {
            const size_t off = posOffset<Lanes>(k);
            C2 y[4];
            y[0] = load<Lanes>(base + off);
            for (int j = 1; j < 4; ++j) {
                const int lam = kRev4[j];
                const double* t = twiddleAt<Lanes>(tw, 3, k, lam - 1);
                y[lam] =
                    fft::twiddle<true>(load<Lanes>(base + j * leg + off), _mm_loadu_pd(t), _mm_loadu_pd(t + Lanes));
            }
            fft::dft4<true>(y[0], y[1], y[2], y[3]);
            for (int q = 0; q < 4; ++q)
                store<Lanes>(base + q * leg + off, y[q]);
        }
    }
}

// --- large-order transform ---------------------------------------------------------------------

// The two-lane levels reverse a 32 x 32 tile (16 KiB) while gathering it, reading each run once in
// order: its scattered stores stay in the first-level cache. A 64 x 64 tile (64 KiB) does not fit
// there, and its reversed stores, 1 KiB apart, fall into a few cache sets; it is gathered run after
// run and reversed in the buffer by the swap-pair table.
void gatherTileReversed(const double* src, double* buf, int64_t stride, int32_t bits, const int32_t* swap)
{
    if (bits <= 5) {
        dspGatherTileReversed(src, buf, stride, bits);
        return;
    }
    const int32_t side = 1 << bits;
    dspGatherRows(src, buf, stride, side, side);
    dspBitRevSwapPairs(buf, int64_t(side) * side, swap);
}

// Level 5 gathers a tile with its own row copy and reverses it by the swap-pair table.
void loadTileAvx(const double* src, double* buf, int64_t stride, int32_t bits, const int32_t* swap)
{
    const int32_t side = 1 << bits;
    dspFftTileLoadAvx(src, buf, stride, side, side);
    dspFftTileBitRevAvx(buf, int64_t(side) * side, swap);
}

void storeTileAvx(double* dst, const double* buf, int64_t stride, int32_t bits)
{
    dspFftTileStoreAvx(dst, buf, stride, 1 << bits, 1 << bits, 0);
}

// What the large-order transforms of a level run besides the plan: its rows, scaling, inverse outer
// passes and block copy, and from which order an out-of-place transform copies its source first
// (and in which pieces). The split and block orders, the leaf limit and the blocked bit reversal
// come from the level's plan (FftPlan.h), which the state's tables were built by.
using RowsPass = void (*)(const double*, int64_t, double*, int32_t, int32_t, const double*);

struct LargeLevel {
    int32_t level;
    int32_t copyFirstOrder;
    int64_t copyPieceBytes;
    int32_t (*copy)(const void*, void*, int32_t);
    void (*leafFwd)(double*, uint64_t, const double*, double*, int32_t);
    void (*leafInv)(double*, uint64_t, const double*, double*, int32_t);
    int32_t (*scale)(double, double*, int32_t);
    void (*invPass8)(double*, void*, int32_t, int32_t, const double*);
    void (*invPass4)(double*, void*, int32_t, int32_t, const double*);
    void (*pass8)(double*, void*, int32_t, int32_t, const double*) = dspFftRadix8Pass;
    void (*pass4)(double*, void*, int32_t, int32_t, const double*) = dspFftRadix4Pass;
    // Row gather and scatter of the tiles; scatter mode 1 turns the passes' layout into interleaved values.
    void (*gather)(const double*, double*, int64_t, int64_t, int32_t) = dspGatherRows;
    void (*scatter)(double*, const double*, int64_t, int64_t, int32_t, int32_t) = dspScatterRows;
    // The first outer pass of a column tile read straight from the rows instead of a gathered tile
    // (rows, values between rows, tile, span, groups, twiddles); null: gather, then the pass.
    RowsPass pass8FromRows = dspFftRadix8FirstPassFromRows;
    RowsPass pass4FromRows = dspFftRadix4FirstPassFromRows;
    RowsPass invPass8FromRows = invFirstPassFromRows<8>;
    RowsPass invPass4FromRows = invFirstPassFromRows<4>;
    // The last radix-4 pass of a column tile at depth 0, written straight into the rows as
    // interleaved points (tile, span, twiddles, rows, values between rows, points per row); null:
    // the pass in place, then the interleaving scatter.
    void (*lastPass4Rows)(const double*, int32_t, const double*, double*, int64_t,
                          int32_t) = dspFftRadix4LastPassToRows;
    void (*invLastPass4Rows)(const double*, int32_t, const double*, double*, int64_t, int32_t) = invLastPassToRows;
    // Gathers a tile of the blocked bit reversal and reverses it within: (source, buffer, values
    // between runs, tile bits, swap-pair table of twice the tile bits).
    void (*tileLoad)(const double*, double*, int64_t, int32_t, const int32_t*) = gatherTileReversed;
    // Writes a tile back to its runs (runs, buffer, values between runs, tile bits).
    void (*tileStore)(double*, const double*, int64_t, int32_t) = dspStoreTile;
};

// Levels 0 and 1: copies first from order 17 (below the blocked reversal as well), in 8 MiB pieces.
const LargeLevel kLargeSse2 = {.level = kDspLevelSse2,
                               .copyFirstOrder = 17,
                               .copyPieceBytes = int64_t{1} << 23,
                               .copy = dspCopyBytes,
                               .leafFwd = dspFftLeafFwdSse2,
                               .leafInv = dspFftLeafInvSse2,
                               .scale = dspScaleInPlace,
                               .invPass8 = dspFftLargeInvPassSse2,
                               .invPass4 = dspFftLargeInvPass2Sse2};
// Level 2: tiles gathered straight from the source up to order 21, copies of 2^26 bytes from 22.
const LargeLevel kLargeSsse3 = {.level = kDspLevelSsse3,
                                .copyFirstOrder = 22,
                                .copyPieceBytes = int64_t{1} << 26,
                                .copy = dspCopyBytesSsse3,
                                .leafFwd = dspFftInCacheSubFwdSsse3,
                                .leafInv = dspFftInCacheSubInvSsse3,
                                .scale = dspScaleInPlaceSsse3,
                                .invPass8 = dspFftLargeInvPassSsse3,
                                .invPass4 = dspFftLargeInvPass2Ssse3};
// Level 4: level 2's code with its own plan, copies of 2^27 bytes from order 23.
const LargeLevel kLargeSse41 = {.level = kDspLevelSse41,
                                .copyFirstOrder = 23,
                                .copyPieceBytes = int64_t{1} << 27,
                                .copy = dspCopyBytesSse41,
                                .leafFwd = dspFftInCacheSubFwdSsse3,
                                .leafInv = dspFftInCacheSubInvSsse3,
                                .scale = dspScaleInPlaceSse41,
                                .invPass8 = dspFftLargeInvPassSse41,
                                .invPass4 = dspFftLargeInvPass2Sse41};
// Level 5: copies of 2^27 bytes from order 23 like level 4, its own in-cache sub forms, passes and
// tile operations on the quad layout.
const LargeLevel kLargeAvx = {.level = kDspLevelAvx,
                              .copyFirstOrder = 23,
                              .copyPieceBytes = int64_t{1} << 27,
                              .copy = dspCopyBytesAvx,
                              .leafFwd = dspFftInCacheSubFwdAvx,
                              .leafInv = dspFftInCacheSubInvAvx,
                              .scale = dspScaleInPlaceAvx,
                              .invPass8 = dspFftLargeInvPassAvx,
                              .invPass4 = dspFftLargeInvPass2Avx,
                              .pass8 = dspFftRadix8PassAvx,
                              .pass4 = dspFftRadix4PassAvx,
                              .gather = dspFftTileLoadAvx,
                              .scatter = dspFftTileStoreAvx,
                              .pass8FromRows = nullptr,
                              .pass4FromRows = nullptr,
                              .invPass8FromRows = nullptr,
                              .invPass4FromRows = nullptr,
                              .lastPass4Rows = nullptr,
                              .invLastPass4Rows = nullptr,
                              .tileLoad = loadTileAvx,
                              .tileStore = storeTileAvx};

// Copies `bytes` bytes in pieces of at most the level's piece size.
void copyInPieces(const LargeLevel& ops, const double* src, double* dst, int64_t bytes)
{
    const auto* from = reinterpret_cast<const uint8_t*>(src);
    auto* to = reinterpret_cast<uint8_t*>(dst);
    for (int64_t done = 0; done < bytes; done += ops.copyPieceBytes) {
        const int64_t piece = bytes - done < ops.copyPieceBytes ? bytes - done : ops.copyPieceBytes;
        ops.copy(from + done, to + done, int32_t(piece));
    }
}

// Tiles of 2^b x 2^b values: tile c holds the columns c 2^b .. c 2^b + 2^b - 1 of the 2^b runs of
// 2^(m-b) values. Value (h, c, l) - top b bits, middle m - 2b bits, low b bits - belongs at
// (rev l, rev c, rev h): tile c moves to tile rev(c), whose first column the table holds, and is
// reversed within as a vector of 2^(2b) values.
struct Tiles {
    const LargeLevel& ops;
    int32_t b;
    int64_t count;       // tiles
    int64_t stride;      // values between runs
    int32_t side;        // 2^b
    const int32_t* swap; // swap-pair table of order 2b, right after the tile list

    Tiles(const LargeLevel& level, int32_t m, int32_t bits, const int32_t* bitRev)
        : ops(level), b(bits), count(int64_t(1) << (m - 2 * bits)), stride(int64_t(1) << (m - bits)), side(1 << bits),
          swap(bitRev + count)
    {}
    // Gathers the tile whose columns start at `col` into buf and reverses it there.
    void load(const double* data, int64_t col, double* buf) const
    {
        ops.tileLoad(data + 2 * col, buf, stride, b, swap);
    }
    void store(double* data, int64_t col, const double* buf) const { ops.tileStore(data + 2 * col, buf, stride, b); }
};

// In place: each tile whose partner lies further on is exchanged with it through two tiles of the
// work buffer (the second 16 * 4^b bytes in); a tile that is its own partner is reversed in place.
void tilesInPlace(const LargeLevel& ops, double* data, int32_t m, int32_t b, const int32_t* bitRev, double* work)
{
    const Tiles tiles(ops, m, b, bitRev);
    double* second = work + 2 * int64_t(tiles.side) * tiles.side;
    for (int64_t c = 0; c < tiles.count; ++c) {
        const int64_t own = c << b;
        const int64_t partner = bitRev[c];
        if (own > partner)
            continue;
        tiles.load(data, own, work);
        if (own == partner) {
            tiles.store(data, own, work);
            continue;
        }
        tiles.load(data, partner, second);
        tiles.store(data, partner, work);
        tiles.store(data, own, second);
    }
}

// Out of place: every destination tile is gathered from its partner in the source.
void tilesCopy(const LargeLevel& ops, const double* src, double* dst, int32_t m, int32_t b, const int32_t* bitRev,
               double* work)
{
    const Tiles tiles(ops, m, b, bitRev);
    for (int64_t c = 0; c < tiles.count; ++c) {
        tiles.load(src, bitRev[c], work);
        tiles.store(dst, c << b, work);
    }
}

} // namespace

void dspFftTilesBitRevInPlace(double* data, int32_t m, int32_t b, const int32_t* bitRev, double* work)
{
    tilesInPlace(kLargeSsse3, data, m, b, bitRev, work);
}

void dspFftTilesBitRevCopy(const double* src, double* dst, int32_t m, int32_t b, const int32_t* bitRev, double* work)
{
    tilesCopy(kLargeSsse3, src, dst, m, b, bitRev, work);
}

namespace {

// Bit-reversed order in dst: the whole vector through the plain table below the level's blocked
// order, by tiles from it on; out of place either straight from the source or, from the level's
// copy-first order, after copying the source into dst. The source is never written.
void bitReverse(const LargeLevel& ops, const DspFftRealState* state, const double* src, double* dst, int32_t m,
                double* work)
{
    const DspFftPlanLevel& plan = dspFftPlanLevel(ops.level);
    const int64_t M = int64_t(1) << m;
    if (src != dst && m >= ops.copyFirstOrder) {
        copyInPieces(ops, src, dst, 16 * M);
        src = dst;
    }
    if (m < plan.blockBitRevOrder) {
        if (src == dst)
            dspBitRevInPlace(dst, M, state->bitRev);
        else
            dspBitRevCopy(src, dst, M, state->bitRev);
        return;
    }
    if (src == dst)
        tilesInPlace(ops, dst, m, plan.blockBits, state->bitRev, work);
    else
        tilesCopy(ops, src, dst, m, plan.blockBits, state->bitRev, work);
}

// Rows and outer passes of one recursion level of order m over `data` (already bit-reversed).
// The outermost level (depth 0) scatters back to interleaved layout, deeper ones keep pair-planar.
template <bool Inv>
void largeLevel(const LargeLevel& ops, const DspFftRealState* state, double* data, int32_t m, int32_t depth,
                double* work)
{
    // The plans have at most two recursion depths (order 27 splits into 8 + 19, and 19 once more);
    // the state holds tables for three.
    QOR_ASSERT(depth < kMaxDepth, "large-order recursion deeper than its table");
    if (depth >= kMaxDepth)
        return;
    const int32_t S = dspFftSplitOrder(ops.level, m);
    const int32_t B = dspFftBlockOrder(ops.level, m);
    const int32_t L = m - S;
    const int64_t g = int64_t(1) << L;
    const int64_t rows = int64_t(1) << S;
    const bool scale = Inv ? state->scaleInverse != 0 : state->scaleForward != 0;
    const auto leaf = Inv ? ops.leafInv : ops.leafFwd;

    for (int64_t r = 0; r < rows; ++r) {
        double* row = data + 2 * r * g;
        if (L > dspFftPlanLevel(ops.level).leafLimit) {
            largeLevel<Inv>(ops, state, row, L, depth + 1, work);
            continue;
        }
        leaf(row, uint64_t(g), state->twiddles, work, 0);
        if (scale)
            ops.scale(state->factor, row, int32_t(2 * g));
    }

    const int32_t columns = 1 << (B - S);
    const double* tw = state->levelTwiddles[depth];
    const int32_t scatterMode = depth == 0 ? 1 : 0;
    // The first pass reads the rows itself where the level has that form (it always leaves more
    // than one group: every plan splits off at least four radix-2 stages), and at depth 0 the last
    // one writes the interleaved rows.
    const RowsPass firstFromRows = S < 4              ? nullptr
                                   : S == 4 || S == 6 ? (Inv ? ops.invPass4FromRows : ops.pass4FromRows)
                                                      : (Inv ? ops.invPass8FromRows : ops.pass8FromRows);
    const auto lastToRows = depth != 0 || S < 4 ? nullptr : Inv ? ops.invLastPass4Rows : ops.lastPass4Rows;
    for (int64_t c0 = 0; c0 < g; c0 += columns) {
        double* const at = data + 2 * c0;
        if (firstFromRows == nullptr)
            ops.gather(at, work, g, rows, columns);
        int32_t t = columns;
        int32_t groups = int32_t(rows);
        int32_t left = S;
        bool stored = false;
        while (left > 0) {
            const bool first = left == S && firstFromRows != nullptr;
            if (left == 2 || left == 4 || left == 6) {
                groups /= 4;
                if (groups == 1 && left == 2 && lastToRows != nullptr) {
                    lastToRows(work, t, tw, at, g, columns);
                    tw += 2 * size_t(t);
                    stored = true;
                    break;
                }
                if (first)
                    firstFromRows(at, g, work, t, groups, tw);
                else if constexpr (Inv)
                    ops.invPass4(work, work, t, groups, tw);
                else
                    ops.pass4(work, work, t, groups, tw);
                tw += groups == 1 ? 2 * size_t(t) : 6 * size_t(t);
                t *= 4;
                left -= 2;
            } else {
                groups /= 8;
                if (first)
                    firstFromRows(at, g, work, t, groups, tw);
                else if constexpr (Inv)
                    ops.invPass8(work, work, t, groups, tw);
                else
                    ops.pass8(work, work, t, groups, tw);
                tw += 14 * size_t(t);
                t *= 8;
                left -= 3;
            }
        }
        if (!stored)
            ops.scatter(at, work, g, rows, columns, scatterMode);
    }
}

template <bool Inv>
void large(const LargeLevel& ops, const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    bitReverse(ops, state, src, dst, m, work);
    largeLevel<Inv>(ops, state, dst, m, 0, work);
}

} // namespace

void dspFftLargeSse2(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<false>(kLargeSse2, state, src, dst, m, work);
}

void dspFftLargeStepSse2(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work)
{
    largeLevel<false>(kLargeSse2, state, data, m, depth, work);
}

void dspFftLargeInvSse2(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<true>(kLargeSse2, state, src, dst, m, work);
}

void dspFftLargeInvStepSse2(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work)
{
    largeLevel<true>(kLargeSse2, state, data, m, depth, work);
}

void dspFftLargeSsse3(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<false>(kLargeSsse3, state, src, dst, m, work);
}

void dspFftLargeInvSsse3(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<true>(kLargeSsse3, state, src, dst, m, work);
}

void dspFftLargeSse41(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<false>(kLargeSse41, state, src, dst, m, work);
}

void dspFftLargeInvSse41(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<true>(kLargeSse41, state, src, dst, m, work);
}

void dspFftLargeAvx(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<false>(kLargeAvx, state, src, dst, m, work);
}

void dspFftLargeInvAvx(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    large<true>(kLargeAvx, state, src, dst, m, work);
}

void dspFftLargeInvPassSse2(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    invPass8<2>(data, span, groups, tw);
}

void dspFftLargeInvPass2Sse2(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    if (groups >= 1)
        invPass4<2>(data, span, groups, tw);
}

// Levels 2 and 4 keep their own copies of the same computation.
void dspFftLargeInvPassSsse3(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    invPass8<2>(data, span, groups, tw);
}

void dspFftLargeInvPass2Ssse3(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    if (groups >= 1)
        invPass4<2>(data, span, groups, tw);
}

void dspFftLargeInvPassSse41(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    invPass8<2>(data, span, groups, tw);
}

void dspFftLargeInvPass2Sse41(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    if (groups >= 1)
        invPass4<2>(data, span, groups, tw);
}

void dspFftLargeInvPassAvx(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    invPass8<4>(data, span, groups, tw);
}

void dspFftLargeInvPass2Avx(double* data, void*, int32_t span, int32_t groups, const double* tw)
{
    if (groups >= 1)
        invPass4<4>(data, span, groups, tw);
}

} // namespace qor
