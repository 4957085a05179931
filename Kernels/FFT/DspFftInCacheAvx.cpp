// The in-cache complex FFT of processor level 5 (AVX): 2^7 to 2^17 values, interleaved, over
// the level's pass sequence (DspFftPassesAvx.h).
#include "Kernels/FFT/DspFftInCache.h"

#include "Kernels/FFT/DspFftPassesAvx.h"

#include <xmmintrin.h>

namespace qor {

using namespace fftavx;

namespace {

// The passes after the first, the last one writing out (interleaved or quads).
template <bool Inv, bool Interleaved>
QOR_TARGET_AVX void finish(const Plan& plan, double* work, double* out, int64_t n, const double* tw)
{
    if constexpr (Interleaved)
        fftavx::passes<Inv>(plan, work, n, tw, kSqrtHalf, StoreInterleaved{out});
    else
        fftavx::passes<Inv>(plan, work, n, tw, kSqrtHalf, StoreQuads{out});
}

template <bool Inv>
QOR_TARGET_AVX void inCache(const double* src, double* dst, uint64_t M, const double* tw, const int32_t* bitRev,
                            double* work)
{
    const int64_t n = int64_t(M);
    const Plan plan = planOf(log2Of(M));
    double* area = (src != dst && aligned32(dst)) ? dst : work;
    gatherFirst<Inv>(plan, InterleavedSource{src}, area, n, bitRev, kSqrtHalf);
    finish<Inv, true>(plan, area, dst, n, tw);
}

// The full forward form whose last pass writes quads back into the work area.
QOR_TARGET_AVX void inCacheQuads(const double* src, uint64_t M, const double* tw, const int32_t* bitRev, double* work)
{
    const int64_t n = int64_t(M);
    const Plan plan = planOf(log2Of(M));
    gatherFirst<false>(plan, InterleavedSource{src}, work, n, bitRev, kSqrtHalf);
    fftavx::passes<false>(plan, work, n, tw, kSqrtHalf, StoreQuads{work});
}

// Sub form: the data is in bit-reversed order; the first pass takes the radix-4 DFTs of the four
// consecutive values 4m .. 4m+3, four groups at a time.
template <bool Inv>
QOR_TARGET_AVX void inCacheSub(double* data, uint64_t M, const double* tw, double* work, int32_t mode)
{
    const int64_t n = int64_t(M);
    const Plan plan = planOf(log2Of(M));
    double* area = aligned32(data) ? data : work;
    for (int64_t m = 0; m < n; m += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(data + 2 * m) + 512, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(data + 2 * m) + 576, _MM_HINT_T0);
        const double* p = data + 2 * m;
        Q y[4];
        for (int t = 0; t < 4; ++t)
            y[partialAt<4>(t)] = gather(p + 2 * t, p + 8 + 2 * t, p + 16 + 2 * t, p + 24 + 2 * t);
        dft<4, Inv>(y);
        transpose(y);
        for (int g = 0; g < 4; ++g)
            storeQ(area + 2 * m + 8 * g, y[g]);
    }
    if (mode == 1)
        finish<Inv, true>(plan, area, data, n, tw);
    else
        finish<Inv, false>(plan, area, data, n, tw);
}

} // namespace

void dspFftInCacheFwdAvx(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                         double* work)
{
    inCache<false>(src, dst, M, twiddles, bitRev, work);
}

void dspFftInCacheFwdQuadsAvx(const double* src, uint64_t M, const double* twiddles, const int32_t* bitRev,
                              double* work)
{
    inCacheQuads(src, M, twiddles, bitRev, work);
}

void dspFftInCacheInvAvx(const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev,
                         double* work)
{
    inCache<true>(src, dst, M, twiddles, bitRev, work);
}

void dspFftInCacheSubFwdAvx(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode)
{
    inCacheSub<false>(data, M, twiddles, work, outputMode);
}

void dspFftInCacheSubInvAvx(double* data, uint64_t M, const double* twiddles, double* work, int32_t outputMode)
{
    inCacheSub<true>(data, M, twiddles, work, outputMode);
}

} // namespace qor
