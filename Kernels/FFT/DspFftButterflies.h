// SIMD vocabulary of the FFT code of levels 0, 1, 2 and 4 (SSE2 only): complex values in two forms
// and the radix-4 and radix-8 butterflies written once over both.
//
//  - C1: one complex value in one register, (re, im) - the interleaved layout;
//  - C2: two complex values of neighbouring positions, one register of real parts and one of
//    imaginary parts - the pair-planar layout {re p, re p+1, im p, im p+1}.
//
// Multiplications by +-i swap the parts and flip one sign; multiplications by exp(-+i pi/4) use
// the square root of one half that the caller passes. Multiply and add are separate operations
// (the build forbids contraction), so the results do not depend on the instruction set.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace qor::fft {

struct C1 {
    __m128d v;
};

struct C2 {
    __m128d re;
    __m128d im;
};

inline __m128d negate(__m128d x)
{
    return _mm_xor_pd(x, _mm_set1_pd(-0.0));
}

inline C1 operator+(C1 a, C1 b)
{
    return {_mm_add_pd(a.v, b.v)};
}
inline C1 operator-(C1 a, C1 b)
{
    return {_mm_sub_pd(a.v, b.v)};
}
inline C1 operator*(C1 a, __m128d f)
{
    return {_mm_mul_pd(a.v, f)};
}
inline C2 operator+(C2 a, C2 b)
{
    return {_mm_add_pd(a.re, b.re), _mm_add_pd(a.im, b.im)};
}
inline C2 operator-(C2 a, C2 b)
{
    return {_mm_sub_pd(a.re, b.re), _mm_sub_pd(a.im, b.im)};
}
inline C2 operator*(C2 a, __m128d f)
{
    return {_mm_mul_pd(a.re, f), _mm_mul_pd(a.im, f)};
}

// x * (-i) = (im, -re); x * (+i) = (-im, re).
inline C1 mulMinusI(C1 x)
{
    return {_mm_xor_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(-0.0, 0.0))};
}
inline C1 mulPlusI(C1 x)
{
    return {_mm_xor_pd(_mm_shuffle_pd(x.v, x.v, 1), _mm_set_pd(0.0, -0.0))};
}
inline C2 mulMinusI(C2 x)
{
    return {x.im, negate(x.re)};
}
inline C2 mulPlusI(C2 x)
{
    return {negate(x.im), x.re};
}

// Rotation by -i (forward) or +i (inverse).
template <bool Inv, class T>
inline T rot(T x)
{
    if constexpr (Inv)
        return mulPlusI(x);
    else
        return mulMinusI(x);
}

// x * exp(-i pi/4) (forward) or x * exp(+i pi/4) (inverse), with h = sqrt(1/2).
template <bool Inv>
inline C1 rot45(C1 x, __m128d h)
{
    // forward: ((re + im), (im - re)) * h; inverse: ((re - im), (im + re)) * h
    const __m128d sw = _mm_shuffle_pd(x.v, x.v, 1); // (im, re)
    const __m128d t = Inv ? _mm_xor_pd(sw, _mm_set_pd(0.0, -0.0)) : _mm_xor_pd(sw, _mm_set_pd(-0.0, 0.0));
    return {_mm_mul_pd(_mm_add_pd(x.v, t), h)};
}
template <bool Inv>
inline C2 rot45(C2 x, __m128d h)
{
    if constexpr (Inv)
        return {_mm_mul_pd(_mm_sub_pd(x.re, x.im), h), _mm_mul_pd(_mm_add_pd(x.im, x.re), h)};
    else
        return {_mm_mul_pd(_mm_add_pd(x.re, x.im), h), _mm_mul_pd(_mm_sub_pd(x.im, x.re), h)};
}

// x * exp(-3i pi/4) (forward) or x * exp(+3i pi/4) (inverse).
template <bool Inv>
inline C1 rot135(C1 x, __m128d h)
{
    // forward: ((im - re), -(re + im)) * h; inverse: (-(re + im), (re - im)) * h
    const __m128d sw = _mm_shuffle_pd(x.v, x.v, 1); // (im, re)
    const __m128d sum = _mm_add_pd(x.v, sw);        // (re + im, im + re)
    if constexpr (Inv) {
        const __m128d dif = _mm_sub_pd(x.v, sw); // (re - im, im - re)
        return {_mm_mul_pd(_mm_xor_pd(_mm_shuffle_pd(sum, dif, 0), _mm_set_pd(0.0, -0.0)), h)};
    } else {
        const __m128d dif = _mm_sub_pd(sw, x.v); // (im - re, re - im)
        return {_mm_mul_pd(_mm_xor_pd(_mm_shuffle_pd(dif, sum, 2), _mm_set_pd(-0.0, 0.0)), h)};
    }
}
template <bool Inv>
inline C2 rot135(C2 x, __m128d h)
{
    if constexpr (Inv)
        return {_mm_mul_pd(negate(_mm_add_pd(x.re, x.im)), h), _mm_mul_pd(_mm_sub_pd(x.re, x.im), h)};
    else
        return {_mm_mul_pd(_mm_sub_pd(x.im, x.re), h), _mm_mul_pd(negate(_mm_add_pd(x.re, x.im)), h)};
}

// Pair-planar twiddle multiply: x * w (forward) or x * conj(w) (inverse), w = (c, s) given as a
// register of real parts and one of imaginary parts.
template <bool Inv>
inline C2 twiddle(C2 x, __m128d c, __m128d s)
{
    if constexpr (Inv)
        return {_mm_add_pd(_mm_mul_pd(x.re, c), _mm_mul_pd(x.im, s)),
                _mm_sub_pd(_mm_mul_pd(x.im, c), _mm_mul_pd(x.re, s))};
    else
        return {_mm_sub_pd(_mm_mul_pd(x.re, c), _mm_mul_pd(x.im, s)),
                _mm_add_pd(_mm_mul_pd(x.re, s), _mm_mul_pd(x.im, c))};
}

// Twiddle read from a table record of four doubles {Re w0, Re w1, Im w0, Im w1}.
template <bool Inv>
inline C2 twiddle(C2 x, const double* t)
{
    return twiddle<Inv>(x, _mm_load_pd(t), _mm_load_pd(t + 2));
}

// 4-point DFT over legs in natural order, in place; forward uses exp(-2 pi i qs/4).
template <bool Inv, class T>
inline void dft4(T& a0, T& a1, T& a2, T& a3)
{
    const T t0 = a0 + a2;
    const T t1 = a0 - a2;
    const T t2 = a1 + a3;
    const T t3 = rot<Inv>(a1 - a3);
    a0 = t0 + t2;
    a2 = t0 - t2;
    a1 = t1 + t3;
    a3 = t1 - t3;
}

// 8-point DFT over legs y[0..7] in natural order, in place.
template <bool Inv, class T>
inline void dft8(T* y, __m128d h)
{
    T e0 = y[0], e1 = y[2], e2 = y[4], e3 = y[6];
    T o0 = y[1], o1 = y[3], o2 = y[5], o3 = y[7];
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

// Pair-planar unit access: unit u holds positions 2u and 2u + 1.
inline C2 loadUnit(const double* p)
{
    return {_mm_load_pd(p), _mm_load_pd(p + 2)};
}
inline void storeUnit(double* p, C2 x)
{
    _mm_store_pd(p, x.re);
    _mm_store_pd(p + 2, x.im);
}
// Store two neighbouring positions as two interleaved complex values (16 bytes each).
inline void storeInterleaved(double* p, C2 x)
{
    _mm_storeu_pd(p, _mm_unpacklo_pd(x.re, x.im));
    _mm_storeu_pd(p + 2, _mm_unpackhi_pd(x.re, x.im));
}
inline void storeInterleavedAligned(double* p, C2 x)
{
    _mm_store_pd(p, _mm_unpacklo_pd(x.re, x.im));
    _mm_store_pd(p + 2, _mm_unpackhi_pd(x.re, x.im));
}

inline bool isAligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

} // namespace qor::fft
