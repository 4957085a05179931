#include "Kernels/FFT/DspComplexVector.h"

#include "Kernels/DspStatus.h"
#include "Kernels/DspTarget.h"

#include <emmintrin.h>

// The operations are written once below and compiled into each level's variant, which carries
// its level's instruction-set target and its own streaming and prefetch rules; only the rounding
// order of the level-5 product added differs, as its contract says. One complex value per 128-bit
// register: the products a.re*b and a.im*b are formed lane-wise and combined after a lane swap,
// which keeps the rounding order of the scalar formulas exactly.

namespace qor {

namespace {

// Above this many elements the three vectors together exceed 1 MiB and the product bypasses the
// cache with its stores.
constexpr int32_t kStreamingThreshold = 21845;
// Above this many elements the three vectors exceed 32 KiB and the level-5 loop prefetches.
constexpr int32_t kPrefetchThreshold = 682;
// From this many elements the square of levels 2 and 3 prefetches 512 bytes ahead.
constexpr int32_t kSquarePrefetchFrom = 1024;
constexpr int32_t kSquarePrefetchBytes = 512;

// The bodies are inlined into each level's variant, so each is compiled for its level's target.
#define QOR_BODY inline __attribute__((always_inline))

bool aligned16(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15u) == 0;
}

// (a.re*b.re - a.im*b.im, a.im*b.re + a.re*b.im), each product rounded by itself.
// The subtraction is an addition of the negated product, which IEEE 754 defines identically.
inline __m128d mulParts(__m128d a, __m128d b, __m128d* first, __m128d* second)
{
    const __m128d negLow = _mm_set_pd(0.0, -0.0);
    const __m128d bRe = _mm_unpacklo_pd(b, b);
    const __m128d bIm = _mm_unpackhi_pd(b, b);
    const __m128d aSwap = _mm_shuffle_pd(a, a, 1);
    *first = _mm_mul_pd(a, bRe);                          // (a.re*b.re, a.im*b.re)
    *second = _mm_xor_pd(_mm_mul_pd(aSwap, bIm), negLow); // (-a.im*b.im, a.re*b.im)
    return _mm_add_pd(*first, *second);
}

inline __m128d mulComplex(__m128d a, __m128d b)
{
    __m128d first, second;
    return mulParts(a, b, &first, &second);
}

template <bool Stream>
QOR_BODY void mulComplexLoop(const double* src1, const double* src2, double* dst, int32_t len)
{
    for (int32_t i = 0; i < len; ++i) {
        const __m128d r = mulComplex(_mm_loadu_pd(src1 + 2 * i), _mm_loadu_pd(src2 + 2 * i));
        if constexpr (Stream)
            _mm_stream_pd(dst + 2 * i, r);
        else
            _mm_storeu_pd(dst + 2 * i, r);
    }
}

int32_t checkArgs3(const void* a, const void* b, const void* c, int32_t len)
{
    if (a == nullptr || b == nullptr || c == nullptr)
        return kDspErrNull;
    if (len < 1)
        return kDspErrLength;
    return kDspOk;
}

QOR_BODY int32_t mulComplexBody(const double* src1, const double* src2, double* dst, int32_t len)
{
    const int32_t status = checkArgs3(src1, src2, dst, len);
    if (status != kDspOk)
        return status;
    const bool stream = len > kStreamingThreshold && aligned16(dst) && (aligned16(src1) || aligned16(src2));
    if (stream)
        mulComplexLoop<true>(src1, src2, dst, len);
    else
        mulComplexLoop<false>(src1, src2, dst, len);
    return kDspOk;
}

// Levels 0-4: the accumulator joins the first partial product before the second one.
QOR_BODY int32_t addProductComplexBody(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    const int32_t status = checkArgs3(src1, src2, srcDst, len);
    if (status != kDspOk)
        return status;
    for (int32_t i = 0; i < len; ++i) {
        __m128d first, second;
        mulParts(_mm_loadu_pd(src1 + 2 * i), _mm_loadu_pd(src2 + 2 * i), &first, &second);
        const __m128d d = _mm_loadu_pd(srcDst + 2 * i);
        _mm_storeu_pd(srcDst + 2 * i, _mm_add_pd(_mm_add_pd(first, d), second));
    }
    return kDspOk;
}

// Level 5: the finished product is added to the accumulator.
int32_t addProductComplexAvx(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    const int32_t status = checkArgs3(src1, src2, srcDst, len);
    if (status != kDspOk)
        return status;
    const bool prefetch = len > kPrefetchThreshold;
    for (int32_t i = 0; i < len; ++i) {
        if (prefetch && (i & 1) == 0) {
            // 256 bytes ahead; prefetching past the end is harmless.
            _mm_prefetch(reinterpret_cast<const char*>(src1 + 2 * i) + 256, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src2 + 2 * i) + 256, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(srcDst + 2 * i) + 256, _MM_HINT_T0);
        }
        const __m128d p = mulComplex(_mm_loadu_pd(src1 + 2 * i), _mm_loadu_pd(src2 + 2 * i));
        const __m128d d = _mm_loadu_pd(srcDst + 2 * i);
        _mm_storeu_pd(srcDst + 2 * i, _mm_add_pd(p, d));
    }
    return kDspOk;
}

QOR_BODY int32_t mulPackedBody(const double* src1, const double* src2, double* dst, int32_t len)
{
    const int32_t status = checkArgs3(src1, src2, dst, len);
    if (status != kDspOk)
        return status;
    // All reads of an element happen before its store, so dst may be src1 or src2.
    dst[0] = src1[0] * src2[0];
    int32_t first = 1;
    if ((len & 1) == 0) {
        dst[1] = src1[1] * src2[1];
        first = 2;
    }
    for (int32_t i = first; i + 1 < len; i += 2)
        _mm_storeu_pd(dst + i, mulComplex(_mm_loadu_pd(src1 + i), _mm_loadu_pd(src2 + i)));
    return kDspOk;
}

template <bool Prefetch>
QOR_BODY int32_t sqrComplexInPlaceBody(double* srcDst, int32_t len)
{
    if (srcDst == nullptr)
        return kDspErrNull;
    if (len < 1)
        return kDspErrLength;
    const __m128d negLow = _mm_set_pd(0.0, -0.0);
    const bool prefetch = Prefetch && len >= kSquarePrefetchFrom;
    for (int32_t i = 0; i < len; ++i) {
        if (prefetch && (i & 3) == 0) // one cache line per four elements; past the end is harmless
            _mm_prefetch(reinterpret_cast<const char*>(srcDst + 2 * i) + kSquarePrefetchBytes, _MM_HINT_T0);
        const __m128d x = _mm_loadu_pd(srcDst + 2 * i);
        const __m128d sq = _mm_mul_pd(x, x);                                  // (re*re, im*im)
        const __m128d cross = _mm_mul_pd(x, _mm_shuffle_pd(x, x, 1));         // (re*im, im*re)
        const __m128d lhs = _mm_unpacklo_pd(sq, cross);                       // (re*re, re*im)
        const __m128d rhs = _mm_xor_pd(_mm_shuffle_pd(sq, cross, 1), negLow); // (-im*im, re*im)
        _mm_storeu_pd(srcDst + 2 * i, _mm_add_pd(lhs, rhs));
    }
    return kDspOk;
}

} // namespace

int32_t dspMulComplexSse2(const double* src1, const double* src2, double* dst, int32_t len)
{
    return mulComplexBody(src1, src2, dst, len);
}

// The same results and store rule as the SSE2 variant, compiled for its own level.
QOR_TARGET_SSSE3_MOVBE int32_t dspMulComplexSsse3Movbe(const double* src1, const double* src2, double* dst, int32_t len)
{
    return mulComplexBody(src1, src2, dst, len);
}

// The element-wise loop handles overlapping vectors (the in-place case included) in ascending
// order, which is what the wide variant falls back to.
int32_t dspMulComplexAvx(const double* src1, const double* src2, double* dst, int32_t len)
{
    const int32_t status = checkArgs3(src1, src2, dst, len);
    if (status != kDspOk)
        return status;
    mulComplexLoop<false>(src1, src2, dst, len);
    return kDspOk;
}

int32_t dspAddProductComplexSse2(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    return addProductComplexBody(src1, src2, srcDst, len);
}

QOR_TARGET_SSSE3 int32_t dspAddProductComplexSsse3(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    return addProductComplexBody(src1, src2, srcDst, len);
}

QOR_TARGET_SSE41 int32_t dspAddProductComplexSse41(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    return addProductComplexBody(src1, src2, srcDst, len);
}

int32_t dspAddProductComplexAvx(const double* src1, const double* src2, double* srcDst, int32_t len)
{
    return addProductComplexAvx(src1, src2, srcDst, len);
}

int32_t dspMulPackedSse2(const double* src1, const double* src2, double* dst, int32_t len)
{
    return mulPackedBody(src1, src2, dst, len);
}

QOR_TARGET_SSSE3 int32_t dspMulPackedSsse3(const double* src1, const double* src2, double* dst, int32_t len)
{
    return mulPackedBody(src1, src2, dst, len);
}

QOR_TARGET_SSE41 int32_t dspMulPackedSse41(const double* src1, const double* src2, double* dst, int32_t len)
{
    return mulPackedBody(src1, src2, dst, len);
}

int32_t dspMulPackedAvx(const double* src1, const double* src2, double* dst, int32_t len)
{
    return mulPackedBody(src1, src2, dst, len);
}

int32_t dspSqrComplexInPlaceSse2(double* srcDst, int32_t len)
{
    return sqrComplexInPlaceBody<false>(srcDst, len);
}

// Levels 2 and 3: prefetches ahead from kSquarePrefetchFrom elements on.
QOR_TARGET_SSSE3 int32_t dspSqrComplexInPlaceSsse3(double* srcDst, int32_t len)
{
    return sqrComplexInPlaceBody<true>(srcDst, len);
}

QOR_TARGET_SSE41 int32_t dspSqrComplexInPlaceSse41(double* srcDst, int32_t len)
{
    return sqrComplexInPlaceBody<false>(srcDst, len);
}

int32_t dspSqrComplexInPlaceAvx(double* srcDst, int32_t len)
{
    return sqrComplexInPlaceBody<false>(srcDst, len);
}

} // namespace qor
