// The complex-vector operations of processor level 5 (AVX): two complex values per 256-bit
// register, the products a.re*b and a.im*b formed lane-wise and joined by one add-subtract, which
// keeps the rounding order of the scalar formulas; a last odd element goes through the same
// arithmetic on 128 bits.
#include "Kernels/FFT/DspComplexVector.h"

#include "Kernels/DspStatus.h"
#include "Kernels/DspTarget.h"

#include <immintrin.h>

namespace qor {

namespace {

// Above this many elements the three vectors exceed 32 KiB and the add-product loop prefetches
// each of them 256 bytes ahead.
constexpr int32_t kPrefetchThreshold = 682;
constexpr int32_t kPrefetchBytes = 256;

int32_t checkArgs(const void* a, const void* b, const void* c, int32_t len)
{
    if (a == nullptr || b == nullptr || c == nullptr)
        return kDspErrNull;
    if (len < 1)
        return kDspErrLength;
    return kDspOk;
}

// (a.re*b.re - a.im*b.im, a.im*b.re + a.re*b.im) for two values, each product rounded by itself.
QOR_TARGET_AVX inline __m256d mul2(__m256d a, __m256d b)
{
    const __m256d first = _mm256_mul_pd(a, _mm256_movedup_pd(b));                               // re*re, im*re
    const __m256d second = _mm256_mul_pd(_mm256_permute_pd(a, 0x5), _mm256_permute_pd(b, 0xF)); // im*im, re*im
    return _mm256_addsub_pd(first, second);
}
QOR_TARGET_AVX inline __m128d mul1(__m128d a, __m128d b)
{
    const __m128d first = _mm_mul_pd(a, _mm_movedup_pd(b));
    const __m128d second = _mm_mul_pd(_mm_permute_pd(a, 0x1), _mm_permute_pd(b, 0x3));
    return _mm_addsub_pd(first, second);
}

// [p, p + bytes) and [q, q + bytes) intersect.
bool overlaps(const void* p, const void* q, int64_t bytes)
{
    const auto a = reinterpret_cast<uintptr_t>(p);
    const auto b = reinterpret_cast<uintptr_t>(q);
    return a < b + uint64_t(bytes) && b < a + uint64_t(bytes);
}

QOR_TARGET_AVX void mulElements(const double* src1, const double* src2, double* dst, int32_t len)
{
    for (int32_t i = 0; i < len; ++i)
        _mm_storeu_pd(dst + 2 * i, mul1(_mm_loadu_pd(src1 + 2 * i), _mm_loadu_pd(src2 + 2 * i)));
}

// Pairs of complex values from `first` on, then a last odd one.
QOR_TARGET_AVX void mulPairs(const double* src1, const double* src2, double* dst, int32_t count)
{
    int32_t i = 0;
    for (; i + 2 <= count; i += 2)
        _mm256_storeu_pd(dst + 2 * i, mul2(_mm256_loadu_pd(src1 + 2 * i), _mm256_loadu_pd(src2 + 2 * i)));
    if (i < count)
        mulElements(src1 + 2 * i, src2 + 2 * i, dst + 2 * i, 1);
}

} // namespace

// Overlapping vectors (the in-place case included) go one element at a time in ascending order.
QOR_TARGET_AVX int32_t dspMulComplexAvx(const double* src1, const double* src2, double* dst, int32_t len)
{
    const int32_t status = checkArgs(src1, src2, dst, len);
    if (status != kDspOk)
        return status;
    const int64_t bytes = 16 * int64_t(len);
    if (overlaps(dst, src1, bytes) || overlaps(dst, src2, bytes))
        mulElements(src1, src2, dst, len);
    else
        mulPairs(src1, src2, dst, len);
    return kDspOk;
}

// The finished product is added to the accumulator.
QOR_TARGET_AVX int32_t dspAddProductComplexAvx(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    const int32_t status = checkArgs(src1, src2, srcDst, len);
    if (status != kDspOk)
        return status;
    const bool prefetch = len > kPrefetchThreshold;
    int32_t i = 0;
    for (; i + 2 <= len; i += 2) {
        if (prefetch && (i & 3) == 0) { // one cache line per four elements; past the end is harmless
            _mm_prefetch(reinterpret_cast<const char*>(src1 + 2 * i) + kPrefetchBytes, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src2 + 2 * i) + kPrefetchBytes, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(srcDst + 2 * i) + kPrefetchBytes, _MM_HINT_T0);
        }
        const __m256d p = mul2(_mm256_loadu_pd(src1 + 2 * i), _mm256_loadu_pd(src2 + 2 * i));
        _mm256_storeu_pd(srcDst + 2 * i, _mm256_add_pd(p, _mm256_loadu_pd(srcDst + 2 * i)));
    }
    if (i < len) {
        const __m128d p = mul1(_mm_loadu_pd(src1 + 2 * i), _mm_loadu_pd(src2 + 2 * i));
        _mm_storeu_pd(srcDst + 2 * i, _mm_add_pd(p, _mm_loadu_pd(srcDst + 2 * i)));
    }
    return kDspOk;
}

// Each element's inputs are read before its store, so dst may be src1 or src2.
QOR_TARGET_AVX int32_t dspMulPackedAvx(const double* src1, const double* src2, double* dst, int32_t len)
{
    const int32_t status = checkArgs(src1, src2, dst, len);
    if (status != kDspOk)
        return status;
    dst[0] = src1[0] * src2[0];
    int32_t first = 1;
    if ((len & 1) == 0) {
        dst[1] = src1[1] * src2[1];
        first = 2;
    }
    mulPairs(src1 + first, src2 + first, dst + first, (len - first) / 2);
    return kDspOk;
}

// re*re - im*im and twice the rounded product re*im, two values per step.
QOR_TARGET_AVX int32_t dspSqrComplexInPlaceAvx(double* srcDst, int32_t len)
{
    if (srcDst == nullptr)
        return kDspErrNull;
    if (len < 1)
        return kDspErrLength;
    int32_t i = 0;
    for (; i + 2 <= len; i += 2) {
        const __m256d x = _mm256_loadu_pd(srcDst + 2 * i);
        const __m256d sq = _mm256_mul_pd(x, x);                            // re*re, im*im
        const __m256d cross = _mm256_mul_pd(x, _mm256_permute_pd(x, 0x5)); // re*im, im*re
        const __m256d lhs = _mm256_unpacklo_pd(sq, cross);                 // re*re, re*im
        const __m256d rhs = _mm256_shuffle_pd(sq, cross, 0x5);             // im*im, re*im
        _mm256_storeu_pd(srcDst + 2 * i, _mm256_addsub_pd(lhs, rhs));
    }
    if (i < len) {
        const __m128d x = _mm_loadu_pd(srcDst + 2 * i);
        const __m128d sq = _mm_mul_pd(x, x);
        const __m128d cross = _mm_mul_pd(x, _mm_permute_pd(x, 0x1));
        _mm_storeu_pd(srcDst + 2 * i, _mm_addsub_pd(_mm_unpacklo_pd(sq, cross), _mm_shuffle_pd(sq, cross, 0x1)));
    }
    return kDspOk;
}

} // namespace qor
