// Scalar complex arithmetic of the level-3 FFT cores (the DspFft*Ssse3Movbe sources only). Values
// are interleaved (re, im) doubles; every product and sum is rounded by itself.
#pragma once

#include "Kernels/FFT/DspFftButterflies.h"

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

// -i z and +i z (what the shared butterflies rotate by).
inline Cx mulMinusI(Cx z)
{
    return {z.im, 0.0 - z.re};
}
inline Cx mulPlusI(Cx z)
{
    return {0.0 - z.im, z.re};
}

// One radix-4 butterfly of decimation in time over data[i0 + m q], m = 0 .. 3: the quarter at q
// holds the residue 2 sub-transform (double angle, w[2], w[3]), the one at 2q residue 1 (single
// angle, w[0], w[1]), the one at 3q residue 3 (w[4], w[5]); null w: no twiddles. Results in natural
// order: (x0 + a1) + (a2 + a3), (x0 - a1) -+ i (a2 - a3), (x0 + a1) - (a2 + a3),
// (x0 - a1) +- i (a2 - a3), the upper sign forward.
template <bool Inv>
inline void radix4Step(double* data, int64_t i0, int64_t q, const double* w)
{
    Cx x0 = load(data, i0);
    Cx a1 = load(data, i0 + q);
    Cx a2 = load(data, i0 + 2 * q);
    Cx a3 = load(data, i0 + 3 * q);
    if (w != nullptr) {
        a1 = twiddle<Inv>(a1, w[2], w[3]);
        a2 = twiddle<Inv>(a2, w[0], w[1]);
        a3 = twiddle<Inv>(a3, w[4], w[5]);
    }
    fft::dft4<Inv>(x0, a2, a1, a3);
    store(data, i0, x0);
    store(data, i0 + q, a2);
    store(data, i0 + 2 * q, a1);
    store(data, i0 + 3 * q, a3);
}

} // namespace qor::fftl3
