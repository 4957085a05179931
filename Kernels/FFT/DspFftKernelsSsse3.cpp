// The forward kernels of processor levels 2 and 4 (one set of functions in both levels' tables)
// and the kernel tables of the two levels.
//
// Real kernels of 8, 16 and 32 points work on single doubles: the sums s_n and differences d_n of
// the two halves, the even bins as the real transform of s one order lower (down to the 4-point
// formulas), the odd bins from u_n = (d_n - i d_(n+N/4)) w^n, w = e^(-2 pi i/N), through the
// complex DFT U of the N/4 values u: X(4k+1) = U(k), X(4k+3) = conj U(N/4-1-k). The scaled ones
// multiply s and d by the factor.
//
// Complex kernels of 8, 16 and 32 values keep one complex value per register. Their 8-point
// blocks rotate the pair (b1, b3) with real coefficients (each part times sqrt(1/2) first); 16
// values split into halves whose odd outputs rotate the pairs (b_n, b_(n+4)) by n pi/8; 32 values
// run a radix-4 first stage (odd multiples of pi/4 as sqrt(1/2) times each part, then the sums)
// and four 8-point blocks. The scaled ones multiply every output by the factor before the store.
#include "Kernels/FFT/DspFftKernels.h"

#include "Kernels/DspTarget.h"
#include "Kernels/FFT/DspFftKernelsPrivate.h"

#include <pmmintrin.h>

#include <utility>

namespace qor {

using fftkernels::aligned16;
using fftkernels::cos32;
using fftkernels::Cx;
using fftkernels::kSqrtHalf;
using fftkernels::loadComplex;
using fftkernels::sin32;
using fftkernels::storeComplex;

namespace {

// --- real kernels ------------------------------------------------------------------------------

inline Cx add(Cx a, Cx b)
{
    return {a.re + b.re, a.im + b.im};
}
inline Cx sub(Cx a, Cx b)
{
    return {a.re - b.re, a.im - b.im};
}
// z * -i and z * i: the parts exchanged, one sign changed.
inline Cx mulMinusI(Cx z)
{
    return {z.im, -z.re};
}
inline Cx mulPlusI(Cx z)
{
    return {-z.im, z.re};
}

// The DFT of Q = 2, 4 or 8 complex values u into U (forward).
template <int Q>
inline void smallDft(const Cx* u, Cx* U)
{
    if constexpr (Q == 2) {
        U[0] = add(u[0], u[1]);
        U[1] = sub(u[0], u[1]);
    } else if constexpr (Q == 4) {
        const Cx a = add(u[0], u[2]);
        const Cx b = sub(u[0], u[2]);
        const Cx c = add(u[1], u[3]);
        const Cx d = sub(u[1], u[3]);
        U[0] = add(a, c);
        U[1] = add(b, mulMinusI(d));
        U[2] = sub(a, c);
        U[3] = add(b, mulPlusI(d));
    } else {
        // The quarter scheme: even outputs by the 4-point butterfly of a; odd outputs from
        // g = sqrt(1/2) (b1 - i b3) and g' = sqrt(1/2) (b1 + i b3), the factors 1 -+ i by additions.
        Cx a[4], b[4];
        for (int n = 0; n < 4; ++n) {
            a[n] = add(u[n], u[n + 4]);
            b[n] = sub(u[n], u[n + 4]);
        }
        Cx even[4];
        smallDft<4>(a, even);
        for (int k = 0; k < 4; ++k)
            U[2 * k] = even[k];
        const Cx t = add(b[1], mulMinusI(b[3]));
        const Cx tc = add(b[1], mulPlusI(b[3]));
        const Cx g = {kSqrtHalf * t.re, kSqrtHalf * t.im};
        const Cx gc = {kSqrtHalf * tc.re, kSqrtHalf * tc.im};
        const Cx oneMinusI = {g.re + g.im, g.im - g.re};    // (1 - i) g
        const Cx onePlusI = {gc.re - gc.im, gc.re + gc.im}; // (1 + i) g'
        const Cx lo = add(b[0], mulMinusI(b[2]));
        const Cx hi = add(b[0], mulPlusI(b[2]));
        U[1] = add(lo, oneMinusI);
        U[5] = sub(lo, oneMinusI);
        U[3] = sub(hi, onePlusI);
        U[7] = add(hi, onePlusI);
    }
}

// Packed spectrum of the N reals x into out (N = 4 .. 32); Scaled multiplies the first-stage
// sums and differences by f.
template <int N, bool Scaled>
void realFwd(const double* x, double* out, double f)
{
    constexpr int H = N / 2;
    double s[H], d[H];
    for (int n = 0; n < H; ++n) {
        s[n] = x[n] + x[n + H];
        d[n] = x[n] - x[n + H];
        if constexpr (Scaled) {
            s[n] *= f;
            d[n] *= f;
        }
    }
    if constexpr (N == 4) {
        out[0] = s[0] + s[1];
        out[1] = s[0] - s[1];
        out[2] = d[0];
        out[3] = -d[1];
        return;
    } else {
        constexpr int Q = N / 4;
        double even[H];
        realFwd<H, false>(s, even, 1.0);
        out[0] = even[0];
        out[1] = even[1];
        for (int k = 1; k < Q; ++k) {
            out[4 * k] = even[2 * k];
            out[4 * k + 1] = even[2 * k + 1];
        }
        Cx u[Q];
        u[0] = {d[0], -d[Q]};
        for (int n = 1; n < Q; ++n) {
            const double dn = d[n];
            const double dq = d[n + Q];
            if (2 * n == Q) {
                // Angle pi/4: the two sums first, then two products.
                u[n] = {kSqrtHalf * (dn - dq), -(kSqrtHalf * (dn + dq))};
            } else {
                const double c = cos32(n * (32 / N));
                const double sn = sin32(n * (32 / N));
                u[n] = {c * dn - sn * dq, -(sn * dn + c * dq)};
            }
        }
        Cx U[Q];
        smallDft<Q>(u, U);
        for (int k = 0; k < Q / 2; ++k) {
            out[2 * (4 * k + 1)] = U[k].re;
            out[2 * (4 * k + 1) + 1] = U[k].im;
            out[2 * (4 * k + 3)] = U[Q - 1 - k].re;
            out[2 * (4 * k + 3) + 1] = -U[Q - 1 - k].im;
        }
    }
}

template <int N, bool Scaled>
void realFwdKernel(const double* src, double* dst, double f)
{
    double x[N], out[N];
    for (int i = 0; i < N; ++i)
        x[i] = src[i];
    realFwd<N, Scaled>(x, out, f);
    for (int i = 0; i < N; ++i)
        dst[i] = out[i];
}

// --- complex kernels ---------------------------------------------------------------------------

using fftkernels::add;
using fftkernels::addI;
using fftkernels::mulMinusI;
using fftkernels::sub;
using fftkernels::subI;

// The 4-point butterfly of y[0], y[s], y[2s], y[3s] into Y[0], Y[t], Y[2t], Y[3t].
inline void dft4(const __m128d* y, int s, __m128d* Y, int t)
{
    const __m128d a = add(y[0], y[2 * s]);
    const __m128d b = sub(y[0], y[2 * s]);
    const __m128d c = add(y[s], y[3 * s]);
    const __m128d d = sub(y[s], y[3 * s]);
    Y[0] = add(a, c);
    Y[t] = subI(b, d);
    Y[2 * t] = sub(a, c);
    Y[3 * t] = addI(b, d);
}

// The pair-rotation scheme: the DFT of y[0 .. 7] into Y[0], Y[t], .. Y[7t].
inline void pairRotation8(const __m128d* y, __m128d* Y, int t)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    __m128d a[4], b[4];
    for (int n = 0; n < 4; ++n) {
        a[n] = add(y[n], y[n + 4]);
        b[n] = sub(y[n], y[n + 4]);
    }
    dft4(a, 1, Y, 2 * t);
    const __m128d r1 = _mm_mul_pd(b[1], h);
    const __m128d r3 = _mm_mul_pd(b[3], h);
    const __m128d g = sub(r1, r3);
    const __m128d hh = add(r1, r3);
    const __m128d bg = add(b[0], g);
    const __m128d dg = sub(b[0], g);
    const __m128d bh = add(b[2], hh);
    const __m128d dh = sub(b[2], hh);
    Y[t] = subI(bg, bh);
    Y[7 * t] = addI(bg, bh);
    Y[5 * t] = subI(dg, dh);
    Y[3 * t] = addI(dg, dh);
}

// 16 values: even outputs by the pair-rotation scheme on a; odd outputs from p_n = g_n - i h_n and
// q_n = g_n + i h_n, (g_n, h_n) the pair (b_n, b_(n+4)) rotated by n pi/8 with real coefficients:
// Y(m) = sum_n W^(nm) (b_n + W^(4m) b_(n+4)), W = e^(-i pi/8), is a sum of p_n (m = 1 mod 4) or q_n
// (m = 3 mod 4) with factors 1, -1, i, -i.
inline void dft16(const __m128d* z, __m128d* Y)
{
    const __m128d c = _mm_set1_pd(cos32(2));
    const __m128d s = _mm_set1_pd(sin32(2));
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    __m128d a[8], b[8];
    for (int n = 0; n < 8; ++n) {
        a[n] = add(z[n], z[n + 8]);
        b[n] = sub(z[n], z[n + 8]);
    }
    pairRotation8(a, Y, 2);
    __m128d g[4], hv[4];
    g[0] = b[0];
    hv[0] = b[4];
    g[1] = sub(_mm_mul_pd(b[1], c), _mm_mul_pd(b[5], s));
    hv[1] = add(_mm_mul_pd(b[1], s), _mm_mul_pd(b[5], c));
    const __m128d r2 = _mm_mul_pd(b[2], h);
    const __m128d r6 = _mm_mul_pd(b[6], h);
    g[2] = sub(r2, r6);
    hv[2] = add(r2, r6);
    g[3] = sub(_mm_mul_pd(b[3], s), _mm_mul_pd(b[7], c));
    hv[3] = add(_mm_mul_pd(b[3], c), _mm_mul_pd(b[7], s));
    __m128d p[4], q[4];
    for (int n = 0; n < 4; ++n) {
        p[n] = subI(g[n], hv[n]);
        q[n] = addI(g[n], hv[n]);
    }
    // Y(1 + 4j) = sum_n (-i)^(nj) p_n: the 4-point DFT of p; Y(3), Y(7), Y(11), Y(15) are the
    // outputs 1, 2, 3, 0 of the 4-point DFT of q.
    dft4(p, 1, Y + 1, 4);
    __m128d Q[4];
    dft4(q, 1, Q, 1);
    Y[15] = Q[0];
    Y[3] = Q[1];
    Y[7] = Q[2];
    Y[11] = Q[3];
}

// t * e^(-2 pi i E / 32): nothing at E = 0, -i at E = 8, the odd multiples of pi/4 as
// sqrt(1/2) times each part followed by the two sums, otherwise the four products
// (c re + s im, c im - s re).
template <int E>
inline __m128d twiddleFwd32(__m128d t)
{
    if constexpr (E == 0) {
        return t;
    } else if constexpr (E == 8) {
        return mulMinusI(t);
    } else if constexpr (E == 4 || E == 12) {
        const __m128d r = _mm_mul_pd(t, _mm_set1_pd(kSqrtHalf));
        const __m128d swapped = _mm_shuffle_pd(r, r, 1);
        const __m128d sum = add(r, swapped); // (re + im, im + re)
        const __m128d dif = sub(swapped, r); // (im - re, re - im)
        if constexpr (E == 4)
            return _mm_unpacklo_pd(sum, dif); // (re + im, im - re)
        else
            return _mm_unpacklo_pd(dif, _mm_xor_pd(sum, _mm_set1_pd(-0.0))); // (im - re, -(re + im))
    } else {
        constexpr double c = cos32(E);
        constexpr double s = sin32(E);
        const __m128d swapped = _mm_shuffle_pd(t, t, 1);
        return add(_mm_mul_pd(t, _mm_set1_pd(c)), _mm_mul_pd(swapped, _mm_set_pd(-s, s)));
    }
}

template <int K>
inline void radix4Step32(const __m128d* z, __m128d R[4][8])
{
    const __m128d a0 = add(z[K], z[K + 16]);
    const __m128d a1 = add(z[K + 8], z[K + 24]);
    const __m128d b0 = sub(z[K], z[K + 16]);
    const __m128d b1 = sub(z[K + 8], z[K + 24]);
    R[0][K] = add(a0, a1);
    R[1][K] = twiddleFwd32<K>(subI(b0, b1));
    R[2][K] = twiddleFwd32<2 * K>(sub(a0, a1));
    R[3][K] = twiddleFwd32<3 * K>(addI(b0, b1));
}

inline void dft32(const __m128d* z, __m128d* Y)
{
    __m128d R[4][8];
    [&]<int... K>(std::integer_sequence<int, K...>)
    {
        (radix4Step32<K>(z, R), ...);
    }
    (std::make_integer_sequence<int, 8>{});
    for (int j = 0; j < 4; ++j)
        pairRotation8(R[j], Y + j, 4);
}

template <int N>
inline void transform(const __m128d* z, __m128d* Y)
{
    if constexpr (N == 8)
        pairRotation8(z, Y, 1);
    else if constexpr (N == 16)
        dft16(z, Y);
    else
        dft32(z, Y);
}

template <int N, bool Aligned, bool Scaled>
inline void complexFwdBody(const double* src, double* dst, __m128d f)
{
    __m128d z[N];
    for (int i = 0; i < N; ++i)
        z[i] = loadComplex<Aligned>(src + 2 * i);
    __m128d Y[N];
    transform<N>(z, Y);
    for (int i = 0; i < N; ++i)
        storeComplex<Aligned>(dst + 2 * i, Scaled ? _mm_mul_pd(Y[i], f) : Y[i]);
}

template <int N, bool Scaled>
void complexFwd(const double* src, double* dst, __m128d f)
{
    if (aligned16(src) && aligned16(dst))
        complexFwdBody<N, true, Scaled>(src, dst, f);
    else
        complexFwdBody<N, false, Scaled>(src, dst, f);
}

} // namespace

void dspFftRealFwdOrder3Ssse3(const double* src, double* dst)
{
    realFwdKernel<8, false>(src, dst, 1.0);
}
void dspFftRealFwdOrder4Ssse3(const double* src, double* dst)
{
    realFwdKernel<16, false>(src, dst, 1.0);
}
void dspFftRealFwdOrder5Ssse3(const double* src, double* dst)
{
    realFwdKernel<32, false>(src, dst, 1.0);
}
void dspFftRealFwdScaledOrder3Ssse3(const double* src, double* dst, double factor)
{
    realFwdKernel<8, true>(src, dst, factor);
}
void dspFftRealFwdScaledOrder4Ssse3(const double* src, double* dst, double factor)
{
    realFwdKernel<16, true>(src, dst, factor);
}
void dspFftRealFwdScaledOrder5Ssse3(const double* src, double* dst, double factor)
{
    realFwdKernel<32, true>(src, dst, factor);
}

void dspFftComplexFwdOrder3Ssse3(const double* src, double* dst)
{
    complexFwd<8, false>(src, dst, _mm_setzero_pd());
}
void dspFftComplexFwdOrder4Ssse3(const double* src, double* dst)
{
    complexFwd<16, false>(src, dst, _mm_setzero_pd());
}
void dspFftComplexFwdOrder5Ssse3(const double* src, double* dst)
{
    complexFwd<32, false>(src, dst, _mm_setzero_pd());
}
// The factor reaches both lanes through the SSE3 load that duplicates one double.
QOR_TARGET_SSE3 void dspFftComplexFwdScaledOrder3Ssse3(const double* src, double* dst, double factor)
{
    complexFwd<8, true>(src, dst, _mm_loaddup_pd(&factor));
}
QOR_TARGET_SSE3 void dspFftComplexFwdScaledOrder4Ssse3(const double* src, double* dst, double factor)
{
    complexFwd<16, true>(src, dst, _mm_loaddup_pd(&factor));
}
QOR_TARGET_SSE3 void dspFftComplexFwdScaledOrder5Ssse3(const double* src, double* dst, double factor)
{
    complexFwd<32, true>(src, dst, _mm_loaddup_pd(&factor));
}

const DspFftKernelTables dspFftKernelsFwdSsse3 = {
    {dspFftReal1Copy, dspFftReal2Fwd, dspFftReal4Fwd, dspFftRealFwdOrder3Ssse3, dspFftRealFwdOrder4Ssse3,
     dspFftRealFwdOrder5Ssse3},
    {dspFftReal1Scaled, dspFftReal2FwdScaled, dspFftReal4FwdScaled, dspFftRealFwdScaledOrder3Ssse3,
     dspFftRealFwdScaledOrder4Ssse3, dspFftRealFwdScaledOrder5Ssse3},
    {dspFftCplx1Copy, dspFftCplx2Fwd, dspFftCplx4FwdSse2, dspFftComplexFwdOrder3Ssse3, dspFftComplexFwdOrder4Ssse3,
     dspFftComplexFwdOrder5Ssse3},
    {dspFftCplx1Scaled, dspFftCplx2FwdScaled, dspFftCplx4FwdScaledSse2, dspFftComplexFwdScaledOrder3Ssse3,
     dspFftComplexFwdScaledOrder4Ssse3, dspFftComplexFwdScaledOrder5Ssse3},
};

} // namespace qor
