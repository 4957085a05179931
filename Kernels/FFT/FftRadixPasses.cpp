#include "Kernels/FFT/FftRadixPasses.h"

#include "Core/QorAssert.h"
#include <cstring>
#include <emmintrin.h>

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
// x * (-i) = im - i re;  x * i = -im + i re
inline Lanes mulMinusI(const Lanes& x)
{
    return {x.im, _mm_sub_pd(_mm_setzero_pd(), x.re)};
}
inline Lanes mulPlusI(const Lanes& x)
{
    return {_mm_sub_pd(_mm_setzero_pd(), x.im), x.re};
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
        for (int32_t u = 0; u < perRow / 2; ++u) {
            const __m128d re = _mm_load_pd(from + 4 * u);
            const __m128d im = _mm_load_pd(from + 4 * u + 2);
            _mm_storeu_pd(to + 4 * u, _mm_unpacklo_pd(re, im));
            _mm_storeu_pd(to + 4 * u + 2, _mm_unpackhi_pd(re, im));
        }
    }
}

void dspFftRadix8Pass(double* data, void* spare, int32_t L, int32_t blocks, const double* tw)
{
    if (L < 1 || blocks < 1) {
        return;
    }
    // Position p of a group holds residue rev3(p): residue r sits at position kRev3[r].
    static constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int64_t span = L;
    // The data and twiddle addresses are walked, not recomputed, in the inner loop.
    for (int64_t g = 0; g < blocks; ++g) {
        double* group = data + 2 * 8 * span * g;
        const double* entry = tw;
        for (int64_t m = 0; m < span; m += 2, entry += 28) {
            Lanes y[8];
            y[0] = load(group + 2 * m);
            for (int r = 1; r < 8; ++r) {
                y[r] = mul(load(group + 2 * (m + kRev3[r] * span)), load(entry + 4 * (r - 1)));
            }
            // X_j = E_(j mod 4) + w^j O_(j mod 4), X_(j+4) = E_j - w^j O_j, w = e^(-2 pi i / 8).
            Lanes e[4];
            Lanes o[4];
            dft4(y[0], y[2], y[4], y[6], e);
            dft4(y[1], y[3], y[5], y[7], o);
            const Lanes t[4] = {o[0], mulW8(o[1]), mulMinusI(o[2]), mulW8Cubed(o[3])};
            for (int j = 0; j < 4; ++j) {
                store(group + 2 * (m + j * span), add(e[j], t[j]));
                store(group + 2 * (m + (j + 4) * span), sub(e[j], t[j]));
            }
        }
    }
}

void dspFftRadix4Pass(double* data, void* spare, int32_t L, int32_t blocks, const double* tw)
{
    if (L < 1 || blocks < 1) {
        return;
    }
    const int64_t span = L;
    if (blocks >= 2) {
        // The data and twiddle addresses are walked, not recomputed, in the inner loop.
        const int64_t leg = 2 * span; // doubles between the positions of one butterfly
        for (int64_t g = 0; g < blocks; ++g) {
            double* p = data + 2 * 4 * span * g;
            double* const end = p + leg;
            for (const double* entry = tw; p < end; p += 4, entry += 12) {
                // Positions 0..3 hold residues 0, 2, 1, 3.
                const Lanes y0 = load(p);
                const Lanes y1 = mul(load(p + 2 * leg), load(entry));
                const Lanes y2 = mul(load(p + leg), load(entry + 4));
                const Lanes y3 = mul(load(p + 3 * leg), load(entry + 8));
                Lanes x[4];
                dft4(y0, y1, y2, y3, x);
                for (int j = 0; j < 4; ++j) {
                    store(p + j * leg, x[j]);
                }
            }
        }
        return;
    }
    // One transform of 4L points: the table covers the lanes below L/2; the upper half derives its
    // twiddles as W1 sqrt(1/2)(1 - i) and W2 (-i).
    for (int64_t m = 0; m < span; m += 2) {
        const bool upper = m >= span / 2;
        const double* entry = tw + ((upper ? m - span / 2 : m) / 2) * 8;
        Lanes t1 = load(entry);
        Lanes t2 = load(entry + 4);
        if (upper) {
            t1 = mulW8(t1);
            t2 = mulMinusI(t2);
        }
        const Lanes x0 = load(data + 2 * m);
        const Lanes x1 = load(data + 2 * (m + span));
        const Lanes x2 = load(data + 2 * (m + 2 * span));
        const Lanes x3 = load(data + 2 * (m + 3 * span));
        const Lanes b1 = mul(x1, t2);
        const Lanes b3 = mul(x3, t2);
        const Lanes uPlus = add(x0, b1);
        const Lanes uMinus = sub(x0, b1);
        const Lanes vPlus = mul(add(x2, b3), t1);
        const Lanes vMinus = mul(sub(x2, b3), t1);
        store(data + 2 * m, add(uPlus, vPlus));
        store(data + 2 * (m + 2 * span), sub(uPlus, vPlus));
        store(data + 2 * (m + span), add(uMinus, mulMinusI(vMinus)));
        store(data + 2 * (m + 3 * span), sub(uMinus, mulMinusI(vMinus)));
    }
}

} // namespace qor
