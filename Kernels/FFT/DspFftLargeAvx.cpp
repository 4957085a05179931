// The tile operations and forward outer passes of the large-order FFT of processor level 5 (AVX).
// The transform itself runs the shared large-order code of DspFftLarge.cpp with these members.
#include "Kernels/FFT/DspFftLarge.h"

#include "Kernels/FFT/DspFftQuadAvx.h"
#include "Kernels/FFT/FftBitReversal.h"

namespace qor {

using namespace fftavx;

QOR_TARGET_AVX void dspFftTileLoadAvx(const double* src, double* block, int64_t stride, int64_t rows, int32_t columns)
{
    for (int64_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * r * stride;
        double* to = block + 2 * r * columns;
        for (int32_t c = 0; c < columns; c += 8) {
            for (int32_t i = 0; i < 16; i += 4)
                _mm256_storeu_pd(to + 2 * c + i, _mm256_loadu_pd(from + 2 * c + i));
        }
    }
}

void dspFftTileBitRevAvx(double* block, int64_t count, const int32_t* swapPairs)
{
    if (count >= 4)
        dspBitRevSwapPairs(block, count, swapPairs);
}

QOR_TARGET_AVX void dspFftTileStoreAvx(double* dst, const double* block, int64_t stride, int64_t rows, int32_t columns,
                                       int32_t mode)
{
    for (int64_t r = 0; r < rows; ++r) {
        const double* from = block + 2 * r * columns;
        double* to = dst + 2 * r * stride;
        for (int32_t c = 0; c < columns; c += 4) {
            if (mode == 0)
                storeQu(to + 2 * c, loadQu(from + 2 * c));
            else
                storeInterleaved(to + 2 * c, loadQu(from + 2 * c));
        }
    }
}

QOR_TARGET_AVX void dspFftRadix8PassAvx(double* block, void*, int32_t span, int32_t groups, const double* tw)
{
    pass<8, false>(block, block, int64_t(8) * span * groups, span, tw);
}

// One group: the compact table (T1, T2 of the positions below span/2); the positions above use
// T1 (1 - i) sqrt(1/2) and -i T2 of the position span/2 lower, and T3 = T1 T2 enters as
// c, e = T1 (u2 +- T2 u3).
QOR_TARGET_AVX void dspFftRadix4PassAvx(double* block, void*, int32_t span, int32_t groups, const double* tw)
{
    if (groups != 1) {
        pass<4, false>(block, block, int64_t(4) * span * groups, span, tw);
        return;
    }
    const V h = _mm256_set1_pd(kSqrtHalf);
    const int64_t leg = 2 * int64_t(span);
    const int64_t half = span / 2;
    for (int64_t p = 0; p < span; p += 4) {
        const bool first = p < half;
        const double* t = tw + 4 * (first ? p : p - half);
        const V c1 = _mm256_load_pd(t), s1 = _mm256_load_pd(t + 4);
        const V c2 = _mm256_load_pd(t + 8), s2 = _mm256_load_pd(t + 12);
        V m1r = c1, m1i = s1, m2r = c2, m2i = s2;
        if (!first) {
            m1r = _mm256_mul_pd(_mm256_add_pd(c1, s1), h);
            m1i = _mm256_mul_pd(_mm256_sub_pd(s1, c1), h);
            m2r = s2;
            m2i = negate(c2);
        }
        double* at = block + 2 * p;
        const Q a0 = loadQ(at);
        const Q a1 = loadQ(at + leg);
        const Q a2 = loadQ(at + 2 * leg);
        const Q a3 = loadQ(at + 3 * leg);
        const Q y1 = mul(a1, m2r, m2i);
        const Q v3 = mul(a3, m2r, m2i);
        const Q u = mul(a2 + v3, m1r, m1i);
        const Q v = mul(a2 - v3, m1r, m1i);
        const Q s = a0 + y1;
        const Q d = a0 - y1;
        const Q iv = rot<false>(v);
        storeQ(at, s + u);
        storeQ(at + 2 * leg, s - u);
        storeQ(at + leg, d + iv);
        storeQ(at + 3 * leg, d - iv);
    }
}

} // namespace qor
