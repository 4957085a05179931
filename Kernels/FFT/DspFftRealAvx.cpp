// The element-wise stages of the real FFT at processor level 5 (AVX): the scaling loop and the
// forward split, four bins per 256-bit vector. The arithmetic of each bin is level 2's, so the
// split gives level 2's bits at every size both read the same table form for.
#include "Kernels/FFT/DspFftReal.h"

#include "Kernels/DspTarget.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace qor {

namespace {

using V = __m256d;

// Values per coarse entry of the two-level split table and the doubles of its fine part.
constexpr int64_t kFineCount = 512;
constexpr int64_t kFineDoubles = 2 * kFineCount;
// Below this many complex values the split reads the one-level table.
constexpr int32_t kTwoLevelFrom = 65536;

// Four complex values a, b, c, d (16-byte halves, any alignment) as their real and imaginary parts.
QOR_TARGET_AVX inline void loadQuad(const double* a, const double* b, const double* c, const double* d, V& re, V& im)
{
    const V ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a)), _mm_loadu_pd(c), 1);
    const V bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b)), _mm_loadu_pd(d), 1);
    re = _mm256_unpacklo_pd(ac, bd);
    im = _mm256_unpackhi_pd(ac, bd);
}
QOR_TARGET_AVX inline void storeQuad(double* a, double* b, double* c, double* d, V re, V im)
{
    const V ac = _mm256_unpacklo_pd(re, im);
    const V bd = _mm256_unpackhi_pd(re, im);
    _mm_storeu_pd(a, _mm256_castpd256_pd128(ac));
    _mm_storeu_pd(b, _mm256_castpd256_pd128(bd));
    _mm_storeu_pd(c, _mm256_extractf128_pd(ac, 1));
    _mm_storeu_pd(d, _mm256_extractf128_pd(bd, 1));
}

// `pair` computes the results of bins k .. k+3 and M-k .. M-k-3 from their values; the front is
// stored first into dst, so at k + 3 = M/2 the back result stands. quadStep reads the values from
// the front and the back of interleaved src.
template <class Pair>
QOR_TARGET_AVX inline void pairAndStore(double* dst, int64_t M, int64_t k, const Pair& pair, V are, V aim, V bre, V bim)
{
    V kre, kim, mre, mim;
    pair(are, aim, bre, bim, kre, kim, mre, mim);
    double* g = dst + 2 * k;
    double* c = dst + 2 * (M - k);
    storeQuad(g, g + 2, g + 4, g + 6, kre, kim);
    storeQuad(c, c - 2, c - 4, c - 6, mre, mim);
}
template <class Pair>
QOR_TARGET_AVX inline void quadStep(const double* src, double* dst, int64_t M, int64_t k, const Pair& pair)
{
    const double* f = src + 2 * k;
    const double* b = src + 2 * (M - k);
    V are, aim, bre, bim;
    loadQuad(f, f + 2, f + 4, f + 6, are, aim);
    loadQuad(b, b - 2, b - 4, b - 6, bre, bim);
    pairAndStore(dst, M, k, pair, are, aim, bre, bim);
}

// The bins p + 1 .. p + 4 of quad-layout data (q at the quad of p, 32-byte aligned): lanes 1-3 of
// that quad and lane 0 of the next.
QOR_TARGET_AVX inline void loadQuadsFrom(const double* q, V& re, V& im)
{
    const V r0 = _mm256_load_pd(q);
    const V i0 = _mm256_load_pd(q + 4);
    re = _mm256_shuffle_pd(r0, _mm256_permute2f128_pd(r0, _mm256_load_pd(q + 8), 0x21), 0x5);
    im = _mm256_shuffle_pd(i0, _mm256_permute2f128_pd(i0, _mm256_load_pd(q + 12), 0x21), 0x5);
}
// Four aligned doubles in reverse order.
QOR_TARGET_AVX inline V reversedLanes(const double* p)
{
    const V x = _mm256_load_pd(p);
    return _mm256_permute_pd(_mm256_permute2f128_pd(x, x, 0x1), 0x5);
}

// Two 32-byte table groups {p k, p k+1, q k, q k+1}, {p k+2, p k+3, q k+2, q k+3} as (p k .. k+3)
// and (q k .. k+3).
QOR_TARGET_AVX inline void loadGroups(const double* g, V& p, V& q)
{
    const V g0 = _mm256_loadu_pd(g);
    const V g1 = _mm256_loadu_pd(g + 4);
    p = _mm256_permute2f128_pd(g0, g1, 0x20);
    q = _mm256_permute2f128_pd(g0, g1, 0x31);
}

// Forward split of four pairs with the one-level entries x = cos/2, y = (1 - sin)/2:
// X(k) = conj Z(M-k) + A D, X(M-k) = conj(Z(k) - A D), A = y - i x, D = Z(k) - conj Z(M-k).
struct SplitOneLevel {
    V x, y;
    QOR_TARGET_AVX void operator()(V are, V aim, V bre, V bim, V& kre, V& kim, V& mre, V& mim) const
    {
        const V d = _mm256_sub_pd(are, bre);
        const V s = _mm256_add_pd(aim, bim);
        const V w = _mm256_add_pd(_mm256_mul_pd(x, s), _mm256_mul_pd(y, d));
        const V v = _mm256_sub_pd(_mm256_mul_pd(y, s), _mm256_mul_pd(x, d));
        kre = _mm256_add_pd(bre, w);
        kim = _mm256_sub_pd(v, bim);
        mre = _mm256_sub_pd(are, w);
        mim = _mm256_sub_pd(v, aim);
    }
};

// Forward split of four pairs with the twiddles (c, sn) = (cos, -sin) of the bins, inputs halved:
// X(k) = S + T, X(M-k) = conj(S - T), S = (Z(k) + conj Z(M-k)) / 2, T = -i w^k D / 2.
struct SplitTwoLevel {
    V c, sn;
    QOR_TARGET_AVX void operator()(V are, V aim, V bre, V bim, V& kre, V& kim, V& mre, V& mim) const
    {
        const V half = _mm256_set1_pd(0.5);
        are = _mm256_mul_pd(are, half);
        aim = _mm256_mul_pd(aim, half);
        bre = _mm256_mul_pd(bre, half);
        bim = _mm256_mul_pd(bim, half);
        const V d = _mm256_sub_pd(are, bre);
        const V s = _mm256_add_pd(aim, bim);
        const V w = _mm256_add_pd(_mm256_mul_pd(s, c), _mm256_mul_pd(d, sn));
        const V v = _mm256_sub_pd(_mm256_mul_pd(s, sn), _mm256_mul_pd(d, c));
        const V sumRe = _mm256_add_pd(are, bre);
        const V difIm = _mm256_sub_pd(aim, bim);
        kre = _mm256_add_pd(sumRe, w);
        kim = _mm256_add_pd(v, difIm);
        mre = _mm256_sub_pd(sumRe, w);
        mim = _mm256_sub_pd(v, difIm);
    }
};

// One value times factor, through a copy: the data may be aligned to less than a double.
inline void scaleOne(double* p, double factor)
{
    double x;
    std::memcpy(&x, p, sizeof x);
    x *= factor;
    std::memcpy(p, &x, sizeof x);
}

// Inverse merge of four pairs with the twiddles (c, ns) = (cos, -sin) of the bins: with
// a = Re Z(k) - Re Z(M-k), b = Im Z(k) + Im Z(M-k), P = ns a - c b, Q = c a + ns b, the results
// are (Re sum + P, Q + Im difference) at k and (Re sum - P, Q - Im difference) at M - k.
struct MergeQuad {
    V c, ns;
    QOR_TARGET_AVX void operator()(V are, V aim, V bre, V bim, V& kre, V& kim, V& mre, V& mim) const
    {
        const V a = _mm256_sub_pd(are, bre);
        const V b = _mm256_add_pd(aim, bim);
        const V p = _mm256_add_pd(are, bre);
        const V q = _mm256_sub_pd(aim, bim);
        const V P = _mm256_sub_pd(_mm256_mul_pd(ns, a), _mm256_mul_pd(c, b));
        const V Q = _mm256_add_pd(_mm256_mul_pd(c, a), _mm256_mul_pd(ns, b));
        kre = _mm256_add_pd(p, P);
        kim = _mm256_add_pd(Q, q);
        mre = _mm256_sub_pd(p, P);
        mim = _mm256_sub_pd(Q, q);
    }
};

// The twiddles of the bins 512 t + j .. 512 t + j + 3 of a two-level table: coarse entry t times
// the fine entries j .. j + 3, each stored as (cos, -sin).
QOR_TARGET_AVX inline void composeTwiddles(const double* table, int64_t t, int64_t j, V& c, V& ns)
{
    const double* coarse = table + kFineDoubles + 2 * t;
    const V cc = _mm256_broadcast_sd(coarse);
    const V cs = _mm256_broadcast_sd(coarse + 1);
    V fc, fs;
    loadGroups(table + 2 * (j - 1), fc, fs);
    c = _mm256_sub_pd(_mm256_mul_pd(cc, fc), _mm256_mul_pd(cs, fs));
    ns = _mm256_add_pd(_mm256_mul_pd(cs, fc), _mm256_mul_pd(cc, fs));
}

// Runs `step` (twiddles c, ns and bin k) over the bins 1 .. M/2 of a two-level table.
template <class Step>
QOR_TARGET_AVX inline void walkTwoLevel(const double* table, int64_t M, Step step)
{
    for (int64_t t = 0; kFineCount * 2 * t < M; ++t) {
        for (int64_t j = 1; j <= kFineCount; j += 4) {
            V c, ns;
            composeTwiddles(table, t, j, c, ns);
            step(c, ns, kFineCount * t + j);
        }
    }
}

} // namespace

QOR_TARGET_AVX void dspScaleLoopAvx(double factor, double* data, int32_t count)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    int32_t p = (address & 31u) == 0 ? 0 : int32_t((32 - (address & 31u)) / 8);
    int32_t vectorEnd = 0;
    if ((address & 7u) == 0 && count >= p + 16)
        vectorEnd = count - (count - p) % 16;
    else
        p = count;
    int32_t i = 0;
    for (; i < p; ++i)
        scaleOne(data + i, factor);
    const V f = _mm256_set1_pd(factor);
    for (; i < vectorEnd; i += 16) {
        for (int j = 0; j < 16; j += 4)
            _mm256_store_pd(data + i + j, _mm256_mul_pd(_mm256_load_pd(data + i + j), f));
    }
    for (; i < count; ++i)
        scaleOne(data + i, factor);
}

QOR_TARGET_AVX void dspFftRealSplitFwdAvx(double* data, int32_t M, int32_t, const double* table)
{
    if (M < kTwoLevelFrom) {
        for (int64_t k = 1; k <= M / 2; k += 4) {
            SplitOneLevel pair;
            loadGroups(table + 2 * (k - 1), pair.x, pair.y);
            quadStep(data, data, M, k, pair);
        }
        return;
    }
    // Two-level table: the twiddle of bin k = 512 t + j is coarse entry t times fine entry j.
    walkTwoLevel(table, M, [data, M](V c, V ns, int64_t k) QOR_TARGET_AVX {
        SplitTwoLevel pair;
        pair.c = c;
        pair.sn = ns;
        quadStep(data, data, M, k, pair);
    });
}

QOR_TARGET_AVX void dspFftRealSplitFwdQuadsAvx(const double* quads, double* dst, int32_t M, const double* table)
{
    dst[0] = quads[0] + quads[4];
    dst[1] = quads[0] - quads[4];
    // Step k reads the bins k .. k+3 (k = 1 mod 4) and M-k .. M-k-3 (one quad).
    for (int64_t k = 1; k <= M / 2; k += 4) {
        SplitOneLevel pair;
        loadGroups(table + 2 * (k - 1), pair.x, pair.y);
        V are, aim;
        loadQuadsFrom(quads + 2 * (k - 1), are, aim);
        const double* back = quads + 2 * (M - k - 3);
        pairAndStore(dst, M, k, pair, are, aim, reversedLanes(back), reversedLanes(back + 4));
    }
}

QOR_TARGET_AVX void dspFftRealMergeInvAvx(const double* src, double* dst, int32_t M, const double* table)
{
    if (M < kTwoLevelFrom) {
        for (int64_t k = 1; k <= M / 2; k += 4) {
            MergeQuad pair;
            loadGroups(table + 2 * (k - 1), pair.c, pair.ns);
            quadStep(src, dst, M, k, pair);
        }
        return;
    }
    walkTwoLevel(table, M, [src, dst, M](V c, V ns, int64_t k) QOR_TARGET_AVX {
        MergeQuad pair;
        pair.c = c;
        pair.ns = ns;
        quadStep(src, dst, M, k, pair);
    });
}

} // namespace qor
