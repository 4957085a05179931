#include "Kernels/FFT/DspFftKernels.h"

#include "Kernels/FFT/DspFftButterflies.h"
#include "Kernels/FFT/DspFftKernelsPrivate.h"

#include <utility>

// The forward kernels of levels 0 and 1 and the smallest kernels that every level's tables share.
// They are straight-line code: the templates below unroll completely at compile time (radix-2
// decimation in time down to the 8- and 4-point butterflies) and use only the constants
// cos(2 pi q / 32), q = 0 .. 8, and sqrt(1/2). Every kernel loads all of its inputs into registers
// before it stores anything, so it works in place and at any 8-byte alignment. The inverse kernels
// of 8 points and more are in DspFftKernelsInv.cpp, those of levels 2 and 4 in DspFftKernelsSsse3.cpp.

namespace qor {

using fft::C1;
using fftkernels::cos32;
using fftkernels::kSqrtHalf;
using fftkernels::sin32;

namespace {

// x * exp(-+2 pi i q / 32) (forward: minus) for 0 <= q < 32.
template <bool Inv, int Q>
inline C1 rotate32(C1 x, __m128d h)
{
    if constexpr (Q == 0)
        return x;
    else if constexpr (Q == 8)
        return fft::rot<Inv>(x);
    else if constexpr (Q == 16)
        return {fft::negate(x.v)};
    else if constexpr (Q == 24)
        return fft::rot<!Inv>(x);
    else if constexpr (Q == 4)
        return fft::rot45<Inv>(x, h);
    else if constexpr (Q == 12)
        return fft::rot135<Inv>(x, h);
    else {
        // w = (c, s) with s = -sin (forward) or +sin (inverse): (re c - im s, re s + im c)
        constexpr double c = cos32(Q);
        constexpr double s = Inv ? sin32(Q) : -sin32(Q);
        const __m128d sw = _mm_shuffle_pd(x.v, x.v, 1);
        return {_mm_add_pd(_mm_mul_pd(x.v, _mm_set1_pd(c)), _mm_mul_pd(sw, _mm_set_pd(s, -s)))};
    }
}

// P-point complex DFT (P = 1 .. 32) of x[0], x[S], x[2S], ... into y[0 .. P-1], natural order.
// 16 and 32 points run as four DFTs of P/4 points, twiddled, and P/4 four-point DFTs, which keeps
// each stage's values in registers.
template <bool Inv, int P, int S>
inline __attribute__((always_inline)) void cdft(const C1* x, C1* y, __m128d h)
{
    if constexpr (P == 1) {
        y[0] = x[0];
    } else if constexpr (P == 2) {
        y[0] = x[0] + x[S];
        y[1] = x[0] - x[S];
    } else if constexpr (P == 4) {
        y[0] = x[0];
        y[1] = x[S];
        y[2] = x[2 * S];
        y[3] = x[3 * S];
        fft::dft4<Inv>(y[0], y[1], y[2], y[3]);
    } else if constexpr (P == 8) {
        for (int s = 0; s < 8; ++s)
            y[s] = x[s * S];
        fft::dft8<Inv>(y, h);
    } else {
        constexpr int Q = P / 4;
        C1 sub[4][Q];
        for (int r = 0; r < 4; ++r)
            cdft<Inv, Q, 4 * S>(x + r * S, sub[r], h);
        [&]<int... K>(std::integer_sequence<int, K...>)
        {
            (([&] {
                 constexpr int k = K;
                 C1 a0 = sub[0][k];
                 C1 a1 = rotate32<Inv, (1 * k * (32 / P)) % 32>(sub[1][k], h);
                 C1 a2 = rotate32<Inv, (2 * k * (32 / P)) % 32>(sub[2][k], h);
                 C1 a3 = rotate32<Inv, (3 * k * (32 / P)) % 32>(sub[3][k], h);
                 fft::dft4<Inv>(a0, a1, a2, a3);
                 y[k] = a0;
                 y[k + Q] = a1;
                 y[k + 2 * Q] = a2;
                 y[k + 3 * Q] = a3;
             }()),
             ...);
        }
        (std::make_integer_sequence<int, Q>{});
    }
}

template <int P>
inline void loadC(const double* src, C1* x)
{
    for (int i = 0; i < P; ++i)
        x[i].v = _mm_loadu_pd(src + 2 * i);
}

template <int P>
inline void storeC(double* dst, const C1* y)
{
    for (int i = 0; i < P; ++i)
        _mm_storeu_pd(dst + 2 * i, y[i].v);
}

template <int P>
inline void scaleC(C1* y, double factor)
{
    const __m128d f = _mm_set1_pd(factor);
    for (int i = 0; i < P; ++i)
        y[i] = y[i] * f;
}

template <bool Inv, int P, bool Scaled>
inline void complexKernel(const double* src, double* dst, double factor)
{
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    C1 x[P];
    C1 y[P];
    loadC<P>(src, x);
    cdft<Inv, P, 1>(x, y, h);
    if constexpr (Scaled)
        scaleC<P>(y, factor);
    storeC<P>(dst, y);
}

inline C1 conj(C1 x)
{
    return {_mm_xor_pd(x.v, _mm_set_pd(-0.0, 0.0))};
}

// Forward real kernel of N = 2^k reals (N = 8, 16, 32): the N/2-point complex DFT of
// z[j] = x[2j] + i x[2j+1], then the split X(k) = A - i w^k D with A = (Z[k] + conj Z[M-k]) / 2,
// D = (Z[k] - conj Z[M-k]) / 2, w = exp(-2 pi i / N).
template <int N, bool Scaled>
inline void realFwdKernel(const double* src, double* dst, double factor)
{
    constexpr int M = N / 2;
    const __m128d h = _mm_set1_pd(kSqrtHalf);
    const __m128d half = _mm_set1_pd(0.5);
    C1 x[M];
    C1 z[M];
    loadC<M>(src, x);
    cdft<false, M, 1>(x, z, h);
    C1 out[M];
    const double z0re = _mm_cvtsd_f64(z[0].v);
    const double z0im = _mm_cvtsd_f64(_mm_unpackhi_pd(z[0].v, z[0].v));
    out[0].v = _mm_set_pd(z0re - z0im, z0re + z0im);
    [&]<int... K>(std::integer_sequence<int, K...>)
    {
        ((out[K + 1] =
              [&] {
                  constexpr int k = K + 1;
                  const C1 b = conj(z[M - k]);
                  const C1 a = (z[k] + b) * half;
                  const C1 d = (z[k] - b) * half;
                  return a + fft::mulMinusI(rotate32<false, k*(32 / N)>(d, h));
              }()),
         ...);
    }
    (std::make_integer_sequence<int, M - 1>{});
    if constexpr (Scaled)
        scaleC<M>(out, factor);
    storeC<M>(dst, out);
}

} // namespace

void dspFftReal1Copy(const double* src, double* dst)
{
    dst[0] = src[0];
}

void dspFftReal1Scaled(const double* src, double* dst, double factor)
{
    dst[0] = src[0] * factor;
}

void dspFftReal2Fwd(const double* src, double* dst)
{
    const double x0 = src[0];
    const double x1 = src[1];
    dst[0] = x0 + x1;
    dst[1] = x0 - x1;
}

void dspFftReal2FwdScaled(const double* src, double* dst, double factor)
{
    const double x0 = src[0];
    const double x1 = src[1];
    dst[0] = (x0 + x1) * factor;
    dst[1] = (x0 - x1) * factor;
}

void dspFftReal4Fwd(const double* src, double* dst)
{
    const double x0 = src[0], x1 = src[1], x2 = src[2], x3 = src[3];
    const double s02 = x0 + x2;
    const double s13 = x1 + x3;
    dst[0] = s02 + s13;
    dst[1] = s02 - s13;
    dst[2] = x0 - x2;
    dst[3] = x3 - x1;
}

void dspFftReal4FwdScaled(const double* src, double* dst, double factor)
{
    const double x0 = src[0], x1 = src[1], x2 = src[2], x3 = src[3];
    const double s02 = (x0 + x2) * factor;
    const double s13 = (x1 + x3) * factor;
    const double d02 = (x0 - x2) * factor;
    const double d13 = (x1 - x3) * factor;
    dst[0] = s02 + s13;
    dst[1] = s02 - s13;
    dst[2] = d02;
    dst[3] = -d13;
}

void dspFftReal4Inv(const double* src, double* dst)
{
    const double sum = src[0] + src[1];
    const double dif = src[0] - src[1];
    const double re2 = src[2] + src[2];
    const double im2 = src[3] + src[3];
    dst[0] = sum + re2;
    dst[1] = dif - im2;
    dst[2] = sum - re2;
    dst[3] = dif + im2;
}

void dspFftReal4InvScaled(const double* src, double* dst, double factor)
{
    const double sum = (src[0] + src[1]) * factor;
    const double dif = (src[0] - src[1]) * factor;
    const double re2 = (src[2] + src[2]) * factor;
    const double im2 = (src[3] + src[3]) * factor;
    dst[0] = sum + re2;
    dst[1] = dif - im2;
    dst[2] = sum - re2;
    dst[3] = dif + im2;
}

void dspFftCplx1Copy(const double* src, double* dst)
{
    _mm_storeu_pd(dst, _mm_loadu_pd(src));
}

void dspFftCplx1Scaled(const double* src, double* dst, double factor)
{
    _mm_storeu_pd(dst, _mm_mul_pd(_mm_loadu_pd(src), _mm_set1_pd(factor)));
}

void dspFftCplx2Fwd(const double* src, double* dst)
{
    complexKernel<false, 2, false>(src, dst, 1.0);
}

void dspFftCplx2FwdScaled(const double* src, double* dst, double factor)
{
    complexKernel<false, 2, true>(src, dst, factor);
}

void dspFftReal8FwdSse2(const double* src, double* dst)
{
    realFwdKernel<8, false>(src, dst, 1.0);
}
void dspFftReal16FwdSse2(const double* src, double* dst)
{
    realFwdKernel<16, false>(src, dst, 1.0);
}
void dspFftReal32FwdSse2(const double* src, double* dst)
{
    realFwdKernel<32, false>(src, dst, 1.0);
}
void dspFftReal8FwdScaledSse2(const double* src, double* dst, double f)
{
    realFwdKernel<8, true>(src, dst, f);
}
void dspFftReal16FwdScaledSse2(const double* src, double* dst, double f)
{
    realFwdKernel<16, true>(src, dst, f);
}
void dspFftReal32FwdScaledSse2(const double* src, double* dst, double f)
{
    realFwdKernel<32, true>(src, dst, f);
}

void dspFftCplx4FwdSse2(const double* src, double* dst)
{
    complexKernel<false, 4, false>(src, dst, 1.0);
}
void dspFftCplx8FwdSse2(const double* src, double* dst)
{
    complexKernel<false, 8, false>(src, dst, 1.0);
}
void dspFftCplx16FwdSse2(const double* src, double* dst)
{
    complexKernel<false, 16, false>(src, dst, 1.0);
}
void dspFftCplx32FwdSse2(const double* src, double* dst)
{
    complexKernel<false, 32, false>(src, dst, 1.0);
}
void dspFftCplx4FwdScaledSse2(const double* src, double* dst, double f)
{
    complexKernel<false, 4, true>(src, dst, f);
}
void dspFftCplx8FwdScaledSse2(const double* src, double* dst, double f)
{
    complexKernel<false, 8, true>(src, dst, f);
}
void dspFftCplx16FwdScaledSse2(const double* src, double* dst, double f)
{
    complexKernel<false, 16, true>(src, dst, f);
}
void dspFftCplx32FwdScaledSse2(const double* src, double* dst, double f)
{
    complexKernel<false, 32, true>(src, dst, f);
}

const DspFftKernelTables dspFftKernelsFwdSse2 = {
    {dspFftReal1Copy, dspFftReal2Fwd, dspFftReal4Fwd, dspFftReal8FwdSse2, dspFftReal16FwdSse2, dspFftReal32FwdSse2},
    {dspFftReal1Scaled, dspFftReal2FwdScaled, dspFftReal4FwdScaled, dspFftReal8FwdScaledSse2, dspFftReal16FwdScaledSse2,
     dspFftReal32FwdScaledSse2},
    {dspFftCplx1Copy, dspFftCplx2Fwd, dspFftCplx4FwdSse2, dspFftCplx8FwdSse2, dspFftCplx16FwdSse2, dspFftCplx32FwdSse2},
    {dspFftCplx1Scaled, dspFftCplx2FwdScaled, dspFftCplx4FwdScaledSse2, dspFftCplx8FwdScaledSse2,
     dspFftCplx16FwdScaledSse2, dspFftCplx32FwdScaledSse2},
};

const DspFftKernelTables dspFftKernelsInv = {
    {dspFftReal1Copy, dspFftReal2Fwd, dspFftReal4Inv, dspFftRealInv8, dspFftRealInv16, dspFftRealInv32},
    {dspFftReal1Scaled, dspFftReal2FwdScaled, dspFftReal4InvScaled, dspFftRealInv8Scaled, dspFftRealInv16Scaled,
     dspFftRealInv32Scaled},
    {dspFftCplx1Copy, dspFftCplx2Fwd, dspFftComplexInv4, dspFftComplexInv8, dspFftComplexInv16, dspFftComplexInv32},
    {dspFftCplx1Scaled, dspFftCplx2FwdScaled, dspFftComplexInv4Scaled, dspFftComplexInv8Scaled,
     dspFftComplexInv16Scaled, dspFftComplexInv32Scaled},
};

} // namespace qor
