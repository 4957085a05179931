/*
 * Supplies two separate steps of a large FFT for the SSSE3 and SSE4.1 levels. The decimated step
 * samples lanes 0 and 1 of an input laid out in rows of eight complex values, and transforms each
 * lane of n values; interleaved and split sources differ only in the sampling lambda. The final
 * step runs one radix-8 pass over eight blocks of a values, and its two forms differ only in the
 * store lambda. With a = n its legs have the layout decimated leaves for its lanes, block after
 * block. No state is kept, so callers supply matching tables and buffers.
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

// Complex values per input row of the decimated sub-transforms: lane L of row x is value 8x + L.
constexpr int64_t kRow = 8;

// Both lanes' first pass into work (lane 1 from value n on), then the later passes over the 2n
// values, the last one storing into dst (pair-split, aligned or not).
template <bool Inv, class Sample>
void decimated(double* work, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev, Sample sample)
{
    int32_t radices[16];
    // The SSSE3 plan is used for both instruction sets, so the twiddle table must follow the stage
    // order of that level for size n, not for 2n.
    const int32_t passes = dspFftStageRadices(kDspLevelSsse3, fftsplit::log2Of(n), radices);
    const int R = radices[0];
    const int64_t legs = n / R;
    // Lane 1 is sampled after lane 0 has been written to work, so work must not overlap the input.
    // Lanes 2 to 7 are not read; another pair needs a shifted source pointer.
    for (int lane = 0; lane < 2; ++lane) {
        fftsplit::firstPass<Inv>(fftsplit::unit(work, lane * n), n, R, [&](int64_t g, int t) {
            // The table holds twice the reversed index, hence the halving, and radix 8 uses every
            // second entry, as in firstPassBitRev. Leg t lies t * legs rows further on. With n =
            // 64, R = 8 and q0 = 4, lane 1 reads rows 4, 12, ..., 60, which are values 33, 97,
            // ..., 481.
            const int64_t q0 = (R == 4 ? bitRev[g] : bitRev[2 * g]) / 2;
            return sample(kRow * (q0 + t * legs) + lane);
        });
    }
    // Tested once, because steps of whole complex values are 16 bytes and cannot change the
    // alignment.
    const bool aligned = fft::isAligned16(dst);
    // Passing 2n values with the plan of n only doubles the groups in each pass. The last pass
    // ends at sub-transforms of n values, so the lanes are never mixed.
    fftsplit::laterPasses<Inv>(work, 2 * n, radices, passes, twiddles, [dst, aligned](int64_t v, C2 x) {
        double* p = fftsplit::unit(dst, v);
        if (aligned) {
            fft::storeUnit(p, x);
            return;
        }
        // Same layout as storeUnit, two real parts and then two imaginary parts, but without its
        // alignment requirement.
        _mm_storeu_pd(p, x.re);
        _mm_storeu_pd(p + 2, x.im);
    });
}

// When dst is the source or is unaligned, all passes but the last stay in work, and dst is first
// written once the whole input has been sampled.
template <bool Inv>
void interleavedInput(const double* src, double* dst, int64_t n, const double* twiddles, const int32_t* bitRev,
                      double* work)
{
    // dst serves as the work area when it can: aligned, and not the input still to be read.
    double* area = fft::isAligned16(dst) && dst != src ? dst : work;
    decimated<Inv>(area, dst, n, twiddles, bitRev, [src](int64_t v) { return C1{_mm_loadu_pd(src + 2 * v)}; });
}

// There is no separate work area: dst receives the first pass while re and im are still being
// read, so it must not overlap either of them.
template <bool Inv>
void splitInput(const double* re, const double* im, double* dst, int64_t n, const double* twiddles,
                const int32_t* bitRev)
{
    // _mm_set_pd takes the high half first, so this puts re in the low half, the same (re, im)
    // order an interleaved load gives.
    decimated<Inv>(dst, dst, n, twiddles, bitRev, [re, im](int64_t v) { return C1{_mm_set_pd(im[v], re[v])}; });
}

// The eight legs of column pair j in natural residue order, leg m times twiddle m of the record.
template <bool Inv, class Store>
void finalPass8(const double* src, int64_t a, int64_t count, const double* twiddles, Store store)
{
    // The test comes after the body, so at least one pair is processed, even for a count of zero,
    // and an odd count is rounded up: count = 3 handles columns 0 to 3.
    int64_t j = 0;
    do {
        // A column pair owns seven records of four doubles, one for each of legs 1 to 7, hence 28.
        // For j = 2, leg 3 reads its factors at twiddles + 28 + 8.
        const double* rec = twiddles + (j / 2) * 28;
        C2 y[8];
        for (int m = 0; m < 8; ++m) {
            // loadUnit is an aligned load, so src must be 16-byte aligned; the record loads ask
            // the same of twiddles. With a = 64 and j = 2 the legs start at values 2, 66, ...,
            // 450.
            const C2 leg = fft::loadUnit(fftsplit::unit(src, m * a + j));
            y[m] = m == 0 ? leg : fft::twiddle<Inv>(leg, rec + 4 * (m - 1));
        }
        fftsplit::dft<Inv>(y, 8);
        // Storing starts only after all eight legs are in y, so outputs may replace the values
        // just read. Output q goes to block q, which gives natural order.
        for (int q = 0; q < 8; ++q)
            store(q * a + j, y[q]);
        j += 2;
        count -= 2;
    } while (count > 0);
}

template <bool Inv>
void finalInterleaved(const double* src, double* dst, int64_t a, int64_t count, const double* twiddles)
{
    // A value takes two doubles here, hence 2 * v; the store does not need an aligned dst.
    finalPass8<Inv>(src, a, count, twiddles, [dst](int64_t v, C2 x) { fft::storeInterleaved(dst + 2 * v, x); });
}

template <bool Inv>
void finalSplit(const double* src, double* dstRe, double* dstIm, int64_t a, int32_t count, const double* twiddles)
{
    // Each part has its own array with one double per value, so v is not doubled as it is for
    // interleaved output.
    finalPass8<Inv>(src, a, count, twiddles, [dstRe, dstIm](int64_t v, C2 x) {
        _mm_storeu_pd(dstRe + v, x.re);
        _mm_storeu_pd(dstIm + v, x.im);
    });
}

} // namespace

// One source built for the SSSE3 and the SSE4.1 level.
#define QOR_FFT_DECIMATED_MEMBERS(Target, Suffix)                                                                      \
    Target void dspFftDecimatedFwd##Suffix(const double* src, double* dst, int64_t n, const double* twiddles,          \
                                           const int32_t* bitRev, double* work)                                        \
    {                                                                                                                  \
        interleavedInput<false>(src, dst, n, twiddles, bitRev, work);                                                  \
    }                                                                                                                  \
    Target void dspFftDecimatedInv##Suffix(const double* src, double* dst, int64_t n, const double* twiddles,          \
                                           const int32_t* bitRev, double* work)                                        \
    {                                                                                                                  \
        interleavedInput<true>(src, dst, n, twiddles, bitRev, work);                                                   \
    }                                                                                                                  \
    Target void dspFftSplitDecimatedFwd##Suffix(const double* re, const double* im, double* dst, int64_t n,            \
                                                const double* twiddles, const int32_t* bitRev)                         \
    {                                                                                                                  \
        splitInput<false>(re, im, dst, n, twiddles, bitRev);                                                           \
    }                                                                                                                  \
    Target void dspFftSplitDecimatedInv##Suffix(const double* re, const double* im, double* dst, int64_t n,            \
                                                const double* twiddles, const int32_t* bitRev)                         \
    {                                                                                                                  \
        splitInput<true>(re, im, dst, n, twiddles, bitRev);                                                            \
    }                                                                                                                  \
    Target void dspFftFinalPass8InterleavedFwd##Suffix(const double* src, double* dst, int64_t a, int64_t count,       \
                                                       const double* twiddles)                                         \
    {                                                                                                                  \
        finalInterleaved<false>(src, dst, a, count, twiddles);                                                         \
    }                                                                                                                  \
    Target void dspFftFinalPass8InterleavedInv##Suffix(const double* src, double* dst, int64_t a, int64_t count,       \
                                                       const double* twiddles)                                         \
    {                                                                                                                  \
        finalInterleaved<true>(src, dst, a, count, twiddles);                                                          \
    }                                                                                                                  \
    Target void dspFftFinalPass8SplitFwd##Suffix(const double* src, double* dstRe, double* dstIm, int64_t a,           \
                                                 int32_t count, const double* twiddles)                                \
    {                                                                                                                  \
        finalSplit<false>(src, dstRe, dstIm, a, count, twiddles);                                                      \
    }                                                                                                                  \
    Target void dspFftFinalPass8SplitInv##Suffix(const double* src, double* dstRe, double* dstIm, int64_t a,           \
                                                 int32_t count, const double* twiddles)                                \
    {                                                                                                                  \
        finalSplit<true>(src, dstRe, dstIm, a, count, twiddles);                                                       \
    }

// Both expansions share the templates and the radix plan, so they accept the same tables, and a
// change to a helper affects both levels.
QOR_FFT_DECIMATED_MEMBERS(QOR_TARGET_SSSE3, Ssse3)
QOR_FFT_DECIMATED_MEMBERS(QOR_TARGET_SSE41, Sse41)

#undef QOR_FFT_DECIMATED_MEMBERS

} // namespace qor
