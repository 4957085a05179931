#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/DspFftSsse3Movbe.h"
#include "Kernels/FFT/DspFftSsse3MovbePrivate.h"
#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftMemory.h"

namespace qor {

using fftl3::Cx;
using fftl3::load;
using fftl3::store;

namespace {

// Doubles per triplet record (w^j, w^2j, w^3j).
constexpr int64_t kRecord = 6;

// First pass: 4-point DFTs of bit-reversed quadruples, no twiddles.
template <bool Inv>
void pass4(double* data, int64_t n)
{
    for (int64_t g = 0; g < n; g += 4)
        fftl3::radix4Step<Inv>(data, g, 1, nullptr);
}

// Radix-2 pass completing 8-point transforms (odd orders). c = cos(pi/4) from the table; the
// multiplications by e^(-+i pi/4) and e^(-+3i pi/4) take two products each.
template <bool Inv>
void pass8(double* data, int64_t n, double c)
{
    const double s = 0.0 - c;
    for (int64_t g = 0; g < n; g += 8) {
        const Cx z1 = load(data, g + 5);
        const Cx z3 = load(data, g + 7);
        Cx v[4];
        v[0] = load(data, g + 4);
        if constexpr (Inv) {
            v[1] = {c * (z1.re - z1.im), c * (z1.re + z1.im)};
            v[3] = {s * (z3.re + z3.im), s * (z3.im - z3.re)};
        } else {
            v[1] = {c * (z1.re + z1.im), c * (z1.im - z1.re)};
            v[3] = {s * (z3.re - z3.im), s * (z3.re + z3.im)};
        }
        v[2] = fft::rot<Inv>(load(data, g + 6));
        for (int64_t j = 0; j < 4; ++j) {
            const Cx x = load(data, g + j);
            store(data, g + j, x + v[j]);
            store(data, g + j + 4, x - v[j]);
        }
    }
}

// Radix-4 pass completing transforms of S values: record j * n/S of the table serves position j.
template <bool Inv>
void pass4Twiddled(double* data, int64_t n, int64_t S, const double* twiddles)
{
    const int64_t q = S / 4;
    const int64_t step = n / S;
    for (int64_t g = 0; g < n; g += S) {
        for (int64_t j = 0; j < q; ++j)
            fftl3::radix4Step<Inv>(data, g + j, q, j == 0 ? nullptr : twiddles + kRecord * j * step);
    }
}

// Passes 4, 16, 64, .. (even orders) or 4, 8, 32, 128, .. (odd orders) up to n.
template <bool Inv>
void inCache(double* data, int32_t n, const double* twiddles)
{
    pass4<Inv>(data, n);
    int64_t S = 16;
    if ((n & 0x55555555) == 0) { // odd order
        pass8<Inv>(data, n, twiddles[kRecord * (n / 8)]);
        S = 32;
    }
    for (; S <= n; S *= 4)
        pass4Twiddled<Inv>(data, n, S, twiddles);
}

// Reads the swap-pair table: visits each pair (p, q) of even indices with q = 2 rev(p/2), then
// p = 0 and every self-reversed even index.
template <class Pair, class Single>
void walkSwapTable(const int32_t* table, Pair pair, Single single)
{
    int64_t i = 0;
    for (; table[i] >= 2; i += 2)
        pair(int64_t(table[i]) / 2, int64_t(table[i + 1]) / 2);
    single(int64_t{0});
    for (++i; table[i] >= 2; ++i)
        single(int64_t(table[i]) / 2);
}

inline void copyValue(const double* src, int64_t from, double* dst, int64_t to)
{
    dst[2 * to] = src[2 * from];
    dst[2 * to + 1] = src[2 * from + 1];
}

} // namespace

void dspFftBitRevCopySsse3Movbe(const double* src, double* dst, int32_t n, const int32_t* table)
{
    if (n < 4) {
        for (int64_t j = 0; j < n; ++j)
            copyValue(src, j, dst, j);
        return;
    }
    // Index (t, m, l) = t n/2 + 2m + l goes to (l, rev m, t).
    const int64_t h = n / 2;
    const auto crossed = [&](int64_t p, int64_t q) {
        copyValue(src, p, dst, q);
        copyValue(src, h + p, dst, q + 1);
        copyValue(src, p + 1, dst, h + q);
        copyValue(src, h + p + 1, dst, h + q + 1);
    };
    walkSwapTable(
        table,
        [&](int64_t p, int64_t q) {
            crossed(p, q);
            crossed(q, p);
        },
        [&](int64_t p) { crossed(p, p); });
}

void dspFftBitRevInPlaceSsse3Movbe(double* data, int32_t n, const int32_t* table)
{
    dspBitRevSwapPairs(data, n, table);
}

void dspFftInCacheFwdSsse3Movbe(double* data, int32_t n, const double* twiddles)
{
    inCache<false>(data, n, twiddles);
}

void dspFftInCacheInvSsse3Movbe(double* data, int32_t n, const double* twiddles)
{
    inCache<true>(data, n, twiddles);
}

// --- split, merge, scaling, work buffers -------------------------------------------------------

namespace {

// From this many values the split and merge tables have the two-level form.
constexpr int32_t kTwoLevelFrom = 131072;
constexpr int64_t kFine = 512;

// (cos, -sin) of index k from the two-level table: fine entry k mod 512 times coarse entry
// 512 + k div 512.
inline Cx twoLevelTwiddle(const double* table, int64_t k)
{
    const Cx f = load(table, k % kFine);
    const Cx c = load(table, kFine + k / kFine);
    return {f.re * c.re - f.im * c.im, f.re * c.im + f.im * c.re};
}

inline Cx tableTwiddle(const double* table, int32_t n, int64_t k)
{
    return n < kTwoLevelFrom ? load(table, k) : twoLevelTwiddle(table, k);
}

} // namespace

void dspFftRealSplitFwdSsse3Movbe(double* data, int32_t n, int32_t, const double* table)
{
    if (n < 2)
        return;
    for (int64_t k = 1; k < n / 2; ++k) {
        const Cx X = load(data, k);
        const Cx Y = load(data, n - k);
        const double D = X.re - Y.re;
        const double S = X.im + Y.im;
        if (n < kTwoLevelFrom) {
            const double e = table[2 * k];
            const double d = table[2 * k + 1];
            const double f = d * D + e * S;
            const double q = d * S - D * e;
            store(data, k, {Y.re + f, q - Y.im});
            store(data, n - k, {X.re - f, q - X.im});
            continue;
        }
        const Cx w = twoLevelTwiddle(table, k);
        const double P = 0.5 * (X.re + Y.re);
        const double M = 0.5 * (X.im - Y.im);
        const double hD = 0.5 * D;
        const double hS = 0.5 * S;
        const double t = w.im * hD + w.re * hS;
        const double u = w.im * hS - hD * w.re;
        store(data, k, {P + t, M + u});
        store(data, n - k, {P - t, u - M});
    }
    data[n + 1] = 0.0 - data[n + 1];
}

void dspFftRealMergeInvSsse3Movbe(const double* src, double* dst, int32_t n, int32_t, const double* table)
{
    if (n < 2)
        return;
    for (int64_t k = 1; k < n / 2; ++k) {
        const Cx X = load(src, k);
        const Cx Y = load(src, n - k);
        const Cx w = tableTwiddle(table, n, k);
        const double D = X.re - Y.re;
        const double S = X.im + Y.im;
        const double o = w.im * D - w.re * S;
        const double v = w.re * D + w.im * S;
        const double sum = X.re + Y.re;
        const double dif = X.im - Y.im;
        store(dst, k, {sum + o, dif + v});
        store(dst, n - k, {sum - o, v - dif});
    }
    const Cx mid = load(src, n / 2);
    store(dst, n / 2, {2.0 * mid.re, -2.0 * mid.im});
}

int32_t dspZeroDoublesSsse3Movbe(double* data, int32_t count)
{
    return dspZeroVecSsse3Movbe(data, count);
}

void* dspWorkBufferAllocSsse3Movbe(int32_t bytes)
{
    return dspWorkBufferAlloc(bytes);
}

void dspWorkBufferFreeSsse3Movbe(void* block)
{
    dspWorkBufferFree(block);
}

} // namespace qor
