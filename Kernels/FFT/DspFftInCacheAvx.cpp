// The in-cache complex FFT of processor level 5 (AVX): 2^7 to 2^17 values in the quad layout,
// radix-4 and radix-8 passes as the level's stage rule places them (dspFftStageBits).
//
// The first pass gathers its inputs through the bit-reversal table (entries 4j: runs of four
// values per quarter of the source for radix 4, of two per eighth for radix 8), takes the
// twiddle-free R-point DFTs four at a time, one per lane, and transposes them into quads of the
// work area. From 2048 values on, the passes whose groups fit in 1024 values run chunk by chunk
// (16 KB stays in the first-level cache), each chunk reading the first twiddle sections anew; the
// rest sweep the whole array, the last one writing the destination.
#include "Kernels/FFT/DspFftInCache.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftQuadAvx.h"
#include "Kernels/FFT/FftTables.h"

#include <xmmintrin.h>

namespace qor {

using namespace fftavx;

namespace {

constexpr int64_t kChunk = 1024;

int32_t log2Of(uint64_t n)
{
    return 63 - __builtin_clzll(n);
}

// The passes of order k after the first: their radices, and how many of them run per chunk.
struct Plan {
    int32_t radices[16];
    int32_t count = 0;
    int32_t chunked = 0;
};

Plan planOf(int32_t k)
{
    Plan plan;
    plan.count = dspFftStageRadices(kDspLevelAvx, k, plan.radices);
    if (int64_t(1) << k < 2 * kChunk)
        return plan;
    int64_t span = plan.radices[0];
    for (int32_t s = 1; s < plan.count - 1 && span * plan.radices[s] <= kChunk; ++s) {
        span *= plan.radices[s];
        ++plan.chunked;
    }
    return plan;
}

// Doubles of the twiddle section of a pass of radix R and span d.
int64_t sectionDoubles(int32_t R, int64_t d)
{
    return 2 * (R - 1) * d;
}

template <bool Inv, bool Interleaved = false>
QOR_TARGET_AVX void runPass(int32_t R, const double* in, double* out, int64_t count, int64_t d, const double* tw)
{
    if (R == 4)
        pass<4, Inv, Interleaved>(in, out, count, d, tw);
    else
        pass<8, Inv, Interleaved>(in, out, count, d, tw);
}

// Radix-4 gather of the whole transform (n above 1024): iteration j reads the values r .. r+3,
// r = 2 * bitRev[4j], of each quarter (butterfly positions: offsets 0, n/2, n/4, 3n/4); the DFT of
// r + s becomes the quad at 4j + rev_4(s) n/4.
template <bool Inv>
QOR_TARGET_AVX void gather4(const double* src, double* work, int64_t n, const int32_t* bitRev)
{
    const int64_t off[4] = {0, n / 2, n / 4, 3 * n / 4};
    const int64_t to[4] = {0, n / 2, n / 4, 3 * n / 4}; // rev_4(s) n/4
    for (int64_t j = 0; j < n / 16; ++j) {
        const int64_t r = 2 * int64_t(bitRev[4 * j]);
        Q y[4];
        for (int t = 0; t < 4; ++t) {
            const double* p = src + 2 * (r + off[t]);
            y[partialAt<4>(t)] = gather(p, p + 2, p + 4, p + 6);
        }
        dft<4, Inv>(y);
        transpose(y);
        for (int s = 0; s < 4; ++s)
            storeQ(work + 2 * (4 * j + to[s]), y[s]);
    }
}

// Radix-8 gather (n up to 1024): iteration j reads the values r, r + 1, r = bitRev[4j], of each
// eighth; the DFT of r + s becomes the two quads at 8j + s n/2. Two iterations share the lanes.
template <bool Inv>
QOR_TARGET_AVX void gather8(const double* src, double* work, int64_t n, const int32_t* bitRev)
{
    for (int64_t j = 0; j < n / 16; j += 2) {
        const int64_t r0 = int64_t(bitRev[4 * j]);
        const int64_t r1 = int64_t(bitRev[4 * j + 4]);
        Q y[8];
        for (int t = 0; t < 8; ++t) {
            const int64_t o = partialAt<8>(t) * (n / 8);
            const double* a = src + 2 * (r0 + o);
            const double* b = src + 2 * (r1 + o);
            y[partialAt<8>(t)] = gather(a, a + 2, b, b + 2);
        }
        dft<8, Inv>(y);
        transpose(y);
        transpose(y + 4);
        // Lane L: iteration j + L/2, value s = L % 2.
        for (int L = 0; L < 4; ++L) {
            double* at = work + 2 * (8 * (j + L / 2) + (L % 2) * (n / 2));
            storeQ(at, y[L]);
            storeQ(at + 8, y[4 + L]);
        }
    }
}

// The passes after the first over the work area; the last one writes `out` (interleaved when
// Interleaved, else quads).
template <bool Inv, bool Interleaved>
QOR_TARGET_AVX void passes(const Plan& plan, double* work, double* out, int64_t n, const double* tw)
{
    int64_t span = plan.radices[0];
    int32_t s = 1;
    if (plan.chunked > 0) {
        const double* twChunk = tw;
        int64_t spanChunk = span;
        for (int64_t c = 0; c < n; c += kChunk) {
            twChunk = tw;
            spanChunk = span;
            for (int32_t i = 0; i < plan.chunked; ++i) {
                const int32_t R = plan.radices[1 + i];
                runPass<Inv>(R, work + 2 * c, work + 2 * c, kChunk, spanChunk, twChunk);
                twChunk += sectionDoubles(R, spanChunk);
                spanChunk *= R;
            }
        }
        tw = twChunk;
        span = spanChunk;
        s += plan.chunked;
    }
    for (; s < plan.count - 1; ++s) {
        runPass<Inv>(plan.radices[s], work, work, n, span, tw);
        tw += sectionDoubles(plan.radices[s], span);
        span *= plan.radices[s];
    }
    runPass<Inv, Interleaved>(plan.radices[s], work, out, n, span, tw);
}

template <bool Inv>
QOR_TARGET_AVX void inCache(const double* src, double* dst, uint64_t M, const double* tw, const int32_t* bitRev,
                            double* work)
{
    const int64_t n = int64_t(M);
    const Plan plan = planOf(log2Of(M));
    double* area = (src != dst && aligned32(dst)) ? dst : work;
    if (plan.radices[0] == 8)
        gather8<Inv>(src, area, n, bitRev);
    else
        gather4<Inv>(src, area, n, bitRev);
    passes<Inv, true>(plan, area, dst, n, tw);
}

// The full forward form whose last pass writes quads back into the work area.
QOR_TARGET_AVX void inCacheQuads(const double* src, uint64_t M, const double* tw, const int32_t* bitRev, double* work)
{
    const int64_t n = int64_t(M);
    const Plan plan = planOf(log2Of(M));
    if (plan.radices[0] == 8)
        gather8<false>(src, work, n, bitRev);
    else
        gather4<false>(src, work, n, bitRev);
    passes<false, false>(plan, work, work, n, tw);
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
        passes<Inv, true>(plan, area, data, n, tw);
    else
        passes<Inv, false>(plan, area, data, n, tw);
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
