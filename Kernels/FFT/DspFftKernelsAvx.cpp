// The complex kernels of processor level 5 (AVX) and its two kernel tables; the inverse kernels are
// the forward ones with the twiddles conjugated and +i for -i.
//
// A register holds two complex values (re u, im u, re v, im v). A kernel of N = R * Q values runs
// R-point DFTs over the values Q apart (R = 4 up to 32 values, 8 at 64), the pair of positions
// (q, q + 1) side by side; multiplies y_q[k] by w^(q k), w = e^(-2 pi i / N), as
// value * (cos, cos, ..) + swapped value * (sin, -sin, ..); regroups the 128-bit halves so that
// the outputs k and k + 1 sit side by side; and runs Q-point DFTs over q, whose results
// X[k + R j] and X[k + 1 + R j] are neighbours in the output. The 8-point DFTs rotate the
// differences b1 and b3 by sqrt(1/2) first and combine them with b0 and b2 as level 2's kernels
// do, so the 32-value kernel gives level 2's bits (stored zeros aside). Every kernel loads its
// whole input before its first store (any overlap works) and has one path for 32-byte-aligned
// vectors (whole 256-bit accesses) and one for any 8-byte alignment (16-byte halves); both give
// the same bits.
#include "Kernels/FFT/DspFftKernels.h"

#include "Kernels/DspTarget.h"

#include <immintrin.h>

#include <cstdint>
#include <utility>

namespace qor {

namespace {

// cos(pi e / 32) for e = 0 .. 16, the doubles nearest each value except sin(pi/16) and
// sin(3 pi/32) (e = 14 and 13), one unit in the last place below.
constexpr double kCos64[17] = {
    1.0,
    0.9951847266721969,
    0.9807852804032304,
    0.9569403357322088,
    0.9238795325112867,
    0.881921264348355,
    0.8314696123025452,
    0.773010453362737,
    0.7071067811865476,
    0.6343932841636455,
    0.5555702330196022,
    0.47139673682599764,
    0.3826834323650898,
    0.29028467725446233,
    0.19509032201612825,
    0.0980171403295606,
    0.0,
};
constexpr double kSqrtHalf = kCos64[8];

// cos and sin of 2 pi e / 64 for any e >= 0.
constexpr double cos64(int e)
{
    e %= 64;
    return e <= 16 ? kCos64[e] : e <= 32 ? -kCos64[32 - e] : e <= 48 ? -kCos64[e - 32] : kCos64[64 - e];
}
constexpr double sin64(int e)
{
    e %= 64;
    return e <= 16 ? kCos64[16 - e] : e <= 32 ? kCos64[e - 16] : e <= 48 ? -kCos64[48 - e] : -kCos64[e - 48];
}

using V = __m256d;

QOR_TARGET_AVX inline V add(V a, V b)
{
    return _mm256_add_pd(a, b);
}
QOR_TARGET_AVX inline V sub(V a, V b)
{
    return _mm256_sub_pd(a, b);
}
// x * -i (forward) or x * +i (inverse) for both values: the parts exchanged, one sign flipped.
template <bool Inv>
QOR_TARGET_AVX inline V rot(V x)
{
    const V realLanes = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
    if constexpr (Inv)
        return _mm256_xor_pd(_mm256_permute_pd(x, 0x5), realLanes);
    else
        return _mm256_permute_pd(_mm256_xor_pd(x, realLanes), 0x5);
}

// x times (w^A, w^B), w = e^(-+2 pi i / N) (forward: minus): (re c + im s, im c - re s) per value
// with s the sine of the angle taken with the direction's sign.
template <int N, int A, int B, bool Inv>
QOR_TARGET_AVX inline V twiddle(V x)
{
    constexpr int Ea = Inv ? 64 - (A * (64 / N)) % 64 : A * (64 / N);
    constexpr int Eb = Inv ? 64 - (B * (64 / N)) % 64 : B * (64 / N);
    const V c = _mm256_set_pd(cos64(Eb), cos64(Eb), cos64(Ea), cos64(Ea));
    const V s = _mm256_set_pd(-sin64(Eb), sin64(Eb), -sin64(Ea), sin64(Ea));
    return add(_mm256_mul_pd(x, c), _mm256_mul_pd(_mm256_permute_pd(x, 0x5), s));
}

// 4-point DFT of y[0], y[s], y[2s], y[3s] into Y[0], Y[t], Y[2t], Y[3t].
template <bool Inv>
QOR_TARGET_AVX inline void dft4(const V* y, int s, V* Y, int t)
{
    const V a = add(y[0], y[2 * s]);
    const V b = sub(y[0], y[2 * s]);
    const V c = add(y[s], y[3 * s]);
    const V d = sub(y[s], y[3 * s]);
    Y[0] = add(a, c);
    Y[t] = add(b, rot<Inv>(d));
    Y[2 * t] = sub(a, c);
    Y[3 * t] = sub(b, rot<Inv>(d));
}

// 8-point DFT of y[0], y[s], .. y[7s] into Y[0], Y[t], .. Y[7t]: a radix-2 stage on the values
// four apart, the even outputs by the 4-point DFT of the sums, the odd ones from the differences
// with b1 and b3 times sqrt(1/2) first.
template <bool Inv>
QOR_TARGET_AVX inline void dft8(const V* y, int s, V* Y, int t)
{
    const V h = _mm256_set1_pd(kSqrtHalf);
    V a[4], b[4];
    for (int n = 0; n < 4; ++n) {
        a[n] = add(y[n * s], y[(n + 4) * s]);
        b[n] = sub(y[n * s], y[(n + 4) * s]);
    }
    dft4<Inv>(a, 1, Y, 2 * t);
    const V r1 = _mm256_mul_pd(b[1], h);
    const V r3 = _mm256_mul_pd(b[3], h);
    const V g = sub(r1, r3);
    const V hh = add(r1, r3);
    const V bg = add(b[0], g);
    const V dg = sub(b[0], g);
    const V bh = add(b[2], hh);
    const V dh = sub(b[2], hh);
    Y[t] = add(bg, rot<Inv>(bh));
    Y[7 * t] = sub(bg, rot<Inv>(bh));
    Y[5 * t] = add(dg, rot<Inv>(dh));
    Y[3 * t] = sub(dg, rot<Inv>(dh));
}

template <int P, bool Inv>
QOR_TARGET_AVX inline void dft(const V* y, int s, V* Y, int t)
{
    if constexpr (P == 2) {
        Y[0] = add(y[0], y[s]);
        Y[t] = sub(y[0], y[s]);
    } else if constexpr (P == 4) {
        dft4<Inv>(y, s, Y, t);
    } else {
        dft8<Inv>(y, s, Y, t);
    }
}

QOR_TARGET_AVX inline V load2(const double* p, bool aligned)
{
    if (aligned)
        return _mm256_load_pd(p);
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2), 1);
}
QOR_TARGET_AVX inline void store2(double* p, V v, bool aligned)
{
    if (aligned) {
        _mm256_store_pd(p, v);
        return;
    }
    _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
    _mm_storeu_pd(p + 2, _mm256_extractf128_pd(v, 1));
}

// Multiplies the outputs y[K] .. y[R - 1] of the first pass's column P (positions 2P, 2P + 1) by
// (w^(2P k), w^((2P+1) k)).
template <int N, int R, bool Inv, int P, int K = 1>
QOR_TARGET_AVX inline __attribute__((always_inline)) void twiddleColumn(V* y)
{
    if constexpr (K < R) {
        y[K] = twiddle<N, 2 * P * K, (2 * P + 1) * K, Inv>(y[K]);
        twiddleColumn<N, R, Inv, P, K + 1>(y);
    }
}

// First pass, column P: the R-point DFT of the positions 2P, 2P + 1 of every row (the values Q
// apart), twiddled, into T[k][P].
template <int N, int R, bool Inv, bool Aligned, bool Scaled, int P>
QOR_TARGET_AVX inline __attribute__((always_inline)) void firstPassColumn(const double* src, V f, V (*T)[N / R / 2])
{
    constexpr int Pairs = N / R / 2;
    V x[R];
    for (int r = 0; r < R; ++r) {
        x[r] = load2(src + 4 * (P + r * Pairs), Aligned);
        if constexpr (Scaled)
            x[r] = _mm256_mul_pd(x[r], f);
    }
    V y[R];
    dft<R, Inv>(x, 1, y, 1);
    twiddleColumn<N, R, Inv, P>(y);
    for (int k = 0; k < R; ++k)
        T[k][P] = y[k];
}

template <int N, int R, bool Inv, bool Aligned, bool Scaled, int... P>
QOR_TARGET_AVX inline __attribute__((always_inline)) void firstPass(const double* src, V f, V (*T)[N / R / 2],
                                                                    std::integer_sequence<int, P...>)
{
    (firstPassColumn<N, R, Inv, Aligned, Scaled, P>(src, f, T), ...);
}

// The kernel of N = R Q values; Aligned: both vectors 32-byte aligned. The first pass runs column
// by column and the second row by row, so that no more than one column's or row's values are live
// at once besides the table T between the passes (at 64 values the whole transform does not fit
// the 16 registers). The first pass reads the whole input before the second stores anything.
template <int N, int R, bool Inv, bool Aligned, bool Scaled>
QOR_TARGET_AVX inline __attribute__((always_inline)) void complexBody(const double* src, double* dst, double factor)
{
    constexpr int Q = N / R;
    constexpr int Pairs = Q / 2;
    const V f = _mm256_set1_pd(factor);
    // T[k][p] holds y_(2p)[k], y_(2p+1)[k], twiddled.
    V T[R][Pairs];
    firstPass<N, R, Inv, Aligned, Scaled>(src, f, T, std::make_integer_sequence<int, Pairs>());
    // Regroup: u[q] holds y_q[2j], y_q[2j + 1]; then the Q-point DFTs over q, whose outputs
    // X[2j + R i], X[2j + 1 + R i] are the register j + (R / 2) i of the result.
    for (int j = 0; j < R / 2; ++j) {
        V u[Q];
        for (int p = 0; p < Pairs; ++p) {
            u[2 * p] = _mm256_permute2f128_pd(T[2 * j][p], T[2 * j + 1][p], 0x20);
            u[2 * p + 1] = _mm256_permute2f128_pd(T[2 * j][p], T[2 * j + 1][p], 0x31);
        }
        V X[Q];
        dft<Q, Inv>(u, 1, X, 1);
        for (int i = 0; i < Q; ++i)
            store2(dst + 4 * (j + (R / 2) * i), X[i], Aligned);
    }
}

inline bool aligned32(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 31u) == 0;
}

template <int N, int R, bool Inv, bool Scaled>
QOR_TARGET_AVX void complexKernel(const double* src, double* dst, double factor)
{
    if (aligned32(src) && aligned32(dst))
        complexBody<N, R, Inv, true, Scaled>(src, dst, factor);
    else
        complexBody<N, R, Inv, false, Scaled>(src, dst, factor);
}

} // namespace

void dspFftComplexFwdOrder3Avx(const double* src, double* dst)
{
    complexKernel<8, 4, false, false>(src, dst, 1.0);
}
void dspFftComplexFwdOrder4Avx(const double* src, double* dst)
{
    complexKernel<16, 4, false, false>(src, dst, 1.0);
}
void dspFftComplexFwdOrder5Avx(const double* src, double* dst)
{
    complexKernel<32, 4, false, false>(src, dst, 1.0);
}
void dspFftComplexFwdOrder6Avx(const double* src, double* dst)
{
    complexKernel<64, 8, false, false>(src, dst, 1.0);
}
void dspFftComplexFwdScaledOrder3Avx(const double* src, double* dst, double factor)
{
    complexKernel<8, 4, false, true>(src, dst, factor);
}
void dspFftComplexFwdScaledOrder4Avx(const double* src, double* dst, double factor)
{
    complexKernel<16, 4, false, true>(src, dst, factor);
}
void dspFftComplexFwdScaledOrder5Avx(const double* src, double* dst, double factor)
{
    complexKernel<32, 4, false, true>(src, dst, factor);
}
void dspFftComplexFwdScaledOrder6Avx(const double* src, double* dst, double factor)
{
    complexKernel<64, 8, false, true>(src, dst, factor);
}

void dspFftComplexInv8Avx(const double* src, double* dst)
{
    complexKernel<8, 4, true, false>(src, dst, 1.0);
}
void dspFftComplexInv16Avx(const double* src, double* dst)
{
    complexKernel<16, 4, true, false>(src, dst, 1.0);
}
void dspFftComplexInv32Avx(const double* src, double* dst)
{
    complexKernel<32, 4, true, false>(src, dst, 1.0);
}
void dspFftComplexInv64Avx(const double* src, double* dst)
{
    complexKernel<64, 8, true, false>(src, dst, 1.0);
}
void dspFftComplexInv8ScaledAvx(const double* src, double* dst, double factor)
{
    complexKernel<8, 4, true, true>(src, dst, factor);
}
void dspFftComplexInv16ScaledAvx(const double* src, double* dst, double factor)
{
    complexKernel<16, 4, true, true>(src, dst, factor);
}
void dspFftComplexInv32ScaledAvx(const double* src, double* dst, double factor)
{
    complexKernel<32, 4, true, true>(src, dst, factor);
}
void dspFftComplexInv64ScaledAvx(const double* src, double* dst, double factor)
{
    complexKernel<64, 8, true, true>(src, dst, factor);
}

const DspFftKernelTables dspFftKernelsFwdAvx = {
    {dspFftReal1Copy, dspFftReal2Fwd, dspFftReal4Fwd, dspFftRealFwdOrder3Ssse3, dspFftRealFwdOrder4Ssse3,
     dspFftRealFwdOrder5Ssse3},
    {dspFftReal1Scaled, dspFftReal2FwdScaled, dspFftReal4FwdScaled, dspFftRealFwdScaledOrder3Ssse3,
     dspFftRealFwdScaledOrder4Ssse3, dspFftRealFwdScaledOrder5Ssse3},
    {dspFftCplx1Copy, dspFftCplx2Fwd, dspFftCplx4FwdSse2, dspFftComplexFwdOrder3Avx, dspFftComplexFwdOrder4Avx,
     dspFftComplexFwdOrder5Avx, dspFftComplexFwdOrder6Avx},
    {dspFftCplx1Scaled, dspFftCplx2FwdScaled, dspFftCplx4FwdScaledSse2, dspFftComplexFwdScaledOrder3Avx,
     dspFftComplexFwdScaledOrder4Avx, dspFftComplexFwdScaledOrder5Avx, dspFftComplexFwdScaledOrder6Avx},
};

const DspFftKernelTables dspFftKernelsInvAvx = {
    {dspFftReal1Copy, dspFftReal2Fwd, dspFftReal4Inv, dspFftRealInv8, dspFftRealInv16, dspFftRealInv32},
    {dspFftReal1Scaled, dspFftReal2FwdScaled, dspFftReal4InvScaled, dspFftRealInv8Scaled, dspFftRealInv16Scaled,
     dspFftRealInv32Scaled},
    {dspFftCplx1Copy, dspFftCplx2Fwd, dspFftComplexInv4, dspFftComplexInv8Avx, dspFftComplexInv16Avx,
     dspFftComplexInv32Avx, dspFftComplexInv64Avx},
    {dspFftCplx1Scaled, dspFftCplx2FwdScaled, dspFftComplexInv4Scaled, dspFftComplexInv8ScaledAvx,
     dspFftComplexInv16ScaledAvx, dspFftComplexInv32ScaledAvx, dspFftComplexInv64ScaledAvx},
};

} // namespace qor
