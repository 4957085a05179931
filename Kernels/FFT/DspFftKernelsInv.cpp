// The inverse kernels of 8 to 32 real points and of 4 to 32 complex values, held by the inverse
// tables of levels 0 to 4: one function per slot, so every level gives the same bits.
#include "Kernels/FFT/DspFftKernels.h"

#include "Kernels/FFT/DspFftKernelsPrivate.h"

#include <type_traits>
#include <utility>

namespace qor {

using fftkernels::add;
using fftkernels::addI;
using fftkernels::aligned16;
using fftkernels::cos32;
using fftkernels::Cx;
using fftkernels::kSqrt2;
using fftkernels::kSqrtHalf;
using fftkernels::loadComplex;
using fftkernels::mulPlusI;
using fftkernels::sin32;
using fftkernels::storeComplex;
using fftkernels::sub;
using fftkernels::subI;

namespace {

constexpr double kMinusSqrt2 = -kSqrt2;
constexpr double kCosPi8 = cos32(2);
constexpr double kSinPi8 = sin32(2);

// --- real kernels: scalar doubles, every access a single 8-byte one ----------------------------

// z * (c + i s) by the four products re c, im s, re s, im c.
inline Cx rotate(Cx z, double c, double s)
{
    return {z.re * c - z.im * s, z.re * s + z.im * c};
}

// X + conj Y and X - conj Y: the two halves of a first stage.
inline Cx sumConj(Cx x, Cx y)
{
    return {x.re + y.re, x.im - y.im};
}
inline Cx difConj(Cx x, Cx y)
{
    return {x.re - y.re, x.im + y.im};
}
// B - i conj C and B + i conj C (i conj C = (im C, re C)).
inline Cx minusIConj(Cx b, Cx c)
{
    return {b.re - c.im, b.im - c.re};
}
inline Cx plusIConj(Cx b, Cx c)
{
    return {b.re + c.im, b.im + c.re};
}

inline Cx scale(Cx z, double f)
{
    return {z.re * f, z.im * f};
}

// First-stage values of an 8-point real inverse of (dc, nyquist, bins 1 to 3): S = dc + nyquist,
// D = dc - nyquist, a and b the doubled parts of bin 2, A = bin 1 + conj bin 3, B = bin 1 - conj bin 3.
struct Stage8 {
    double S, D, a, b;
    Cx A, B;
};

inline Stage8 stage8(double dc, double nyquist, Cx x1, Cx x2, Cx x3)
{
    return {dc + nyquist, dc - nyquist, x2.re + x2.re, x2.im + x2.im, sumConj(x1, x3), difConj(x1, x3)};
}

inline Stage8 scale(const Stage8& s, double f)
{
    return {s.S * f, s.D * f, s.a * f, s.b * f, scale(s.A, f), scale(s.B, f)};
}

// Samples x[0], x[st], .., x[7 st] from the first-stage values: the even ones by the 4-point
// formulas on (S, a, A), the odd ones on (D, -b, B e^(i pi/4)), whose doubled parts are formed
// directly with sqrt(2) (the same bits as sqrt(1/2) followed by a doubling).
inline void finish8(const Stage8& s, double* x, int st)
{
    const double g1 = kSqrt2 * (s.B.re - s.B.im);
    const double g2 = kMinusSqrt2 * (s.B.re + s.B.im);
    const double se = s.S + s.a;
    const double de = s.S - s.a;
    const double so = s.D - s.b;
    const double dd = s.D + s.b;
    const double e1 = s.A.re + s.A.re;
    const double e2 = s.A.im + s.A.im;
    x[0] = se + e1;
    x[4 * st] = se - e1;
    x[2 * st] = de - e2;
    x[6 * st] = de + e2;
    x[st] = so + g1;
    x[5 * st] = so - g1;
    x[3 * st] = dd + g2;
    x[7 * st] = dd - g2;
}

// The 4-point formulas: samples x[0], x[st], x[2 st], x[3 st] of the spectrum (dc, nyquist, bin).
inline void finish4(double dc, double nyquist, Cx bin, double* x, int st)
{
    const double s = dc + nyquist;
    const double d = dc - nyquist;
    const double re2 = bin.re + bin.re;
    const double im2 = bin.im + bin.im;
    x[0] = s + re2;
    x[st] = d - im2;
    x[2 * st] = s - re2;
    x[3 * st] = d + im2;
}

template <int N>
struct Packed {
    double v[N];
    explicit Packed(const double* src)
    {
        for (int i = 0; i < N; ++i)
            v[i] = src[i];
    }
    double dc() const { return v[0]; }
    double nyquist() const { return v[1]; }
    Cx bin(int k) const { return {v[2 * k], v[2 * k + 1]}; }
};

template <bool Scaled>
void realInv8(const double* src, double* dst, double f)
{
    const Packed<8> X(src);
    Stage8 s = stage8(X.dc(), X.nyquist(), X.bin(1), X.bin(2), X.bin(3));
    if constexpr (Scaled)
        s = scale(s, f);
    finish8(s, dst, 1);
}

// First-stage values of a real inverse of N points: S, D, E = 2 re X(N/4), F = -2 im X(N/4),
// A_k = X(k) + conj X(N/2 - k), B_k = X(k) - conj X(N/2 - k) for k = 1 .. N/4 - 1.
template <int N>
struct Stage {
    double S, D, E, F;
    Cx A[N / 4];
    Cx B[N / 4];

    template <bool Scaled>
    Stage(const Packed<N>& X, double f, std::bool_constant<Scaled>)
    {
        const Cx q = X.bin(N / 4);
        S = X.dc() + X.nyquist();
        D = X.dc() - X.nyquist();
        E = q.re + q.re;
        F = -(q.im + q.im);
        for (int k = 1; k < N / 4; ++k) {
            A[k] = sumConj(X.bin(k), X.bin(N / 2 - k));
            B[k] = difConj(X.bin(k), X.bin(N / 2 - k));
        }
        if constexpr (Scaled) {
            S *= f;
            D *= f;
            E *= f;
            F *= f;
            for (int k = 1; k < N / 4; ++k) {
                A[k] = scale(A[k], f);
                B[k] = scale(B[k], f);
            }
        }
    }
};

template <bool Scaled>
void realInv16(const double* src, double* dst, double f)
{
    const Packed<16> X(src);
    const Stage<16> s(X, f, std::bool_constant<Scaled>{});
    // Even samples: the 8-point inverse of (S, E, A_1 .. A_3).
    finish8(stage8(s.S, s.E, s.A[1], s.A[2], s.A[3]), dst, 2);
    // Odd samples, split step: x[4j + 1] from (D + F, 2 re R, P_1 w), x[4j + 3] from
    // (D - F, -2 im R, Q_1 w^3), w = e^(i pi/8), R = B_2 w^2.
    const Cx p = rotate(minusIConj(s.B[1], s.B[3]), kCosPi8, kSinPi8);
    const Cx q = rotate(plusIConj(s.B[1], s.B[3]), kSinPi8, kCosPi8);
    const double twoReR = kSqrt2 * (s.B[2].re - s.B[2].im);
    const double minusTwoImR = kMinusSqrt2 * (s.B[2].re + s.B[2].im);
    finish4(s.D + s.F, twoReR, p, dst + 1, 4);
    finish4(s.D - s.F, minusTwoImR, q, dst + 3, 4);
}

template <bool Scaled>
void realInv32(const double* src, double* dst, double f)
{
    const Packed<32> X(src);
    const Stage<32> s(X, f, std::bool_constant<Scaled>{});
    // Even samples: the 16-point inverse of (S, E, A_1 .. A_7) by a plain step.
    const double S2 = s.S + s.E;
    const double D2 = s.S - s.E;
    const double E2 = s.A[4].re + s.A[4].re;
    const double F2 = -(s.A[4].im + s.A[4].im);
    Cx A2[4], B2[4];
    for (int k = 1; k < 4; ++k) {
        A2[k] = sumConj(s.A[k], s.A[8 - k]);
        B2[k] = difConj(s.A[k], s.A[8 - k]);
    }
    finish8(stage8(S2, E2, A2[1], A2[2], A2[3]), dst, 4);
    const Cx c1 = rotate(B2[1], kCosPi8, kSinPi8);
    const Cx c2 = {kSqrtHalf * (B2[2].re - B2[2].im), kSqrtHalf * (B2[2].re + B2[2].im)};
    const Cx c3 = rotate(B2[3], kSinPi8, kCosPi8);
    finish8(stage8(D2, F2, c1, c2, c3), dst + 2, 4);
    // Odd samples, split step over the pairs (1, 7), (2, 6), (3, 5): P_k rotated by w^k, Q_k by
    // w^(3k), w = e^(i pi/16), R = B_4 w^4.
    Cx p[4], q[4];
    for (int k = 1; k < 4; ++k) {
        p[k] = minusIConj(s.B[k], s.B[8 - k]);
        q[k] = plusIConj(s.B[k], s.B[8 - k]);
    }
    p[1] = rotate(p[1], cos32(1), sin32(1));
    p[2] = rotate(p[2], cos32(2), sin32(2));
    p[3] = rotate(p[3], cos32(3), sin32(3));
    q[1] = rotate(q[1], cos32(3), sin32(3));
    q[2] = rotate(q[2], cos32(6), sin32(6));
    q[3] = rotate(q[3], cos32(9), sin32(9));
    const double twoReR = kSqrt2 * (s.B[4].re - s.B[4].im);
    const double minusTwoImR = kMinusSqrt2 * (s.B[4].re + s.B[4].im);
    finish8(stage8(s.D + s.F, twoReR, p[1], p[2], p[3]), dst + 1, 4);
    finish8(stage8(s.D - s.F, minusTwoImR, q[1], q[2], q[3]), dst + 3, 4);
}

// --- complex kernels: one complex value per register ------------------------------------------

// The 4-point inverse DFT of z[0], z[s], z[2s], z[3s] into X[0], X[t], X[2t], X[3t].
inline void inv4(const __m128d* z, int s, __m128d* X, int t)
{
    const __m128d a0 = add(z[0], z[2 * s]);
    const __m128d a1 = sub(z[0], z[2 * s]);
    const __m128d b0 = add(z[s], z[3 * s]);
    const __m128d b1 = sub(z[s], z[3 * s]);
    X[0] = add(a0, b0);
    X[2 * t] = sub(a0, b0);
    X[t] = addI(a1, b1);
    X[3 * t] = subI(a1, b1);
}

// The 8-point network: the inverse DFT of y[0 .. 7] into X[0], X[t], .., X[7t].
inline void inv8(const __m128d* y, __m128d* X, int t)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    __m128d s[4], d[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = add(y[k], y[k + 4]);
        d[k] = sub(y[k], y[k + 4]);
    }
    const __m128d u0 = add(s[0], s[2]);
    const __m128d u1 = sub(s[0], s[2]);
    const __m128d t0 = add(s[1], s[3]);
    const __m128d t1 = sub(s[1], s[3]);
    X[0] = add(u0, t0);
    X[4 * t] = sub(u0, t0);
    X[2 * t] = addI(u1, t1);
    X[6 * t] = subI(u1, t1);
    const __m128d r1 = _mm_mul_pd(h, d[1]);
    const __m128d r3 = _mm_mul_pd(h, d[3]);
    const __m128d e = sub(r1, r3);
    const __m128d f = add(r1, r3);
    const __m128d g0 = add(d[0], e);
    const __m128d g1 = sub(d[0], e);
    const __m128d h0 = add(d[2], f);
    const __m128d h1 = sub(f, d[2]);
    X[t] = addI(g0, h0);
    X[7 * t] = subI(g0, h0);
    X[3 * t] = addI(g1, h1);
    X[5 * t] = subI(g1, h1);
}

// 16 values: a radix-2 step, the even outputs by the 8-point network, the odd ones by two 4-point
// transforms of p[k] = (d[k] + i d[k+4]) w^k and q[k] = (d[k] - i d[k+4]) w^(3k), w = e^(i pi/8),
// whose rotations share the products of d[k] and d[k + 4] with cos(pi/8) and sin(pi/8).
inline void inv16(const __m128d* z, __m128d* X)
{
    const __m128d c = _mm_set1_pd(kCosPi8);
    const __m128d s = _mm_set1_pd(kSinPi8);
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    __m128d sum[8], d[8];
    for (int k = 0; k < 8; ++k) {
        sum[k] = add(z[k], z[k + 8]);
        d[k] = sub(z[k], z[k + 8]);
    }
    inv8(sum, X, 2);
    __m128d p[4], q[4];
    p[0] = addI(d[0], d[4]);
    q[0] = subI(d[0], d[4]);
    // k = 1: p = (c d1 - s d5) + i (s d1 + c d5), q = (s d1 + c d5) + i (c d1 - s d5).
    const __m128d u1 = sub(_mm_mul_pd(c, d[1]), _mm_mul_pd(s, d[5]));
    const __m128d v1 = add(_mm_mul_pd(s, d[1]), _mm_mul_pd(c, d[5]));
    p[1] = addI(u1, v1);
    q[1] = addI(v1, u1);
    // k = 2: with r = sqrt(1/2) d, p = (r2 - r6) + i (r2 + r6), q = (r6 - r2) + i (r2 + r6).
    const __m128d r2 = _mm_mul_pd(h, d[2]);
    const __m128d r6 = _mm_mul_pd(h, d[6]);
    const __m128d sum26 = add(r2, r6);
    p[2] = addI(sub(r2, r6), sum26);
    q[2] = addI(sub(r6, r2), sum26);
    // k = 3: p = (s d3 - c d7) + i (c d3 + s d7), q = -((c d3 + s d7) + i (s d3 - c d7)).
    const __m128d u3 = sub(_mm_mul_pd(s, d[3]), _mm_mul_pd(c, d[7]));
    const __m128d v3 = add(_mm_mul_pd(c, d[3]), _mm_mul_pd(s, d[7]));
    p[3] = addI(u3, v3);
    q[3] = _mm_xor_pd(addI(v3, u3), _mm_set1_pd(-0.0));
    inv4(p, 1, X + 1, 4);
    inv4(q, 1, X + 3, 4);
}

// x * W^e, W = e^(2 pi i / 32): nothing for e = 0, the exchange for W^8 = i, otherwise
// x (c, c) - swap(x) (s, -s).
template <int E>
inline __m128d twiddle32(__m128d x)
{
    if constexpr (E == 0) {
        return x;
    } else if constexpr (E == 8) {
        return mulPlusI(x);
    } else {
        constexpr double c = cos32(E);
        constexpr double s = sin32(E);
        const __m128d swapped = _mm_shuffle_pd(x, x, 1);
        return sub(_mm_mul_pd(x, _mm_set1_pd(c)), _mm_mul_pd(swapped, _mm_set_pd(-s, s)));
    }
}

template <int K>
inline void radix4Step32(const __m128d* z, __m128d y[4][8])
{
    const __m128d a = add(z[K], z[K + 16]);
    const __m128d b = sub(z[K], z[K + 16]);
    const __m128d c = add(z[K + 8], z[K + 24]);
    const __m128d d = sub(z[K + 8], z[K + 24]);
    y[0][K] = add(a, c);
    y[1][K] = twiddle32<K>(addI(b, d));
    y[2][K] = twiddle32<2 * K>(sub(a, c));
    y[3][K] = twiddle32<3 * K>(subI(b, d));
}

// 32 values: one radix-4 step with its twiddles, then the 8-point network on each quarter.
inline void inv32(const __m128d* z, __m128d* X)
{
    __m128d y[4][8];
    [&]<int... K>(std::integer_sequence<int, K...>)
    {
        (radix4Step32<K>(z, y), ...);
    }
    (std::make_integer_sequence<int, 8>{});
    for (int j = 0; j < 4; ++j)
        inv8(y[j], X + j, 4);
}

template <int N>
inline void transform(const __m128d* z, __m128d* X)
{
    if constexpr (N == 4)
        inv4(z, 1, X, 1);
    else if constexpr (N == 8)
        inv8(z, X, 1);
    else if constexpr (N == 16)
        inv16(z, X);
    else
        inv32(z, X);
}

template <int N, bool Aligned, bool Scaled>
inline void complexInvBody(const double* src, double* dst, double factor)
{
    const __m128d f = _mm_set1_pd(factor);
    __m128d z[N];
    for (int i = 0; i < N; ++i)
        z[i] = loadComplex<Aligned>(src + 2 * i);
    __m128d X[N];
    transform<N>(z, X);
    for (int i = 0; i < N; ++i)
        storeComplex<Aligned>(dst + 2 * i, Scaled ? _mm_mul_pd(X[i], f) : X[i]);
}

template <int N, bool Scaled>
void complexInv(const double* src, double* dst, double factor)
{
    if (aligned16(src) && aligned16(dst))
        complexInvBody<N, true, Scaled>(src, dst, factor);
    else
        complexInvBody<N, false, Scaled>(src, dst, factor);
}

} // namespace

void dspFftRealInv8(const double* src, double* dst)
{
    realInv8<false>(src, dst, 1.0);
}
void dspFftRealInv16(const double* src, double* dst)
{
    realInv16<false>(src, dst, 1.0);
}
void dspFftRealInv32(const double* src, double* dst)
{
    realInv32<false>(src, dst, 1.0);
}
void dspFftRealInv8Scaled(const double* src, double* dst, double factor)
{
    realInv8<true>(src, dst, factor);
}
void dspFftRealInv16Scaled(const double* src, double* dst, double factor)
{
    realInv16<true>(src, dst, factor);
}
void dspFftRealInv32Scaled(const double* src, double* dst, double factor)
{
    realInv32<true>(src, dst, factor);
}

void dspFftComplexInv4(const double* src, double* dst)
{
    complexInv<4, false>(src, dst, 1.0);
}
void dspFftComplexInv8(const double* src, double* dst)
{
    complexInv<8, false>(src, dst, 1.0);
}
void dspFftComplexInv16(const double* src, double* dst)
{
    complexInv<16, false>(src, dst, 1.0);
}
void dspFftComplexInv32(const double* src, double* dst)
{
    complexInv<32, false>(src, dst, 1.0);
}
void dspFftComplexInv4Scaled(const double* src, double* dst, double factor)
{
    complexInv<4, true>(src, dst, factor);
}
void dspFftComplexInv8Scaled(const double* src, double* dst, double factor)
{
    complexInv<8, true>(src, dst, factor);
}
void dspFftComplexInv16Scaled(const double* src, double* dst, double factor)
{
    complexInv<16, true>(src, dst, factor);
}
void dspFftComplexInv32Scaled(const double* src, double* dst, double factor)
{
    complexInv<32, true>(src, dst, factor);
}

} // namespace qor
