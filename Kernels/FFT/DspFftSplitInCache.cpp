/*
 * Runs complex FFTs whose real and imaginary parts lie in separate arrays, using the shared pass
 * engine. The first pass gathers samples from the split arrays into the pair-split work area, the
 * middle passes run in place there, and the last one stores to split arrays again. inCache takes
 * natural order and finds its samples through the bit-reversal table, while block takes data
 * already bit-reversed and needs no table. The level only selects the radix plan, which the
 * twiddle table must have been built for.
 */
#include "Kernels/DspStatus.h"
#include "Kernels/DspTarget.h"
#include "Kernels/FFT/DspFftSplit.h"
#include "Kernels/FFT/DspFftSplitPasses.h"
#include "Kernels/FFT/FftTables.h"

namespace qor {

namespace {

using fftsplit::C1;
using fftsplit::C2;

inline C1 splitValue(const double* re, const double* im, int64_t i)
{
    // _mm_set_pd takes the high half first, so re ends up in the low half and im in the high half.
    return {_mm_set_pd(im[i], re[i])};
}

// Stores to split arrays, value v and v + 1 at once.
inline auto splitStore(double* re, double* im)
{
    // The pointers are captured by value and the stores are unaligned, so the output arrays need
    // no 16-byte alignment.
    return [re, im](int64_t v, C2 x) {
        _mm_storeu_pd(re + v, x.re);
        _mm_storeu_pd(im + v, x.im);
    };
}

// The first pass gathers group g from the samples q0 + t n/R, q0 = rev(g) over log2(n/R) bits,
// read from the plain table (entry i = 2 rev(i) over log2 n - 2 bits).
template <bool Inv>
void inCache(int32_t level, const double* inRe, const double* inIm, double* outRe, double* outIm, int32_t n,
             const double* twiddles, const int32_t* bitRev, double* work)
{
    // One radix-8 butterfly is the whole transform here. All eight values are loaded before the
    // first store, so the output may be the input.
    if (n == 8) {
        C1 y[8];
        for (int t = 0; t < 8; ++t)
            y[t] = splitValue(inRe, inIm, t);
        fftsplit::dft<Inv>(y, 8);
        for (int q = 0; q < 8; ++q) {
            _mm_storel_pd(outRe + q, y[q].v);
            _mm_storeh_pd(outIm + q, y[q].v);
        }
        return;
    }
    int32_t radices[16];
    const int32_t passes = dspFftStageRadices(level, fftsplit::log2Of(n), radices);
    // 4 or 8: the engine's dft treats any radix other than 4 as 8.
    const int R = radices[0];
    const int64_t legs = n / R;
    fftsplit::firstPass<Inv>(work, n, R, [&](int64_t g, int t) {
        // For R = 8 the index is one bit shorter than the table's, and rev(2g) over b bits equals
        // rev(g) over b - 1. With n = 64 and g = 1, entry 2 is 2 rev(0010) = 8, so q0 = 4 and the
        // samples are 4, 12, .. 60.
        const int64_t q0 = (R == 4 ? bitRev[g] : bitRev[2 * g]) / 2;
        return splitValue(inRe, inIm, q0 + t * legs);
    });
    // Only the last of these passes writes the output, after the first pass has read all input, so
    // out may be in. The plan needs at least two passes, or nothing would be stored.
    fftsplit::laterPasses<Inv>(work, n, radices, passes, twiddles, splitStore(outRe, outIm));
}

// In place on bit-reversed data: group g is the run R g .. R g + R - 1, whose value R g + m holds
// residue rev(m).
template <bool Inv>
void block(int32_t level, double* re, double* im, int64_t n, const double* twiddles, double* work)
{
    int32_t radices[16];
    const int32_t passes = dspFftStageRadices(level, fftsplit::log2Of(n), radices);
    const int R = radices[0];
    const int* rev = R == 4 ? fftsplit::kRev4 : fftsplit::kRev8;
    // Sample t lies at offset rev[t] because the reversal is its own inverse: for R = 8, sample 1
    // is read from R g + 4.
    fftsplit::firstPass<Inv>(work, n, R, [&](int64_t g, int t) { return splitValue(re, im, R * g + rev[t]); });
    // re and im are overwritten only now, when work already holds all the values.
    fftsplit::laterPasses<Inv>(work, n, radices, passes, twiddles, splitStore(re, im));
}

} // namespace

#define QOR_FFT_SPLIT_MEMBERS(Target, Suffix, Level)                                                                   \
    Target void dspFftSplitInCacheFwd##Suffix(const double* inRe, const double* inIm, double* outRe, double* outIm,    \
                                              int32_t n, const double* twiddles, const int32_t* bitRev, double* work)  \
    {                                                                                                                  \
        inCache<false>(Level, inRe, inIm, outRe, outIm, n, twiddles, bitRev, work);                                    \
    }                                                                                                                  \
    Target void dspFftSplitInCacheInv##Suffix(const double* inRe, const double* inIm, double* outRe, double* outIm,    \
                                              int32_t n, const double* twiddles, const int32_t* bitRev, double* work)  \
    {                                                                                                                  \
        inCache<true>(Level, inRe, inIm, outRe, outIm, n, twiddles, bitRev, work);                                     \
    }                                                                                                                  \
    Target void dspFftSplitBlockFwd##Suffix(double* re, double* im, int64_t n, const double* twiddles, double* work)   \
    {                                                                                                                  \
        block<false>(Level, re, im, n, twiddles, work);                                                                \
    }                                                                                                                  \
    Target void dspFftSplitBlockInv##Suffix(double* re, double* im, int64_t n, const double* twiddles, double* work)   \
    {                                                                                                                  \
        block<true>(Level, re, im, n, twiddles, work);                                                                 \
    }

QOR_FFT_SPLIT_MEMBERS(, Sse2, kDspLevelSse2)
QOR_FFT_SPLIT_MEMBERS(QOR_TARGET_SSSE3, Ssse3, kDspLevelSsse3)
// The SSE4.1 members are the SSSE3 source built a second time: the same plan and steps.
QOR_FFT_SPLIT_MEMBERS(QOR_TARGET_SSE41, Sse41, kDspLevelSsse3)

#undef QOR_FFT_SPLIT_MEMBERS

} // namespace qor
