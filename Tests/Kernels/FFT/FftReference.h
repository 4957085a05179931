// Reference transforms for the FFT tests, in long double: a radix-2 FFT whose twiddles come from
// cosl/sinl of each angle, and helpers between real signals and the packed spectrum
// [X(0), X(N/2), re X(1), im X(1), ...].
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qor::fftref {

using cld = std::complex<long double>;

// Unnormalised DFT in place: exp(-2 pi i jk/N) forward, + inverse. N a power of two.
inline void fft(std::vector<cld>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    const long double twoPi = 6.283185307179586476925286766559L;
    std::vector<cld> w(n / 2 + 1);
    for (size_t k = 0; k < n / 2; ++k) {
        const long double angle = twoPi * (long double)k / (long double)n;
        w[k] = cld(cosl(angle), inverse ? sinl(angle) : -sinl(angle));
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const cld u = a[i + k];
                const cld v = a[i + k + len / 2] * w[k * step];
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Packed spectrum of N real values (N >= 1).
inline std::vector<long double> realForward(const std::vector<double>& x)
{
    const size_t n = x.size();
    std::vector<cld> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = cld(x[i], 0);
    fft(a, false);
    std::vector<long double> out(n);
    out[0] = a[0].real();
    if (n == 1)
        return out;
    out[1] = a[n / 2].real();
    for (size_t k = 1; k < n / 2; ++k) {
        out[2 * k] = a[k].real();
        out[2 * k + 1] = a[k].imag();
    }
    return out;
}

// Samples of the unnormalised inverse of a packed spectrum of N values.
inline std::vector<long double> realInverse(const std::vector<double>& packed)
{
    const size_t n = packed.size();
    if (n == 1)
        return {packed[0]};
    std::vector<cld> a(n);
    a[0] = cld(packed[0], 0);
    a[n / 2] = cld(packed[1], 0);
    for (size_t k = 1; k < n / 2; ++k) {
        a[k] = cld(packed[2 * k], packed[2 * k + 1]);
        a[n - k] = std::conj(a[k]);
    }
    fft(a, true);
    std::vector<long double> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i].real();
    return out;
}

// Interleaved complex transform of M values given as 2M doubles.
inline std::vector<long double> complexTransform(const std::vector<double>& x, bool inverse)
{
    const size_t m = x.size() / 2;
    std::vector<cld> a(m);
    for (size_t i = 0; i < m; ++i)
        a[i] = cld(x[2 * i], x[2 * i + 1]);
    fft(a, inverse);
    std::vector<long double> out(2 * m);
    for (size_t i = 0; i < m; ++i) {
        out[2 * i] = a[i].real();
        out[2 * i + 1] = a[i].imag();
    }
    return out;
}

// ||got - ref|| / ||ref|| over the first count values (count 0: all of ref).
inline double relativeError(const double* got, const std::vector<long double>& ref, size_t count = 0)
{
    if (count == 0)
        count = ref.size();
    long double num = 0, den = 0;
    for (size_t i = 0; i < count; ++i) {
        const long double d = (long double)got[i] - ref[i];
        num += d * d;
        den += ref[i] * ref[i];
    }
    if (den == 0)
        return double(sqrtl(num));
    return double(sqrtl(num / den));
}

// i with its `bits` low bits reversed.
inline int64_t reversed(int64_t i, int bits)
{
    int64_t r = 0;
    for (int b = 0; b < bits; ++b)
        r = (r << 1) | ((i >> b) & 1);
    return r;
}

// The 2^bits interleaved complex values of x in bit-reversed order: position p holds value
// reversed(p, bits), as the sub forms of the in-cache FFT take their data.
inline std::vector<double> bitReversedValues(const std::vector<double>& x, int bits)
{
    std::vector<double> out(x.size());
    for (int64_t p = 0; p < int64_t(out.size() / 2); ++p) {
        const int64_t from = reversed(p, bits);
        out[2 * p] = x[2 * from];
        out[2 * p + 1] = x[2 * from + 1];
    }
    return out;
}

inline std::vector<double> randomSignal(size_t n, uint32_t seed)
{
    // A small LCG keeps the signals identical on every platform.
    std::vector<double> x(n);
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = double(int32_t(s >> 8) - (1 << 23)) / double(1 << 23);
    }
    return x;
}

// The same doubles, bit for bit.
inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Interleaved complex values with their imaginary parts negated.
inline std::vector<double> conjugated(std::vector<double> v)
{
    for (size_t i = 1; i < v.size(); i += 2)
        v[i] = -v[i];
    return v;
}

// The relative error an order-`order` transform's rounding stays within: four unit roundoffs a pass.
inline double transformTolerance(int order)
{
    return 4.0 * order * std::ldexp(1.0, -52);
}

} // namespace qor::fftref
