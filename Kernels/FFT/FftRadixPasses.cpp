#include "Kernels/FFT/FftRadixPasses.h"

#include "Kernels/FFT/DspFftButterflies.h"

#include "Core/QorAssert.h"
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

namespace qor {

namespace {

// sqrt(1/2) rounded to nearest.
constexpr double kSqrtHalf = 0.7071067811865476;

bool validGeometry(int64_t rows, int32_t perRow)
{
    // Rows whose length is not a whole number of 4-point groups are refused: rounding the length up
    // would read and write past the row.
    return rows >= 1 && perRow >= 4 && perRow % 4 == 0;
}

// Two lanes of complex values in the pair-split layout: re = (re lane 0, re lane 1), im likewise.
struct Lanes {
    __m128d re;
    __m128d im;
};

inline Lanes load(const double* unit)
{
    return {_mm_load_pd(unit), _mm_load_pd(unit + 2)};
}
inline void store(double* unit, const Lanes& v)
{
    _mm_store_pd(unit, v.re);
    _mm_store_pd(unit + 2, v.im);
}
inline Lanes add(const Lanes& a, const Lanes& b)
{
    return {_mm_add_pd(a.re, b.re), _mm_add_pd(a.im, b.im)};
}
inline Lanes sub(const Lanes& a, const Lanes& b)
{
    return {_mm_sub_pd(a.re, b.re), _mm_sub_pd(a.im, b.im)};
}
// (a + ib)(c + id) = (ac - bd) + i(bc + ad)
inline Lanes mul(const Lanes& x, const Lanes& w)
{
    return {_mm_sub_pd(_mm_mul_pd(x.re, w.re), _mm_mul_pd(x.im, w.im)),
            _mm_add_pd(_mm_mul_pd(x.im, w.re), _mm_mul_pd(x.re, w.im))};
}
// x * (-i) = im - i re
inline Lanes mulMinusI(const Lanes& x)
{
    return {x.im, _mm_sub_pd(_mm_setzero_pd(), x.re)};
}
// x * sqrt(1/2)(1 - i) = sqrt(1/2)((re + im) + i(im - re))
inline Lanes mulW8(const Lanes& x)
{
    const __m128d s = _mm_set1_pd(kSqrtHalf);
    return {_mm_mul_pd(s, _mm_add_pd(x.re, x.im)), _mm_mul_pd(s, _mm_sub_pd(x.im, x.re))};
}
// x * sqrt(1/2)(-1 - i) = sqrt(1/2)((im - re) + i(-re - im))
inline Lanes mulW8Cubed(const Lanes& x)
{
    const __m128d s = _mm_set1_pd(kSqrtHalf);
    return {_mm_mul_pd(s, _mm_sub_pd(x.im, x.re)), _mm_mul_pd(s, _mm_sub_pd(_mm_setzero_pd(), _mm_add_pd(x.re, x.im)))};
}

// Four-point forward DFT: (A0, A1, A2, A3) of (a0, a1, a2, a3).
inline void dft4(const Lanes& a0, const Lanes& a1, const Lanes& a2, const Lanes& a3, Lanes out[4])
{
    const Lanes s02 = add(a0, a2);
    const Lanes d02 = sub(a0, a2);
    const Lanes s13 = add(a1, a3);
    const Lanes d13 = sub(a1, a3);
    out[0] = add(s02, s13);
    out[2] = sub(s02, s13);
    out[1] = add(d02, mulMinusI(d13));
    out[3] = sub(d02, mulMinusI(d13));
}

// The radix-4 step that completes one transform of 4L points, for the lane pair (m, m + 1) whose
// four inputs lie `leg` doubles apart from x: the compact table covers the lanes below L/2 (entry:
// the pair's W1, W2); the upper half (Upper) reads the entry of m - L/2 and derives its twiddles as
// W1 sqrt(1/2)(1 - i) and W2 (-i). put(q, value) receives output q (natural order).
template <bool Upper, class Put>
inline __attribute__((always_inline)) void lastRadix4(const double* x, int64_t leg, const double* entry, Put put)
{
    Lanes t1 = load(entry);
    Lanes t2 = load(entry + 4);
    if constexpr (Upper) {
        t1 = mulW8(t1);
        t2 = mulMinusI(t2);
    }
    const Lanes x0 = load(x);
    const Lanes x1 = load(x + leg);
    const Lanes x2 = load(x + 2 * leg);
    const Lanes x3 = load(x + 3 * leg);
    const Lanes b1 = mul(x1, t2);
    const Lanes b3 = mul(x3, t2);
    const Lanes uPlus = add(x0, b1);
    const Lanes uMinus = sub(x0, b1);
    const Lanes vPlus = mul(add(x2, b3), t1);
    const Lanes vMinus = mul(sub(x2, b3), t1);
    put(0, add(uPlus, vPlus));
    put(2, sub(uPlus, vPlus));
    put(1, add(uMinus, mulMinusI(vMinus)));
    put(3, sub(uMinus, mulMinusI(vMinus)));
}

template <bool Aligned>
inline Lanes loadFrom(const double* unit)
{
    if constexpr (Aligned) {
        return load(unit);
    } else {
        return {_mm_loadu_pd(unit), _mm_loadu_pd(unit + 2)};
    }
}

// The radix-8 step over `blocks` groups of 8 sub-transforms of `span` points. Sub-transform q of
// group g is read from in + (8 g + q) inLeg and written to out + 2 (8 g + q) span: in place when
// in is out and inLeg is 2 span, else from rows of a larger array into a contiguous tile. Position
// p of a group holds residue rev3(p): residue r sits at position kRev3[r]. The data and twiddle
// addresses are walked, not recomputed, in the inner loop.
template <bool AlignedIn>
void radix8Groups(const double* in, int64_t inLeg, double* out, int64_t span, int64_t blocks, const double* tw)
{
    static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int64_t outLeg = 2 * span;
    for (int64_t g = 0; g < blocks; ++g) {
        const double* from = in + 8 * inLeg * g;
        double* to = out + 8 * outLeg * g;
        const double* entry = tw;
        for (int64_t m = 0; m < 2 * span; m += 4, entry += 28) {
            Lanes y[8];
            y[0] = loadFrom<AlignedIn>(from + m);
            for (int r = 1; r < 8; ++r) {
                y[r] = mul(loadFrom<AlignedIn>(from + m + kRev3[r] * inLeg), load(entry + 4 * (r - 1)));
            }
            // X_j = E_(j mod 4) + w^j O_(j mod 4), X_(j+4) = E_j - w^j O_j, w = e^(-2 pi i / 8).
            Lanes e[4];
            Lanes o[4];
            dft4(y[0], y[2], y[4], y[6], e);
            dft4(y[1], y[3], y[5], y[7], o);
            const Lanes t[4] = {o[0], mulW8(o[1]), mulMinusI(o[2]), mulW8Cubed(o[3])};
            for (int j = 0; j < 4; ++j) {
                store(to + m + j * outLeg, add(e[j], t[j]));
                store(to + m + (j + 4) * outLeg, sub(e[j], t[j]));
            }
        }
    }
}

// The radix-4 step of two or more groups likewise (positions 0..3 hold residues 0, 2, 1, 3).
template <bool AlignedIn>
void radix4Groups(const double* in, int64_t inLeg, double* out, int64_t span, int64_t blocks, const double* tw)
{
    const int64_t outLeg = 2 * span;
    for (int64_t g = 0; g < blocks; ++g) {
        const double* p = in + 4 * inLeg * g;
        double* q = out + 4 * outLeg * g;
        double* const end = q + outLeg;
        for (const double* entry = tw; q < end; p += 4, q += 4, entry += 12) {
            const Lanes y0 = loadFrom<AlignedIn>(p);
            const Lanes y1 = mul(loadFrom<AlignedIn>(p + 2 * inLeg), load(entry));
            const Lanes y2 = mul(loadFrom<AlignedIn>(p + inLeg), load(entry + 4));
            const Lanes y3 = mul(loadFrom<AlignedIn>(p + 3 * inLeg), load(entry + 8));
            Lanes x[4];
            dft4(y0, y1, y2, y3, x);
            for (int j = 0; j < 4; ++j) {
                store(q + j * outLeg, x[j]);
            }
        }
    }
}

using GroupsPass = void (*)(const double*, int64_t, double*, int64_t, int64_t, const double*);

// A pass of groups read from rows, with aligned loads when every row starts 16-byte aligned.
template <GroupsPass Aligned, GroupsPass Unaligned>
void passFromRows(const double* src, int64_t stride, double* tile, int64_t span, int64_t blocks, const double* tw)
{
    if (fft::isAligned16(src) && stride % 2 == 0) {
        Aligned(src, 2 * stride, tile, span, blocks, tw);
    } else {
        Unaligned(src, 2 * stride, tile, span, blocks, tw);
    }
}

// Two lanes of the pair-split layout as two interleaved points; p need only be 8-byte aligned.
inline void storeInterleaved(double* p, const Lanes& v)
{
    fft::storeInterleaved(p, fft::C2{v.re, v.im});
}

} // namespace

void dspGatherRows(const double* src, double* dst, int64_t stride, int64_t rows, int32_t perRow)
{
    QOR_ASSERT(validGeometry(rows, perRow), "dspGatherRows: rows must be at least 1, perRow a multiple of 4");
    if (!validGeometry(rows, perRow)) {
        return;
    }
    const size_t rowBytes = size_t{16} * static_cast<size_t>(perRow);
    for (int64_t r = 0; r < rows; ++r) {
        std::memcpy(dst + 2 * perRow * r, src + 2 * stride * r, rowBytes);
    }
}

void dspScatterRows(double* dst, const double* src, int64_t stride, int64_t rows, int32_t perRow, int32_t mode)
{
    QOR_ASSERT(validGeometry(rows, perRow), "dspScatterRows: rows must be at least 1, perRow a multiple of 4");
    if (!validGeometry(rows, perRow)) {
        return;
    }
    const size_t rowBytes = size_t{16} * static_cast<size_t>(perRow);
    for (int64_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * perRow * r;
        double* to = dst + 2 * stride * r;
        if (mode != 1) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int32_t u = 0; u < perRow / 2; ++u)
            storeInterleaved(to + 4 * u, load(from + 4 * u));
    }
}

void dspFftRadix8Pass(double* data, void* spare, int32_t L, int32_t blocks, const double* tw)
{
    if (L < 1 || blocks < 1) {
        return;
    }
    radix8Groups<true>(data, 2 * int64_t(L), data, L, blocks, tw);
}

void dspFftRadix4Pass(double* data, void* spare, int32_t L, int32_t blocks, const double* tw)
{
    if (L < 1 || blocks < 1) {
        return;
    }
    const int64_t span = L;
    if (blocks >= 2) {
        radix4Groups<true>(data, 2 * span, data, span, blocks, tw);
        return;
    }
    // One transform of 4L points.
    if (span < 4) {
        // A single lane pair (L = 2) reads its record as the lower half does.
        lastRadix4<false>(data, 2 * span, tw, [&](int q, const Lanes& y) { store(data + 2 * q * span, y); });
        return;
    }
    const auto half = [&](auto upper, int64_t from) {
        const double* entry = tw;
        for (int64_t m = from; m < from + span / 2; m += 2, entry += 8) {
            lastRadix4<upper()>(data + 2 * m, 2 * span, entry,
                                [&](int q, const Lanes& y) { store(data + 2 * (m + q * span), y); });
        }
    };
    half(std::false_type{}, 0);
    half(std::true_type{}, span / 2);
}

void dspFftRadix8FirstPassFromRows(const double* src, int64_t stride, double* tile, int32_t L, int32_t blocks,
                                   const double* tw)
{
    if (L >= 1 && blocks >= 1) {
        passFromRows<radix8Groups<true>, radix8Groups<false>>(src, stride, tile, L, blocks, tw);
    }
}

void dspFftRadix4FirstPassFromRows(const double* src, int64_t stride, double* tile, int32_t L, int32_t blocks,
                                   const double* tw)
{
    if (L >= 1 && blocks >= 2) {
        passFromRows<radix4Groups<true>, radix4Groups<false>>(src, stride, tile, L, blocks, tw);
    }
}

void dspFftRadix4LastPassToRows(const double* tile, int32_t L, const double* tw, double* dst, int64_t stride,
                                int32_t perRow)
{
    if (L < 1 || perRow < 2 || (L / 2) % perRow != 0) {
        return;
    }
    const int64_t span = L;
    // Position m + q L of the tile is point m % perRow of row m / perRow + q L / perRow.
    const int64_t leg = 2 * (span / perRow) * stride;
    const auto half = [&](auto upper, int64_t from) {
        const double* entry = tw;
        for (int64_t m0 = from; m0 < from + span / 2; m0 += perRow) {
            double* row = dst + 2 * (m0 / perRow) * stride;
            for (int64_t l = 0; l < perRow; l += 2, entry += 8) {
                lastRadix4<upper()>(tile + 2 * (m0 + l), 2 * span, entry,
                                    [&](int q, const Lanes& y) { storeInterleaved(row + 2 * l + q * leg, y); });
            }
        }
    };
    half(std::false_type{}, 0);
    half(std::true_type{}, span / 2);
}

} // namespace qor
