// Scalar complex arithmetic of the level-3 FFT cores (the DspFft*Ssse3Movbe sources only). Values
// are interleaved (re, im) doubles; every product and sum is rounded by itself.
#pragma once

#include <cstdint>

namespace qor::fftl3 {

struct Cx {
    double re;
    double im;
};

inline Cx load(const double* data, int64_t i)
{
    return {data[2 * i], data[2 * i + 1]};
}
inline void store(double* data, int64_t i, Cx v)
{
    data[2 * i] = v.re;
    data[2 * i + 1] = v.im;
}
inline Cx operator+(Cx a, Cx b)
{
    return {a.re + b.re, a.im + b.im};
}
inline Cx operator-(Cx a, Cx b)
{
    return {a.re - b.re, a.im - b.im};
}

// z w forward, z conj(w) inverse, w = wr + i wi.
template <bool Inv>
inline Cx twiddle(Cx z, double wr, double wi)
{
    if constexpr (Inv)
        return {z.re * wr + z.im * wi, z.im * wr - z.re * wi};
    else
        return {z.re * wr - z.im * wi, z.re * wi + z.im * wr};
}

// -i z forward, +i z inverse.
template <bool Inv>
inline Cx rotate(Cx z)
{
    if constexpr (Inv)
        return {0.0 - z.im, z.re};
    else
        return {z.im, 0.0 - z.re};
}

// The radix-4 butterfly of decimation in time on x0 and the twiddled a1 (the quarter that holds
// the even-odd part, double angle), a2 (single angle) and a3 (triple angle); results in natural
// order: (x0 + a1) + (a2 + a3), (x0 - a1) -+ i (a2 - a3), (x0 + a1) - (a2 + a3),
// (x0 - a1) +- i (a2 - a3), the upper sign forward.
template <bool Inv>
inline void radix4(Cx x0, Cx a1, Cx a2, Cx a3, Cx& y0, Cx& y1, Cx& y2, Cx& y3)
{
    const Cx s = x0 + a1;
    const Cx d = x0 - a1;
    const Cx t = a2 + a3;
    const Cx r = rotate<Inv>(a2 - a3);
    y0 = s + t;
    y2 = s - t;
    y1 = d + r;
    y3 = d - r;
}

} // namespace qor::fftl3
