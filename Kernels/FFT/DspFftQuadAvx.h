// Vocabulary of the level-5 (AVX) complex FFT passes: the quad layout and its butterflies
// (the DspFft*Avx sources only).
//
// A quad holds four complex values of neighbouring positions as two 256-bit registers, the four
// real parts and the four imaginary parts: 64 bytes {re p .. re p+3, im p .. im p+3} in memory.
// Twiddle blocks hold, per multiplier, four cosines and then four negated sines (64 bytes).
// Every inverse operation is the conjugate twin of its forward one: the same operations with the
// twiddles conjugated and +i for -i, so the inverse of x is bit for bit the conjugate of the
// forward transform of conj(x). Multiply and add stay separate (the build forbids contraction).
#pragma once

#include "Kernels/DspTarget.h"

#include <immintrin.h>

#include <cstdint>

namespace qor::fftavx {

using V = __m256d;

struct Q {
    V re;
    V im;
};

#define QOR_AVX_INLINE QOR_TARGET_AVX inline __attribute__((always_inline))

inline constexpr double kSqrtHalf = 0.7071067811865476;

QOR_AVX_INLINE Q operator+(Q a, Q b)
{
    return {_mm256_add_pd(a.re, b.re), _mm256_add_pd(a.im, b.im)};
}
QOR_AVX_INLINE Q operator-(Q a, Q b)
{
    return {_mm256_sub_pd(a.re, b.re), _mm256_sub_pd(a.im, b.im)};
}
QOR_AVX_INLINE V negate(V x)
{
    return _mm256_xor_pd(x, _mm256_set1_pd(-0.0));
}

// x * -i (forward) or x * +i (inverse).
template <bool Inv>
QOR_AVX_INLINE Q rot(Q x)
{
    if constexpr (Inv)
        return {negate(x.im), x.re};
    else
        return {x.im, negate(x.re)};
}

// x * (mr + i mi), each product rounded by itself.
QOR_AVX_INLINE Q mul(Q x, V mr, V mi)
{
    return {_mm256_sub_pd(_mm256_mul_pd(x.re, mr), _mm256_mul_pd(x.im, mi)),
            _mm256_add_pd(_mm256_mul_pd(x.re, mi), _mm256_mul_pd(x.im, mr))};
}

// x * w (forward) or x * conj(w) (inverse), w = c + i s given as cosines and negated sines.
template <bool Inv>
QOR_AVX_INLINE Q twiddle(Q x, V c, V s)
{
    if constexpr (Inv)
        return {_mm256_add_pd(_mm256_mul_pd(x.re, c), _mm256_mul_pd(x.im, s)),
                _mm256_sub_pd(_mm256_mul_pd(x.im, c), _mm256_mul_pd(x.re, s))};
    else
        return {_mm256_sub_pd(_mm256_mul_pd(x.re, c), _mm256_mul_pd(x.im, s)),
                _mm256_add_pd(_mm256_mul_pd(x.re, s), _mm256_mul_pd(x.im, c))};
}
template <bool Inv>
QOR_AVX_INLINE Q twiddle(Q x, const double* t)
{
    return twiddle<Inv>(x, _mm256_load_pd(t), _mm256_load_pd(t + 4));
}

// x * exp(-+i pi/4) and x * exp(-+3i pi/4): sums and differences of the parts times sqrt(1/2).
template <bool Inv>
QOR_AVX_INLINE Q rot45(Q x, V h)
{
    if constexpr (Inv)
        return {_mm256_mul_pd(_mm256_sub_pd(x.re, x.im), h), _mm256_mul_pd(_mm256_add_pd(x.im, x.re), h)};
    else
        return {_mm256_mul_pd(_mm256_add_pd(x.re, x.im), h), _mm256_mul_pd(_mm256_sub_pd(x.im, x.re), h)};
}
template <bool Inv>
QOR_AVX_INLINE Q rot135(Q x, V h)
{
    if constexpr (Inv)
        return {_mm256_mul_pd(negate(_mm256_add_pd(x.re, x.im)), h), _mm256_mul_pd(_mm256_sub_pd(x.re, x.im), h)};
    else
        return {_mm256_mul_pd(_mm256_sub_pd(x.im, x.re), h), _mm256_mul_pd(negate(_mm256_add_pd(x.re, x.im)), h)};
}

// 4-point DFT of y[0..3] (partial transforms in natural order) in place.
template <bool Inv>
QOR_AVX_INLINE void dft4(Q& a0, Q& a1, Q& a2, Q& a3)
{
    const Q t0 = a0 + a2;
    const Q t1 = a0 - a2;
    const Q t2 = a1 + a3;
    const Q t3 = rot<Inv>(a1 - a3);
    a0 = t0 + t2;
    a2 = t0 - t2;
    a1 = t1 + t3;
    a3 = t1 - t3;
}

// 8-point DFT of y[0..7] in place: 4-point DFTs of the even and the odd partial transforms, the
// odd ones rotated by exp(-+i pi s/4) with h = sqrt(1/2) as the caller's family holds it.
template <bool Inv>
QOR_AVX_INLINE void dft8(Q* y, V h)
{
    Q e0 = y[0], e1 = y[2], e2 = y[4], e3 = y[6];
    Q o0 = y[1], o1 = y[3], o2 = y[5], o3 = y[7];
    dft4<Inv>(e0, e1, e2, e3);
    dft4<Inv>(o0, o1, o2, o3);
    o1 = rot45<Inv>(o1, h);
    o2 = rot<Inv>(o2);
    o3 = rot135<Inv>(o3, h);
    y[0] = e0 + o0;
    y[4] = e0 - o0;
    y[1] = e1 + o1;
    y[5] = e1 - o1;
    y[2] = e2 + o2;
    y[6] = e2 - o2;
    y[3] = e3 + o3;
    y[7] = e3 - o3;
}

template <int R, bool Inv>
QOR_AVX_INLINE void dft(Q* y, V h)
{
    if constexpr (R == 4)
        dft4<Inv>(y[0], y[1], y[2], y[3]);
    else
        dft8<Inv>(y, h);
}
template <int R, bool Inv>
QOR_AVX_INLINE void dft(Q* y)
{
    dft<R, Inv>(y, _mm256_set1_pd(kSqrtHalf));
}

// The partial transform that butterfly position t holds (bit reversal of t over log2 R bits).
template <int R>
constexpr int partialAt(int t)
{
    return R == 4 ? (t == 1 ? 2 : t == 2 ? 1 : t) : ((t & 1) << 2) | (t & 2) | ((t >> 2) & 1);
}

QOR_AVX_INLINE Q loadQ(const double* p)
{
    return {_mm256_load_pd(p), _mm256_load_pd(p + 4)};
}
QOR_AVX_INLINE Q loadQu(const double* p)
{
    return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)};
}
QOR_AVX_INLINE void storeQ(double* p, Q x)
{
    _mm256_store_pd(p, x.re);
    _mm256_store_pd(p + 4, x.im);
}
QOR_AVX_INLINE void storeQu(double* p, Q x)
{
    _mm256_storeu_pd(p, x.re);
    _mm256_storeu_pd(p + 4, x.im);
}

// Four interleaved complex values a, b, c, d (16-byte accesses, any alignment) as one quad.
QOR_AVX_INLINE Q gather(const double* a, const double* b, const double* c, const double* d)
{
    const V ac = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a)), _mm_loadu_pd(c), 1);
    const V bd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b)), _mm_loadu_pd(d), 1);
    return {_mm256_unpacklo_pd(ac, bd), _mm256_unpackhi_pd(ac, bd)};
}
// A quad as four consecutive interleaved complex values at p (16-byte stores).
QOR_AVX_INLINE void storeInterleaved(double* p, Q x)
{
    const V ac = _mm256_unpacklo_pd(x.re, x.im);
    const V bd = _mm256_unpackhi_pd(x.re, x.im);
    _mm_storeu_pd(p, _mm256_castpd256_pd128(ac));
    _mm_storeu_pd(p + 2, _mm256_castpd256_pd128(bd));
    _mm_storeu_pd(p + 4, _mm256_extractf128_pd(ac, 1));
    _mm_storeu_pd(p + 6, _mm256_extractf128_pd(bd, 1));
}

// Transposes four vectors as a 4 x 4 matrix of doubles.
QOR_AVX_INLINE void transpose(V& r0, V& r1, V& r2, V& r3)
{
    const V t0 = _mm256_unpacklo_pd(r0, r1);
    const V t1 = _mm256_unpackhi_pd(r0, r1);
    const V t2 = _mm256_unpacklo_pd(r2, r3);
    const V t3 = _mm256_unpackhi_pd(r2, r3);
    r0 = _mm256_permute2f128_pd(t0, t2, 0x20);
    r1 = _mm256_permute2f128_pd(t1, t3, 0x20);
    r2 = _mm256_permute2f128_pd(t0, t2, 0x31);
    r3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}
// Quads y[0..3] over four lanes become the quads of the lanes: y[L] then holds the values of lane
// L at y[0..3] as its four positions.
QOR_AVX_INLINE void transpose(Q* y)
{
    transpose(y[0].re, y[1].re, y[2].re, y[3].re);
    transpose(y[0].im, y[1].im, y[2].im, y[3].im);
}

inline bool aligned32(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 31u) == 0;
}

// Where a pass puts its quads: position p of the output (8-byte aligned arrays).
struct StoreQuads { // quad layout at out
    double* out;
    QOR_AVX_INLINE void operator()(int64_t p, Q x) const { storeQu(out + 2 * p, x); }
};
struct StoreInterleaved { // interleaved complex values at out
    double* out;
    QOR_AVX_INLINE void operator()(int64_t p, Q x) const { storeInterleaved(out + 2 * p, x); }
};
struct StoreSplit { // real parts at re, imaginary parts at im
    double* re;
    double* im;
    QOR_AVX_INLINE void operator()(int64_t p, Q x) const
    {
        _mm256_storeu_pd(re + p, x.re);
        _mm256_storeu_pd(im + p, x.im);
    }
};

// One pass of radix R and span d over count values of quad-layout data: in every group of R d
// values, for the positions p = 0, 4, .. below d, the inputs at p + t d (holding the partial
// transforms partialAt(t)) times the twiddles of block p/4, then the R-point DFT (sqrt(1/2) =
// half), output q going to store(g + p + q d). The block of p holds the multipliers 1 .. R-1;
// every group reads the section from its start. All inputs of a step are read before its stores,
// so the store may target `in`. `in` and the table 32-byte aligned.
template <int R, bool Inv, class Store>
QOR_TARGET_AVX void passTo(const double* in, int64_t count, int64_t d, const double* tw, double half, Store store)
{
    const V h = _mm256_set1_pd(half);
    for (int64_t g = 0; g < count; g += R * d) {
        const double* blk = tw;
        for (int64_t p = 0; p < d; p += 4, blk += 8 * (R - 1)) {
            const double* at = in + 2 * (g + p);
            if constexpr (R == 8) {
                // The odd partial transforms first (positions 4 .. 7), then the even ones, so that
                // only one half's values and the other half's 4-point results are live at once.
                Q o0 = twiddle<Inv>(loadQ(at + 8 * d), blk);
                Q o1 = twiddle<Inv>(loadQ(at + 12 * d), blk + 16);
                Q o2 = twiddle<Inv>(loadQ(at + 10 * d), blk + 32);
                Q o3 = twiddle<Inv>(loadQ(at + 14 * d), blk + 48);
                dft4<Inv>(o0, o1, o2, o3);
                o1 = rot45<Inv>(o1, h);
                o2 = rot<Inv>(o2);
                o3 = rot135<Inv>(o3, h);
                Q e0 = loadQ(at);
                Q e1 = twiddle<Inv>(loadQ(at + 4 * d), blk + 8);
                Q e2 = twiddle<Inv>(loadQ(at + 2 * d), blk + 24);
                Q e3 = twiddle<Inv>(loadQ(at + 6 * d), blk + 40);
                dft4<Inv>(e0, e1, e2, e3);
                store(g + p, e0 + o0);
                store(g + p + 4 * d, e0 - o0);
                store(g + p + d, e1 + o1);
                store(g + p + 5 * d, e1 - o1);
                store(g + p + 2 * d, e2 + o2);
                store(g + p + 6 * d, e2 - o2);
                store(g + p + 3 * d, e3 + o3);
                store(g + p + 7 * d, e3 - o3);
            } else {
                Q y[R];
                y[0] = loadQ(at);
                for (int t = 1; t < R; ++t) {
                    const int j = partialAt<R>(t);
                    y[j] = twiddle<Inv>(loadQ(at + 2 * t * d), blk + 8 * (j - 1));
                }
                dft<R, Inv>(y, h);
                for (int s = 0; s < R; ++s)
                    store(g + p + s * d, y[s]);
            }
        }
    }
}

// passTo with this level's sqrt(1/2), from `in` into `out` (in place when equal; out 8-byte
// aligned), as quads or, when Interleaved, as interleaved complex values.
template <int R, bool Inv, bool Interleaved = false>
QOR_TARGET_AVX void pass(const double* in, double* out, int64_t count, int64_t d, const double* tw)
{
    if constexpr (Interleaved)
        passTo<R, Inv>(in, count, d, tw, kSqrtHalf, StoreInterleaved{out});
    else
        passTo<R, Inv>(in, count, d, tw, kSqrtHalf, StoreQuads{out});
}

} // namespace qor::fftavx
