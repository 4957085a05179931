// The pass engine of the split-array and decimated complex FFTs (the DspFftSplit* and
// DspFftDecimated* sources only): decimation-in-time radix-4 and radix-8 passes over a work area in
// the pair-split layout (values 2u and 2u + 1 as {re 2u, re 2u+1, im 2u, im 2u+1}), with the
// stage twiddle tables of levels 0 to 4 (FftTables.h: per pass after the first, one record per
// column pair of R - 1 groups {cos j, cos j+1, -sin j, -sin j+1}).
//
// Every routine built on it takes sqrt(1/2) one unit in the last place below the nearest double,
// and forms each butterfly as DspFftButterflies.h does; SSE2 arithmetic only, so the builds of
// several levels give the same bits.
#pragma once

#include "Kernels/FFT/DspFftButterflies.h"

#include <emmintrin.h>

#include <cstdint>

namespace qor::fftsplit {

using fft::C1;
using fft::C2;

// sqrt(1/2) as this family holds it: 0x3FE6A09E667F3BCC.
inline constexpr double kSqrtHalf = 0.7071067811865475;

inline constexpr int kRev4[4] = {0, 2, 1, 3};
inline constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline int32_t log2Of(int64_t n)
{
    int32_t a = 0;
    while ((int64_t{1} << a) < n)
        ++a;
    return a;
}

inline __m128d sqrtHalf()
{
    return _mm_set1_pd(kSqrtHalf);
}

// Value v (even) of a pair-split array: the unit of v and v + 1.
inline double* unit(double* data, int64_t v)
{
    return data + 2 * v;
}
inline const double* unit(const double* data, int64_t v)
{
    return data + 2 * v;
}

// The R-point DFT (R = 4 or 8) of y[0 .. R-1] in natural order, in place.
template <bool Inv, class T>
inline void dft(T* y, int R)
{
    if (R == 4)
        fft::dft4<Inv>(y[0], y[1], y[2], y[3]);
    else
        fft::dft8<Inv>(y, sqrtHalf());
}

// First pass (span 1, no twiddles) over n / R groups: group g receives the R-point DFT of the
// values sample(g, t), t = 0 .. R-1 (C1: re, im), its results written as pairs to the pair-split
// work area from value R g on.
template <bool Inv, class Sample>
void firstPass(double* work, int64_t n, int R, Sample sample)
{
    for (int64_t g = 0; g < n / R; ++g) {
        C1 y[8];
        for (int t = 0; t < R; ++t)
            y[t] = sample(g, t);
        dft<Inv>(y, R);
        for (int q = 0; q < R; q += 2)
            fft::storeUnit(unit(work, R * g + q),
                           {_mm_unpacklo_pd(y[q].v, y[q + 1].v), _mm_unpackhi_pd(y[q].v, y[q + 1].v)});
    }
}

// One later pass of radix R and span s (s even) over `total` values of the pair-split `src`: in
// each group of R s values and each column pair j, the leg at position m holds residue rev(m) and
// is multiplied by twiddle rev(m) of record j/2 (conjugated inverse), then the R-point DFT goes to
// positions q s + j through store(value, C2). Reads all legs of a step before storing, so the
// store may target src. Returns the first record after the pass's section.
template <bool Inv, class Store>
const double* laterPass(const double* src, int64_t total, int R, int64_t s, const double* tw, Store store)
{
    const int* rev = R == 4 ? kRev4 : kRev8;
    const int64_t record = 4 * (R - 1);
    for (int64_t g0 = 0; g0 < total; g0 += R * s) {
        for (int64_t j = 0; j < s; j += 2) {
            const double* rec = tw + (j / 2) * record;
            C2 y[8];
            for (int m = 0; m < R; ++m) {
                const C2 leg = fft::loadUnit(unit(src, g0 + m * s + j));
                const int t = rev[m];
                y[t] = t == 0 ? leg : fft::twiddle<Inv>(leg, rec + 4 * (t - 1));
            }
            dft<Inv>(y, R);
            for (int q = 0; q < R; ++q)
                store(g0 + q * s + j, y[q]);
        }
    }
    return tw + (s / 2) * record;
}

// The passes after the first of a plan (radices[0] done) over `total` values of the work area, in
// place; the last one stores through `store` instead.
template <bool Inv, class Store>
void laterPasses(double* work, int64_t total, const int32_t* radices, int32_t passes, const double* tw, Store store)
{
    int64_t s = radices[0];
    const auto inPlace = [work](int64_t v, C2 x) { fft::storeUnit(unit(work, v), x); };
    for (int32_t p = 1; p < passes; ++p) {
        const int R = radices[p];
        if (p + 1 < passes)
            tw = laterPass<Inv>(work, total, R, s, tw, inPlace);
        else
            laterPass<Inv>(work, total, R, s, tw, store);
        s *= R;
    }
}

} // namespace qor::fftsplit
