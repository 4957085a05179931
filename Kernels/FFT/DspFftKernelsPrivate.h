// Constants and value types shared by the fixed-size FFT kernels (the DspFftKernels sources only).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace qor::fftkernels {

// sqrt(1/2) and sqrt(2) rounded to nearest. The two doubles have the same significand, so
// 2 * (x * kSqrtHalf) and x * kSqrt2 give the same bits.
inline constexpr double kSqrtHalf = 0.7071067811865476;
inline constexpr double kSqrt2 = 1.4142135623730951;

// cos(2 pi q / 32) for q = 0 .. 8. sin(pi/16) is held one unit in the last place below the
// correctly rounded value (it is the sine of the double nearest pi/16).
inline constexpr double kCos32[9] = {
    1.0,
    0.9807852804032304,  // cos(pi/16)
    0.9238795325112867,  // cos(pi/8)
    0.8314696123025452,  // cos(3pi/16)
    0.7071067811865476,  // cos(pi/4)
    0.5555702330196022,  // sin(3pi/16)
    0.3826834323650898,  // sin(pi/8)
    0.19509032201612825, // sin(pi/16)
    0.0,
};

// cos and sin of 2 pi q / 32 for 0 <= q < 32.
constexpr double cos32(int q)
{
    return q <= 8 ? kCos32[q] : q <= 16 ? -kCos32[16 - q] : q <= 24 ? -kCos32[q - 16] : kCos32[32 - q];
}
constexpr double sin32(int q)
{
    return q <= 8 ? kCos32[8 - q] : q <= 16 ? kCos32[q - 8] : q <= 24 ? -kCos32[24 - q] : -kCos32[q - 24];
}

// A complex value held as two scalar doubles (the kernels that work on single doubles).
struct Cx {
    double re;
    double im;
};

inline bool aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// One complex value per register: a 16-byte access when both arrays of the kernel are 16-byte
// aligned, two 8-byte halves otherwise. Both paths move the same bits.
template <bool Aligned>
inline __m128d loadComplex(const double* p)
{
    if constexpr (Aligned)
        return _mm_load_pd(p);
    else
        return _mm_loadh_pd(_mm_load_sd(p), p + 1);
}
template <bool Aligned>
inline void storeComplex(double* p, __m128d v)
{
    if constexpr (Aligned) {
        _mm_store_pd(p, v);
    } else {
        _mm_storel_pd(p, v);
        _mm_storeh_pd(p + 1, v);
    }
}

// One complex value (re, im) per register. x * -i = (im, -re): the real part negated with the sign
// mask, the lanes exchanged; x * i = (-im, re). Products with +-i that feed an addition or a
// subtraction are folded into it: a + i b = a - (b * -i), a - i b = a + (b * -i).
inline __m128d mulMinusI(__m128d x)
{
    const __m128d negRe = _mm_xor_pd(x, _mm_set_pd(0.0, -0.0));
    return _mm_shuffle_pd(negRe, negRe, 1);
}
inline __m128d mulPlusI(__m128d x)
{
    const __m128d swapped = _mm_shuffle_pd(x, x, 1);
    return _mm_xor_pd(swapped, _mm_set_pd(0.0, -0.0));
}
inline __m128d add(__m128d a, __m128d b)
{
    return _mm_add_pd(a, b);
}
inline __m128d sub(__m128d a, __m128d b)
{
    return _mm_sub_pd(a, b);
}
inline __m128d addI(__m128d a, __m128d b)
{
    return _mm_sub_pd(a, mulMinusI(b));
}
inline __m128d subI(__m128d a, __m128d b)
{
    return _mm_add_pd(a, mulMinusI(b));
}

} // namespace qor::fftkernels
