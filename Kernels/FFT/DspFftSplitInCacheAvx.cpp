// The split-array complex FFTs of processor level 5 (AVX): the level's pass sequence
// (DspFftPassesAvx.h) with its first pass reading split arrays and its last pass writing them,
// and sqrt(1/2) one unit in the last place below the nearest double, as the split family holds it.
#include "Kernels/FFT/DspFftPassesAvx.h"
#include "Kernels/FFT/DspFftSplit.h"

namespace qor {

using namespace fftavx;

namespace {

// 0x3FE6A09E667F3BCC.
constexpr double kSplitSqrtHalf = 0.7071067811865475;

template <bool Inv>
QOR_TARGET_AVX void inCache(const double* inRe, const double* inIm, double* outRe, double* outIm, int32_t n,
                            const double* tw, const int32_t* bitRev, double* work)
{
    const Plan plan = planOf(log2Of(uint64_t(n)));
    gatherFirst<Inv>(plan, SplitSource{inRe, inIm}, work, n, bitRev, kSplitSqrtHalf);
    passes<Inv>(plan, work, n, tw, kSplitSqrtHalf, StoreSplit{outRe, outIm});
}

// The first pass over bit-reversed data for the values c .. c + count - 1: the run 4G .. 4G+3
// is group G (value 4G + t holds residue rev_2(t)); sixteen values, four groups, per step.
struct BitReversedFirst {
    const double* re;
    const double* im;
    double* work;
    template <bool Inv>
    QOR_AVX_INLINE void run(int64_t c, int64_t count) const
    {
        for (int64_t m = c; m < c + count; m += 16) {
            Q x[4];
            for (int r = 0; r < 4; ++r)
                x[r] = {_mm256_loadu_pd(re + m + 4 * r), _mm256_loadu_pd(im + m + 4 * r)};
            transpose(x); // x[t]: value t of each of the four groups
            Q y[4];
            for (int t = 0; t < 4; ++t)
                y[partialAt<4>(t)] = x[t];
            dft<4, Inv>(y);
            transpose(y);
            for (int g = 0; g < 4; ++g)
                storeQ(work + 2 * (m + 4 * g), y[g]);
        }
    }
};

template <bool Inv>
struct FirstByChunk {
    BitReversedFirst first;
    QOR_AVX_INLINE void operator()(int64_t c) const { first.run<Inv>(c, kChunk); }
};

template <bool Inv>
QOR_TARGET_AVX void block(double* re, double* im, int64_t n, const double* tw, double* work)
{
    // From 2048 values on the plan starts with radix 4 and has block passes, so every block runs
    // its own first pass.
    const Plan plan = planOf(log2Of(uint64_t(n)));
    passes<Inv>(plan, work, n, tw, kSplitSqrtHalf, StoreSplit{re, im}, FirstByChunk<Inv>{{re, im, work}});
}

} // namespace

void dspFftSplitInCacheFwdAvx(const double* inRe, const double* inIm, double* outRe, double* outIm, int32_t n,
                              const double* twiddles, const int32_t* bitRev, double* work)
{
    inCache<false>(inRe, inIm, outRe, outIm, n, twiddles, bitRev, work);
}

void dspFftSplitInCacheInvAvx(const double* inRe, const double* inIm, double* outRe, double* outIm, int32_t n,
                              const double* twiddles, const int32_t* bitRev, double* work)
{
    inCache<true>(inRe, inIm, outRe, outIm, n, twiddles, bitRev, work);
}

void dspFftSplitBlockFwdAvx(double* re, double* im, int64_t n, const double* twiddles, double* work)
{
    block<false>(re, im, n, twiddles, work);
}

void dspFftSplitBlockInvAvx(double* re, double* im, int64_t n, const double* twiddles, double* work)
{
    block<true>(re, im, n, twiddles, work);
}

} // namespace qor
