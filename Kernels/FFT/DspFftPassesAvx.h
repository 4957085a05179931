// The pass sequence of the level-5 (AVX) complex FFTs of 2^4 to 2^17 values over a quad-layout
// work area (the DspFft*Avx sources only): the interleaved in-cache FFT and the split-array FFTs
// share it, each with its own sources, stores and sqrt(1/2).
//
// Radix-4 and radix-8 passes as the level's stage rule places them (dspFftStageBits). The first
// pass gathers its inputs through the bit-reversal table (entries 4j: runs of four values per
// quarter of the source for radix 4, of two per eighth for radix 8), takes the twiddle-free
// R-point DFTs four at a time, one per lane, and transposes them into quads of the work area. From
// 2048 values on, the passes whose groups fit in 1024 values run chunk by chunk (16 KB stays in
// the first-level cache), each chunk reading the first twiddle sections anew; the rest sweep the
// whole array, the last one writing the destination.
#pragma once

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftQuadAvx.h"
#include "Kernels/FFT/FftTables.h"

namespace qor::fftavx {

inline constexpr int64_t kChunk = 1024;

inline int32_t log2Of(uint64_t n)
{
    return 63 - __builtin_clzll(n);
}

// The passes of order k: their radices (the first pass first), and how many of those after the
// first run per chunk.
struct Plan {
    int32_t radices[16];
    int32_t count = 0;
    int32_t chunked = 0;
};

inline Plan planOf(int32_t k)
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
inline int64_t sectionDoubles(int32_t R, int64_t d)
{
    return 2 * (R - 1) * d;
}

template <bool Inv, class Store>
QOR_TARGET_AVX void runPass(int32_t R, const double* in, int64_t count, int64_t d, const double* tw, double half,
                            Store store)
{
    if (R == 4)
        passTo<4, Inv>(in, count, d, tw, half, store);
    else
        passTo<8, Inv>(in, count, d, tw, half, store);
}

// Sources of the gathering first passes: the quad of the four values v .. v+3 (run4) and of the
// values a, a+1, b, b+1 (pairs), from interleaved complex values or from split arrays.
struct InterleavedSource {
    const double* src;
    QOR_AVX_INLINE Q run4(int64_t v) const
    {
        const double* p = src + 2 * v;
        return gather(p, p + 2, p + 4, p + 6);
    }
    QOR_AVX_INLINE Q pairs(int64_t a, int64_t b) const
    {
        return gather(src + 2 * a, src + 2 * a + 2, src + 2 * b, src + 2 * b + 2);
    }
};
struct SplitSource {
    const double* re;
    const double* im;
    QOR_AVX_INLINE Q run4(int64_t v) const { return {_mm256_loadu_pd(re + v), _mm256_loadu_pd(im + v)}; }
    QOR_AVX_INLINE static V pair(const double* p, int64_t a, int64_t b)
    {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p + a)), _mm_loadu_pd(p + b), 1);
    }
    QOR_AVX_INLINE Q pairs(int64_t a, int64_t b) const { return {pair(re, a, b), pair(im, a, b)}; }
};

// Radix-4 gather of the whole transform: iteration j reads the values r .. r+3, r = 2 *
// bitRev[4j], of each quarter (butterfly positions: offsets 0, n/2, n/4, 3n/4); the DFT of r + s
// becomes the quad at 4j + rev_4(s) n/4.
template <bool Inv, class Source>
QOR_TARGET_AVX void gather4(Source src, double* work, int64_t n, const int32_t* bitRev)
{
    const int64_t off[4] = {0, n / 2, n / 4, 3 * n / 4}; // also rev_4(s) n/4
    for (int64_t j = 0; j < n / 16; ++j) {
        const int64_t r = 2 * int64_t(bitRev[4 * j]);
        Q y[4];
        for (int t = 0; t < 4; ++t)
            y[partialAt<4>(t)] = src.run4(r + off[t]);
        dft<4, Inv>(y);
        transpose(y);
        for (int s = 0; s < 4; ++s)
            storeQ(work + 2 * (4 * j + off[s]), y[s]);
    }
}

// Radix-8 gather (n up to 1024): iteration j reads the values r, r + 1, r = bitRev[4j], of each
// eighth; the DFT of r + s becomes the two quads at 8j + s n/2. Two iterations share the lanes.
template <bool Inv, class Source>
QOR_TARGET_AVX void gather8(Source src, double* work, int64_t n, const int32_t* bitRev, double half)
{
    const V h = _mm256_set1_pd(half);
    for (int64_t j = 0; j < n / 16; j += 2) {
        const int64_t r0 = int64_t(bitRev[4 * j]);
        const int64_t r1 = int64_t(bitRev[4 * j + 4]);
        Q y[8];
        for (int t = 0; t < 8; ++t) {
            const int64_t o = partialAt<8>(t) * (n / 8);
            y[partialAt<8>(t)] = src.pairs(r0 + o, r1 + o);
        }
        dft<8, Inv>(y, h);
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

// The first pass of the plan from src into the work area.
template <bool Inv, class Source>
QOR_TARGET_AVX void gatherFirst(const Plan& plan, Source src, double* work, int64_t n, const int32_t* bitRev,
                                double half)
{
    if (plan.radices[0] == 8)
        gather8<Inv>(src, work, n, bitRev, half);
    else
        gather4<Inv>(src, work, n, bitRev);
}

// For passes whose first pass is done before them.
struct NoChunkStart {
    void operator()(int64_t) const {}
};

// The passes after the first over the work area, the last one through `last`. chunkStart(c) runs
// before the chunked passes of the chunk at value c (the first pass, where it runs by chunks).
template <bool Inv, class Last, class ChunkStart = NoChunkStart>
QOR_TARGET_AVX void passes(const Plan& plan, double* work, int64_t n, const double* tw, double half, Last last,
                           ChunkStart chunkStart = {})
{
    int64_t span = plan.radices[0];
    int32_t s = 1;
    if (plan.chunked > 0) {
        const double* twChunk = tw;
        int64_t spanChunk = span;
        for (int64_t c = 0; c < n; c += kChunk) {
            chunkStart(c);
            twChunk = tw;
            spanChunk = span;
            for (int32_t i = 0; i < plan.chunked; ++i) {
                const int32_t R = plan.radices[1 + i];
                runPass<Inv>(R, work + 2 * c, kChunk, spanChunk, twChunk, half, StoreQuads{work + 2 * c});
                twChunk += sectionDoubles(R, spanChunk);
                spanChunk *= R;
            }
        }
        tw = twChunk;
        span = spanChunk;
        s += plan.chunked;
    }
    for (; s < plan.count - 1; ++s) {
        runPass<Inv>(plan.radices[s], work, n, span, tw, half, StoreQuads{work});
        tw += sectionDoubles(plan.radices[s], span);
        span *= plan.radices[s];
    }
    runPass<Inv>(plan.radices[s], work, n, span, tw, half, last);
}

} // namespace qor::fftavx
