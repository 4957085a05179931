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

namespace qor {

using fft::C2;

namespace {

// Orders up to this run as one leaf FFT; longer rows recurse.
constexpr int32_t kLeafLimit = 14;
// From this complex order on the bit reversal runs in 64 x 64 blocks.
constexpr int32_t kBlockBitRevOrder = 19;
constexpr int32_t kBlockBits = 6;
// Level twiddle tables the state holds, one per recursion depth.
constexpr int32_t kMaxDepth = 3;
// The second block of a pair sits 64 KiB into the work buffer.
constexpr size_t kSecondBlockDoubles = 65536 / sizeof(double);
// Out-of-place copies of the large orders go in pieces of 8 MiB.
constexpr int64_t kCopyPieceBytes = 0x800000;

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

template <int Lanes>
void invPass8(double* data, int32_t span, int32_t groups, const double* tw)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    const size_t leg = 2 * size_t(span);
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

template <int Lanes>
void invPass4(double* data, int32_t span, int32_t groups, const double* tw)
{
    const size_t leg = 2 * size_t(span);
    if (groups == 1) {
        // Compact table: T1, T2 for the first half of the positions; the second half uses
        // i conj(T2) and conj(T1) exp(i pi/4), formed from the stored values.
        const __m128d h = _mm_set1_pd(kSqrtHalf);
        const int64_t half = span / 2;
        for (int64_t k = 0; k < span; k += 2) {
            const bool first = k < half;
            const int64_t kk = first ? k : k - half;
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
            const size_t off = posOffset<Lanes>(k);
            const C2 a0 = load<Lanes>(data + off);
            const C2 a1 = load<Lanes>(data + leg + off);
            const C2 a2 = load<Lanes>(data + 2 * leg + off);
            const C2 a3 = load<Lanes>(data + 3 * leg + off);
            const C2 y1 = mul(a1, m2r, m2i);
            const C2 v3 = mul(a3, m2r, m2i);
            const C2 u = mul(a2 + v3, m1r, m1i);
            const C2 v = mul(a2 - v3, m1r, m1i);
            const C2 s = a0 + y1;
            const C2 d = a0 - y1;
            const C2 iv = fft::mulPlusI(v);
            store<Lanes>(data + off, s + u);
            store<Lanes>(data + 2 * leg + off, s - u);
            store<Lanes>(data + leg + off, d + iv);
            store<Lanes>(data + 3 * leg + off, d - iv);
        }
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

// Gathers the 64 x 64 block whose columns start at value `col` (rows `stride` values apart) into
// `buf` and reverses its 4096 values in place (12-bit reversal).
void gatherReversedBlock(const double* data, int64_t col, int64_t stride, double* buf, const int32_t* swapTable)
{
    dspGatherRows(data + 2 * col, buf, stride, 64, 64);
    dspBitRevSwapPairs(buf, 4096, swapTable);
}

// Bit-reversed placement of 2^m values in place, from order 19 on in 64 x 64 blocks: value
// (h, c, l) - top 6 bits, middle m - 12 bits, low 6 bits - moves to (rev l, rev c, rev h), so
// block c and block rev(c) exchange their contents, each reversed as a 4096-vector.
void blockedBitReverse(double* data, int32_t m, const int32_t* bitRev, double* work)
{
    const int64_t blocks = int64_t(1) << (m - 2 * kBlockBits);
    const int64_t stride = int64_t(1) << (m - kBlockBits);
    const int32_t* swapTable = bitRev + blocks;
    double* second = work + kSecondBlockDoubles;
    for (int64_t c = 0; c < blocks; ++c) {
        const int64_t own = c << kBlockBits;
        const int64_t partner = bitRev[c];
        if (own > partner)
            continue;
        gatherReversedBlock(data, own, stride, work, swapTable);
        if (own == partner) {
            dspScatterRows(data + 2 * own, work, stride, 64, 64, 0);
            continue;
        }
        gatherReversedBlock(data, partner, stride, second, swapTable);
        dspScatterRows(data + 2 * partner, work, stride, 64, 64, 0);
        dspScatterRows(data + 2 * own, second, stride, 64, 64, 0);
    }
}

template <bool Inv>
void radix8Pass(double* block, int32_t t, int32_t groups, const double* tw)
{
    if constexpr (Inv)
        dspFftLargeInvPassSse2(block, block, t, groups, tw);
    else
        dspFftRadix8Pass(block, block, t, groups, tw);
}

template <bool Inv>
void radix4Pass(double* block, int32_t t, int32_t groups, const double* tw)
{
    if constexpr (Inv)
        dspFftLargeInvPass2Sse2(block, block, t, groups, tw);
    else
        dspFftRadix4Pass(block, block, t, groups, tw);
}

// Rows and outer passes of one recursion level of order m over `data` (already bit-reversed).
// The outermost level (depth 0) scatters back to interleaved layout, deeper ones keep pair-planar.
template <bool Inv>
void largeLevel(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work)
{
    // The plan of these levels has at most two recursion depths (order 27 splits into 8 + 19, and
    // 19 into 6 + 13); the state holds tables for three.
    QOR_ASSERT(depth < kMaxDepth, "large-order recursion deeper than its table");
    if (depth >= kMaxDepth)
        return;
    const int32_t S = dspFftSplitOrder(kDspLevelSse2, m);
    const int32_t B = dspFftBlockOrder(kDspLevelSse2, m);
    const int32_t L = m - S;
    const int64_t g = int64_t(1) << L;
    const int64_t rows = int64_t(1) << S;
    const bool scale = Inv ? state->scaleInverse != 0 : state->scaleForward != 0;

    for (int64_t r = 0; r < rows; ++r) {
        double* row = data + 2 * r * g;
        if (L > kLeafLimit) {
            largeLevel<Inv>(state, row, L, depth + 1, work);
            continue;
        }
        if constexpr (Inv)
            dspFftLeafInvSse2(row, uint64_t(g), state->twiddles, work, 0);
        else
            dspFftLeafFwdSse2(row, uint64_t(g), state->twiddles, work, 0);
        if (scale)
            dspScaleInPlace(state->factor, row, int32_t(2 * g));
    }

    const int32_t columns = 1 << (B - S);
    const double* tw = state->levelTwiddles[depth];
    const int32_t scatterMode = depth == 0 ? 1 : 0;
    for (int64_t c0 = 0; c0 < g; c0 += columns) {
        dspGatherRows(data + 2 * c0, work, g, rows, columns);
        int32_t t = columns;
        int32_t groups = int32_t(rows);
        int32_t left = S;
        while (left > 0) {
            if (left == 2 || left == 4 || left == 6) {
                groups /= 4;
                radix4Pass<Inv>(work, t, groups, tw);
                tw += groups == 1 ? 2 * size_t(t) : 6 * size_t(t);
                t *= 4;
                left -= 2;
            } else {
                groups /= 8;
                radix8Pass<Inv>(work, t, groups, tw);
                tw += 14 * size_t(t);
                t *= 8;
                left -= 3;
            }
        }
        dspScatterRows(data + 2 * c0, work, g, rows, columns, scatterMode);
    }
}

} // namespace

void dspFftLargeSse2(const DspFftRealState* state, const double* src, double* dst, int32_t m, double* work)
{
    const int64_t M = int64_t(1) << m;
    if (m < kBlockBitRevOrder) {
        if (src == dst) {
            dspBitRevInPlace(dst, M, state->bitRev);
        } else if (m < 17) {
            dspBitRevCopy(src, dst, M, state->bitRev);
        } else {
            dspCopyBytes(src, dst, int32_t(16 * M));
            dspBitRevInPlace(dst, M, state->bitRev);
        }
    } else {
        if (src != dst) {
            const auto* from = reinterpret_cast<const uint8_t*>(src);
            auto* to = reinterpret_cast<uint8_t*>(dst);
            for (int64_t done = 0; done < 16 * M; done += kCopyPieceBytes)
                dspCopyBytes(from + done, to + done, int32_t(kCopyPieceBytes));
        }
        blockedBitReverse(dst, m, state->bitRev, work);
    }
    largeLevel<false>(state, dst, m, 0, work);
}

void dspFftLargeStepSse2(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work)
{
    largeLevel<false>(state, data, m, depth, work);
}

void dspFftLargeInvSse2(const DspFftRealState* state, double* data, int32_t m, double* work)
{
    const int64_t M = int64_t(1) << m;
    if (m < kBlockBitRevOrder)
        dspBitRevInPlace(data, M, state->bitRev);
    else
        blockedBitReverse(data, m, state->bitRev, work);
    largeLevel<true>(state, data, m, 0, work);
}

void dspFftLargeInvStepSse2(const DspFftRealState* state, double* data, int32_t m, int32_t depth, double* work)
{
    largeLevel<true>(state, data, m, depth, work);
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
