/*
 * Computes real FFTs of 2^n doubles, forward and inverse, through a complex FFT of half as many
 * values. The forward driver transforms the samples taken in pairs, folds the first value into the
 * two purely real bins and splits the remaining values in pairs k and M-k; the inverse driver
 * merges first and then runs the inverse complex FFT inside the destination. Each instruction-set
 * level is a table of function pointers and order ranges from which the two drivers choose a path.
 * The state is only read, and a work buffer is either the caller's or private to one call.
 */
#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/DspFftSsse3Movbe.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftInCache.h"
#include "Kernels/FFT/DspFftKernels.h"
#include "Kernels/FFT/DspFftLarge.h"
#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftMemory.h"
#include "Kernels/FFT/FftRealState.h"
#include "Kernels/FFT/FftTables.h"

#include <emmintrin.h>

#include <cstddef>

namespace qor {

namespace {

// Values per coarse entry of the two-level tables, and the doubles of its fine part.
constexpr int32_t kFineCount = 512;
// Each fine entry takes two doubles, cos and -sin, so the fine part is 1024 doubles or 8192 bytes,
// and the coarse pairs start directly behind it.
constexpr size_t kFineDoubles = 2 * kFineCount;
// More values than this make the scaling loop prefetch ahead.
constexpr int32_t kScalePrefetchCount = 131072;

// Complex product of coarse (cc, cs) and fine (fc, fs) twiddles, each stored as (cos, -sin).
inline void composeTwiddle(__m128d cc, __m128d cs, __m128d fc, __m128d fs, __m128d& c, __m128d& s)
{
    // Angles add under the product: cos(a+b) = cos a cos b - sin a sin b. Both sines are stored
    // negated, so their signs cancel in cs * fs and the result is again a (cos, -sin) pair.
    c = _mm_sub_pd(_mm_mul_pd(cc, fc), _mm_mul_pd(cs, fs));
    s = _mm_add_pd(_mm_mul_pd(cs, fc), _mm_mul_pd(cc, fs));
}

// Reads the values k, k+1 and M-k, M-k-1 (as lanes in that order), lets `step` compute the new
// values, and stores the k side first, so that at k + 1 = M/2 the M-k value stands.
template <class Step>
inline void pairStep(const double* src, double* dst, int64_t M, int64_t k, Step step)
{
    // All four values are loaded before anything is stored, which is what lets src and dst be the
    // same array. With M = 8 and k = 3 the lanes pair 3 with 5 and 4 with 4, so the middle value
    // is read twice and written twice.
    const __m128d a0 = _mm_loadu_pd(src + 2 * k);
    const __m128d a1 = _mm_loadu_pd(src + 2 * k + 2);
    const __m128d b1 = _mm_loadu_pd(src + 2 * (M - k - 1)); // value M-k-1
    const __m128d b0 = _mm_loadu_pd(src + 2 * (M - k));     // value M-k
    // Sorts real and imaginary parts into separate registers: lane 0 holds the pair k, M-k and
    // lane 1 the pair k+1, M-k-1, so a step can be written as if for one pair.
    __m128d are = _mm_unpacklo_pd(a0, a1), aim = _mm_unpackhi_pd(a0, a1);
    __m128d bre = _mm_unpacklo_pd(b0, b1), bim = _mm_unpackhi_pd(b0, b1);
    __m128d kre, kim, mre, mim;
    step(are, aim, bre, bim, kre, kim, mre, mim);
    _mm_storeu_pd(dst + 2 * k, _mm_unpacklo_pd(kre, kim));
    _mm_storeu_pd(dst + 2 * k + 2, _mm_unpackhi_pd(kre, kim));
    _mm_storeu_pd(dst + 2 * (M - k), _mm_unpacklo_pd(mre, mim));
    _mm_storeu_pd(dst + 2 * (M - k - 1), _mm_unpackhi_pd(mre, mim));
}

// Calls visit(k, c, s) for k = 1, 3, .. M/2 - 1 with the (cos, -sin) twiddles of k and k + 1 of a
// two-level table: 256 fine records {cos k, cos k+1, -sin k, -sin k+1} for k = 1 .. 512, then at
// 8192 bytes the coarse pairs (cos, -sin) of 512 j.
template <class Visit>
inline void walkTwoLevel(const double* table, int64_t M, Visit visit)
{
    // The loads of the fine records are aligned ones, so the table must start on a 16-byte
    // boundary.
    const double* coarse = table + kFineDoubles;
    // Each coarse entry covers 512 values of k, so M/2 has to be a multiple of 512; with a smaller
    // M the inner loop would run past the middle. For M = 2048 j takes 0 and 1, and the last visit
    // has k = 1 + 512 + 510 = 1023 = M/2 - 1.
    for (int64_t j = 0; 512 * j < M / 2; ++j) {
        const __m128d cc = _mm_set1_pd(coarse[2 * j]);
        const __m128d cs = _mm_set1_pd(coarse[2 * j + 1]);
        // A record of four doubles serves two values of k, hence the step of 2 and the offset 2 *
        // f. For k = 515, j is 1 and f is 2: the record holds fine angles 3 and 4, which the
        // coarse angle 512 turns into 515 and 516.
        for (int64_t f = 0; f < kFineCount; f += 2) {
            const double* rec = table + 2 * f;
            __m128d c, s;
            composeTwiddle(cc, cs, _mm_load_pd(rec), _mm_load_pd(rec + 2), c, s);
            visit(1 + 512 * j + f, c, s);
        }
    }
}

// Forward split of one pair with the halved one-level entries A = cos/2, B = (1 - sin)/2.
inline void splitOneLevel(__m128d A, __m128d B, __m128d are, __m128d aim, __m128d bre, __m128d bim, __m128d& kre,
                          __m128d& kim, __m128d& mre, __m128d& mim)
{
    // With a the value k and b the value M-k, d and s are the parts of a - conj(b), the term that
    // the twiddle multiplies.
    const __m128d d = _mm_sub_pd(are, bre);
    const __m128d s = _mm_add_pd(aim, bim);
    // Halving is already in the table, and the 1 inside B brings in d/2. Adding bre to W therefore
    // gives (are + bre)/2 plus the rotated part, with no separate halving of the inputs.
    const __m128d W = _mm_add_pd(_mm_mul_pd(A, s), _mm_mul_pd(B, d));
    const __m128d V = _mm_sub_pd(_mm_mul_pd(B, s), _mm_mul_pd(A, d));
    // The M-k side reuses W and V with the other input, because its rotated part differs only in
    // sign and conjugation. At the middle, where cos is 0 and sin is 1, A, B, W and V vanish and
    // the value just becomes its conjugate.
    kre = _mm_add_pd(bre, W);
    kim = _mm_sub_pd(V, bim);
    mre = _mm_sub_pd(are, W);
    mim = _mm_sub_pd(V, aim);
}

// Forward split of one pair with the twiddle (P, Q) = (cos, -sin), inputs halved first.
inline void splitTwoLevel(__m128d P, __m128d Q, __m128d are, __m128d aim, __m128d bre, __m128d bim, __m128d& kre,
                          __m128d& kim, __m128d& mre, __m128d& mim)
{
    // The composed twiddles are full size, unlike the one-level entries, so the factor 1/2 of the
    // split has to be applied to the inputs here.
    const __m128d half = _mm_set1_pd(0.5);
    are = _mm_mul_pd(are, half);
    aim = _mm_mul_pd(aim, half);
    bre = _mm_mul_pd(bre, half);
    bim = _mm_mul_pd(bim, half);
    const __m128d d = _mm_sub_pd(are, bre);
    const __m128d s = _mm_add_pd(aim, bim);
    // W and V are the real and imaginary parts of the rotated difference, (s - i d) * (P + i Q).
    // The k side adds them to the half sums, and the M-k side takes the conjugate of the half sums
    // minus the rotated part.
    const __m128d W = _mm_add_pd(_mm_mul_pd(s, P), _mm_mul_pd(d, Q));
    const __m128d V = _mm_sub_pd(_mm_mul_pd(s, Q), _mm_mul_pd(d, P));
    const __m128d sumRe = _mm_add_pd(are, bre);
    const __m128d difIm = _mm_sub_pd(aim, bim);
    kre = _mm_add_pd(sumRe, W);
    kim = _mm_add_pd(V, difIm);
    mre = _mm_sub_pd(sumRe, W);
    mim = _mm_sub_pd(V, difIm);
}

// Inverse merge of one pair with the twiddle (c, ns) = (cos, -sin).
inline void mergePair(__m128d c, __m128d ns, __m128d are, __m128d aim, __m128d bre, __m128d bim, __m128d& kre,
                      __m128d& kim, __m128d& mre, __m128d& mim)
{
    // Same sums and differences as in the forward split, but without the factor 1/2, so the merged
    // values come out twice as large. The first value gets the same doubling in the inverse
    // driver, which keeps the whole spectrum on one scale.
    const __m128d a = _mm_sub_pd(are, bre);
    const __m128d b = _mm_add_pd(aim, bim);
    const __m128d p = _mm_add_pd(are, bre);
    const __m128d q = _mm_sub_pd(aim, bim);
    // P = -sin*a - cos*b, Q = cos*a - sin*b
    const __m128d P = _mm_sub_pd(_mm_mul_pd(ns, a), _mm_mul_pd(c, b));
    const __m128d Q = _mm_add_pd(_mm_mul_pd(c, a), _mm_mul_pd(ns, b));
    // At the middle value both inputs are equal, a and q are 0, c is 0 and ns is -1, so 3 + 4i
    // becomes 6 - 8i: the conjugate, doubled.
    kre = _mm_add_pd(p, P);
    kim = _mm_add_pd(Q, q);
    mre = _mm_sub_pd(p, P);
    mim = _mm_sub_pd(Q, q);
}

// The work buffer of one transform: the caller's, from its first 32-byte-aligned address, or a
// private one. ok() is false when the private allocation failed.
class WorkBuffer {
public:
    // A state that needs no work area leaves the data pointer null and still counts as success, so
    // ok() and not data() tells whether the transform may go on.
    WorkBuffer(const DspFftRealState* state, uint8_t* work)
    {
        if (state->workSize <= 0)
            return;
        if (work != nullptr) {
            // Rounds up to a multiple of 32, for example 0x1008 to 0x1020. This can skip up to 31
            // bytes, so a caller's block that is not aligned needs that much room beyond what the
            // FFT uses.
            const uintptr_t p = (reinterpret_cast<uintptr_t>(work) + 31) & ~uintptr_t(31);
            m_data = reinterpret_cast<double*>(p);
            return;
        }
        // Only a block allocated here is remembered as owned; for a caller's buffer the pointer
        // stays null, and the caller keeps the duty to free it.
        m_owned = dspWorkBufferAlloc(state->workSize);
        m_data = static_cast<double*>(m_owned);
        m_failed = m_owned == nullptr;
    }
    ~WorkBuffer() { dspWorkBufferFree(m_owned); }
    // A copy would hold the same owned pointer, and the block would be freed twice.
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    bool ok() const { return !m_failed; }
    double* data() const { return m_data; }

private:
    double* m_data = nullptr;
    void* m_owned = nullptr;
    bool m_failed = false;
};

// The split and the merge read the two-level table form from this many complex values on (the
// form the level's initialisation built).
int32_t twoLevelSize(int32_t level)
{
    // The split order counts real values and the drivers' M counts complex ones, hence the minus
    // 1: a split order of 12 would mean 2048 complex values.
    return int32_t(1) << (dspFftTwoLevelSplitOrder(level) - 1);
}

// Works on values 1 to M-1 only; value 0 holds the two real bins and is folded by the driver. The
// threshold must match the one used when the table was built, since the two forms have different
// layouts and entries.
void splitFwd(double* data, int32_t M, const double* table, int32_t twoLevelFrom)
{
    if (M < twoLevelFrom) {
        // Records of four doubles hold A for k and k+1, then B for the same two. For k = 3 the
        // record starts at double 4.
        for (int64_t k = 1; k < M / 2; k += 2) {
            const double* rec = table + 2 * (k - 1);
            const __m128d A = _mm_load_pd(rec);
            const __m128d B = _mm_load_pd(rec + 2);
            // The parameter pack carries the eight registers of the pair step by reference: four
            // inputs, then the four results that the step fills in.
            pairStep(data, data, M, k, [&](auto&... v) { splitOneLevel(A, B, v...); });
        }
        return;
    }
    walkTwoLevel(table, M, [&](int64_t k, __m128d c, __m128d s) {
        pairStep(data, data, M, k, [&](auto&... v) { splitTwoLevel(c, s, v...); });
    });
}

// src and dst must be the same array or not overlap at all: a pair is written before later pairs
// are read, so a shifted overlap would feed results back in as input.
void mergeInv(const double* src, double* dst, int32_t M, const double* table, int32_t twoLevelFrom)
{
    if (M < twoLevelFrom) {
        for (int64_t k = 1; k < M / 2; k += 2) {
            const double* rec = table + 2 * (k - 1);
            const __m128d c = _mm_load_pd(rec);
            const __m128d ns = _mm_load_pd(rec + 2);
            pairStep(src, dst, M, k, [&](auto&... v) { mergePair(c, ns, v...); });
        }
        return;
    }
    // Unlike the forward split, both table forms hold plain (cos, -sin) here, so the same merge
    // step serves either one.
    walkTwoLevel(table, M, [&](int64_t k, __m128d c, __m128d ns) {
        pairStep(src, dst, M, k, [&](auto&... v) { mergePair(c, ns, v...); });
    });
}

// Checks shared by the scaling entry points. Null and length are tested before the factor, so bad
// arguments are reported even when a factor of 1 would leave nothing to do.
int32_t scaleInPlace(double factor, double* data, int32_t count, int32_t (*zero)(double*, int32_t),
                     void (*loop)(double, double*, int32_t) = dspScaleLoop)
{
    if (data == nullptr)
        return kDspErrNull;
    if (count < 1)
        return kDspErrLength;
    if (factor == 1.0)
        return kDspOk;
    // Zero is filled in rather than multiplied, since infinity or NaN times 0 would give NaN. The
    // comparison also holds for -0.0, which therefore takes this way too.
    if (factor == 0.0)
        return zero(data, count);
    loop(factor, data, count);
    return kDspOk;
}

} // namespace

void dspFftRealSplitFwdSse2(double* data, int32_t M, int32_t, const double* table)
{
    splitFwd(data, M, table, twoLevelSize(kDspLevelSse2));
}
void dspFftRealSplitFwdSsse3(double* data, int32_t M, int32_t, const double* table)
{
    splitFwd(data, M, table, twoLevelSize(kDspLevelSsse3));
}
void dspFftRealSplitFwdSse41(double* data, int32_t M, int32_t, const double* table)
{
    splitFwd(data, M, table, twoLevelSize(kDspLevelSse41));
}

void dspFftRealMergeInvSse2(const double* src, double* dst, int32_t M, const double* table)
{
    mergeInv(src, dst, M, table, twoLevelSize(kDspLevelSse2));
}
void dspFftRealMergeInvSsse3(const double* src, double* dst, int32_t M, const double* table)
{
    mergeInv(src, dst, M, table, twoLevelSize(kDspLevelSsse3));
}
void dspFftRealMergeInvSse41(const double* src, double* dst, int32_t M, const double* table)
{
    mergeInv(src, dst, M, table, twoLevelSize(kDspLevelSse41));
}

void dspScaleLoop(double factor, double* data, int32_t count)
{
    int32_t i = 0;
    // When the array starts 8 bytes past a 16-byte boundary, one value is scaled alone so that the
    // vector accesses after it fall on boundaries. This saves time only: the loads and stores
    // accept any address.
    if (count >= 5 && (reinterpret_cast<uintptr_t>(data) & 15u) == 8u) {
        data[0] *= factor;
        i = 1;
    }
    const __m128d f = _mm_set1_pd(factor);
    const bool prefetch = count - i > kScalePrefetchCount;
    if (count >= 5) {
        // Runs while a full block of four is left. With 10 values and one scaled ahead, the blocks
        // start at 1 and 5, and the last value falls to the scalar loop.
        for (; i + 4 <= count; i += 4) {
            // Prefetches the block that comes next. In the last round the address may lie at the
            // end of the array, which does no harm because a prefetch is a hint and does not
            // fault.
            if (prefetch)
                _mm_prefetch(reinterpret_cast<const char*>(data + i + 4), _MM_HINT_NTA);
            _mm_storeu_pd(data + i, _mm_mul_pd(_mm_loadu_pd(data + i), f));
            _mm_storeu_pd(data + i + 2, _mm_mul_pd(_mm_loadu_pd(data + i + 2), f));
        }
    }
    // Finishes the up to three values behind the last block, and does all the work when there are
    // fewer than five.
    for (; i < count; ++i)
        data[i] *= factor;
}

int32_t dspScaleInPlace(double factor, double* data, int32_t count)
{
    return scaleInPlace(factor, data, count, dspZeroVec);
}
int32_t dspScaleInPlaceSsse3(double factor, double* data, int32_t count)
{
    return scaleInPlace(factor, data, count, dspZeroVecSsse3);
}
int32_t dspScaleInPlaceSse41(double factor, double* data, int32_t count)
{
    return scaleInPlace(factor, data, count, dspZeroVecSse41);
}
int32_t dspScaleInPlaceSsse3Movbe(double factor, double* data, int32_t count)
{
    return scaleInPlace(factor, data, count, dspZeroDoublesSsse3Movbe);
}

// Besides its own zero fill this level passes its own loop; the other scaling entry points here
// use the default one.
int32_t dspScaleInPlaceAvx(double factor, double* data, int32_t count)
{
    return scaleInPlace(factor, data, count, dspZeroVecAvx, dspScaleLoopAvx);
}

void* dspWorkBufferAlloc(int32_t bytes)
{
    // A size below 1 gives null, which the work buffer class would read as a failed allocation; it
    // therefore sorts out such sizes before calling.
    if (bytes < 1)
        return nullptr;
    return dspAlignedAlloc(bytes);
}

void dspWorkBufferFree(void* block)
{
    dspAlignedFree(block);
}

namespace {

// The pieces a level's transforms are made of, and the order ranges of its paths.
struct RealLevel {
    int32_t level;
    // The drivers test these limits in rising order: whole real kernels, then complex kernels,
    // then the in-cache FFT, and the large FFT for what is left up to the highest order.
    DspFftRealLevel paths;
    // The real kernels of these tables are indexed by the real order n, the complex ones by the
    // complex order n - 1.
    const DspFftKernelTables* fwd;
    const DspFftKernelTables* inv;
    void (*inCacheFwd)(const double*, double*, uint64_t, const double*, const int32_t*, double*);
    void (*inCacheInv)(const double*, double*, uint64_t, const double*, const int32_t*, double*);
    // Gets the whole state and not just its tables, because a large FFT applies the scaling
    // itself; the drivers do not scale after it.
    void (*largeFwd)(const DspFftRealState*, const double*, double*, int32_t, double*);
    void (*largeInv)(const DspFftRealState*, const double*, double*, int32_t, double*);
    // Works in place and leaves the first value alone, so it relies on the driver to fold that
    // one.
    void (*split)(double*, int32_t, int32_t, const double*);
    // May go from one array to another: it is the step that carries the spectrum from the source
    // to the destination.
    void (*merge)(const double*, double*, int32_t, const double*);
    int32_t (*scale)(double, double*, int32_t);
    // Optional: the in-cache forward FFT leaving its result in quads in the work area, and the split
    // that reads them (in place of the interleaving last pass, the fold and `split`) below
    // `quadsBelow` complex values.
    void (*inCacheFwdQuads)(const double*, uint64_t, const double*, const int32_t*, double*) = nullptr;
    void (*splitQuads)(const double*, double*, int32_t, const double*) = nullptr;
    // At 0 the comparison with M fails for every transform, so levels that leave the two pointers
    // above null do not reach them.
    int32_t quadsBelow = 0;
};

// The tables for levels 2, 3 and 4 and for SSE4.1 share one set of inverse kernels; AVX has its
// own.
const RealLevel kRealSse2 = {.level = kDspLevelSse2,
                             .paths = kDspFftRealLevels[kDspLevelSse2],
                             .fwd = &dspFftKernelsFwdSse2,
                             .inv = &dspFftKernelsInv,
                             .inCacheFwd = dspFftInCacheFwdSse2,
                             .inCacheInv = dspFftInCacheInvSse2,
                             .largeFwd = dspFftLargeSse2,
                             .largeInv = dspFftLargeInvSse2,
                             .split = dspFftRealSplitFwdSse2,
                             .merge = dspFftRealMergeInvSse2,
                             .scale = dspScaleInPlace};
// Level 4 runs level 2's kernels and in-cache FFT; its large-order FFT, split and merge are its own.
const RealLevel kRealSsse3 = {.level = kDspLevelSsse3,
                              .paths = kDspFftRealLevels[kDspLevelSsse3],
                              .fwd = &dspFftKernelsFwdSsse3,
                              .inv = &dspFftKernelsInv,
                              .inCacheFwd = dspFftInCacheFwdSsse3,
                              .inCacheInv = dspFftInCacheInvSsse3,
                              .largeFwd = dspFftLargeSsse3,
                              .largeInv = dspFftLargeInvSsse3,
                              .split = dspFftRealSplitFwdSsse3,
                              .merge = dspFftRealMergeInvSsse3,
                              .scale = dspScaleInPlaceSsse3};
// Level 3 runs level 2's kernels; its in-cache path reverses the bits first (a copy when the
// transform is out of place), and its merge takes one argument more.
const RealLevel kRealSsse3Movbe = {
    .level = kDspLevelSsse3Movbe,
    .paths = kDspFftRealLevels[kDspLevelSsse3Movbe],
    .fwd = &dspFftKernelsFwdSsse3,
    .inv = &dspFftKernelsInv,
    .inCacheFwd =
        [](const double* src, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev, double*) {
            // The passes expect bit-reversed input and run inside dst. Out of place, the reversing
            // copy leaves src unchanged; in place, the values have to be swapped instead. The work
            // area goes unused.
            if (src == dst)
                dspFftBitRevInPlaceSsse3Movbe(dst, int32_t(M), bitRev);
            else
                dspFftBitRevCopySsse3Movbe(src, dst, int32_t(M), bitRev);
            dspFftInCacheFwdSsse3Movbe(dst, int32_t(M), twiddles);
        },
    .inCacheInv =
        [](const double*, double* dst, uint64_t M, const double* twiddles, const int32_t* bitRev, double*) {
            // The source argument can be ignored because the inverse driver has already merged
            // into dst and passes dst for both.
            dspFftBitRevInPlaceSsse3Movbe(dst, int32_t(M), bitRev);
            dspFftInCacheInvSsse3Movbe(dst, int32_t(M), twiddles);
        },
    .largeFwd = dspFftLargeSsse3Movbe,
    .largeInv = dspFftLargeInvSsse3Movbe,
    .split = dspFftRealSplitFwdSsse3Movbe,
    .merge = [](const double* src, double* dst, int32_t M,
                const double* table) { dspFftRealMergeInvSsse3Movbe(src, dst, M, -1, table); },
    .scale = dspScaleInPlaceSsse3Movbe};
// Takes its kernels and in-cache FFT from the SSSE3 set; the large FFT, split, merge and scaling
// are its own functions.
const RealLevel kRealSse41 = {.level = kDspLevelSse41,
                              .paths = kDspFftRealLevels[kDspLevelSse41],
                              .fwd = &dspFftKernelsFwdSsse3,
                              .inv = &dspFftKernelsInv,
                              .inCacheFwd = dspFftInCacheFwdSsse3,
                              .inCacheInv = dspFftInCacheInvSsse3,
                              .largeFwd = dspFftLargeSse41,
                              .largeInv = dspFftLargeInvSse41,
                              .split = dspFftRealSplitFwdSse41,
                              .merge = dspFftRealMergeInvSse41,
                              .scale = dspScaleInPlaceSse41};
// Level 5 runs complex kernels of 16 to 64 values at real orders 5 to 7 and its in-cache FFT up to 18.
const RealLevel kRealAvx = {.level = kDspLevelAvx,
                            .paths = kDspFftRealLevels[kDspLevelAvx],
                            .fwd = &dspFftKernelsFwdAvx,
                            .inv = &dspFftKernelsInvAvx,
                            .inCacheFwd = dspFftInCacheFwdAvx,
                            .inCacheInv = dspFftInCacheInvAvx,
                            .largeFwd = dspFftLargeAvx,
                            .largeInv = dspFftLargeInvAvx,
                            .split = dspFftRealSplitFwdAvx,
                            .merge = dspFftRealMergeInvAvx,
                            .scale = dspScaleInPlaceAvx,
                            .inCacheFwdQuads = dspFftInCacheFwdQuadsAvx,
                            .splitQuads = dspFftRealSplitFwdQuadsAvx,
                            .quadsBelow = twoLevelSize(kDspLevelAvx)};

// The driver's checks, in this order: the state, its id, the vectors, then the state's order
// against the level's range (a state whose order the level cannot run would index its tables
// out of range).
int32_t checkTransform(const RealLevel& L, const double* src, const double* dst, const DspFftRealState* state)
{
    if (state == nullptr)
        return kDspErrNull;
    // The order and the tables are used only after the id matches. The level that built the state
    // is not compared here, so callers must pair a state with the entry points of its level.
    if (state->id != kDspFftStateId)
        return kDspErrState;
    if (src == nullptr || dst == nullptr)
        return kDspErrNull;
    if (state->order < 0 || state->order > L.paths.maxOrder)
        return kDspErrOrder;
    return kDspOk;
}

int32_t forward(const RealLevel& L, const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    const int32_t status = checkTransform(L, src, dst, state);
    if (status != kDspOk)
        return status;
    const DspFftRealLevel& paths = L.paths;
    const int32_t n = state->order;
    const bool scale = state->scaleForward != 0;
    const DspFftKernelTables& kernels = *L.fwd;
    // These kernels do the complete real transform, fold and split included, so the driver returns
    // at once and no work buffer is set up, even if the state asks for one.
    if (n <= paths.headerOnlyMax) {
        if (scale)
            kernels.realScaled[n](src, dst, state->factor);
        else
            kernels.real[n](src, dst);
        return kDspOk;
    }
    // Set up before dst is touched, so a failed allocation returns with the destination unchanged.
    // A private block is released on every return below.
    WorkBuffer buffer(state, work);
    if (!buffer.ok())
        return kDspErrAlloc;
    // The 2^n samples are read as M complex values, even samples as real parts and odd ones as
    // imaginary parts. For n = 10 that gives m = 9, M = 512 and 2 * M = 1024 doubles.
    const int32_t m = n - 1;
    const int32_t M = int32_t(1) << m;
    if (n <= paths.splitOnlyMax) {
        if (scale)
            kernels.complexScaled[m](src, dst, state->factor);
        else
            kernels.complex[m](src, dst);
    } else if (n <= paths.inCacheMax && M < L.quadsBelow) {
        // The scaling multiplies value by value, so it gives the same bits in quads.
        L.inCacheFwdQuads(src, uint64_t(M), state->twiddles, state->bitRev, buffer.data());
        // The factor may be applied ahead of the split because the split is linear: scaling its
        // inputs scales the result.
        if (scale)
            L.scale(state->factor, buffer.data(), 2 * M);
        // This split also handles the first value, so the path must return here; going on to the
        // common fold would combine that value a second time.
        L.splitQuads(buffer.data(), dst, M, state->splitForward);
        return kDspOk;
    } else if (n <= paths.inCacheMax) {
        L.inCacheFwd(src, dst, uint64_t(M), state->twiddles, state->bitRev, buffer.data());
        if (scale)
            L.scale(state->factor, dst, 2 * M);
    } else {
        L.largeFwd(state, src, dst, m, buffer.data());
    }
    // Value 0 holds the sum of the even samples and the sum of the odd samples. Their sum is bin 0
    // and their difference is bin M, both purely real, so they share the first two doubles: 10 and
    // 6 become 16 and 4. Both are read before either is overwritten.
    const double z0 = dst[0];
    const double z1 = dst[1];
    dst[0] = z0 + z1;
    dst[1] = z0 - z1;
    L.split(dst, M, 1, state->splitForward);
    return kDspOk;
}

int32_t inverse(const RealLevel& L, const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    const int32_t status = checkTransform(L, src, dst, state);
    if (status != kDspOk)
        return status;
    const DspFftRealLevel& paths = L.paths;
    const int32_t n = state->order;
    const bool scale = state->scaleInverse != 0;
    const DspFftKernelTables& kernels = *L.inv;
    if (n <= paths.headerOnlyMax) {
        if (scale)
            kernels.realScaled[n](src, dst, state->factor);
        else
            kernels.real[n](src, dst);
        return kDspOk;
    }
    WorkBuffer buffer(state, work);
    if (!buffer.ok())
        return kDspErrAlloc;
    const int32_t m = n - 1;
    const int32_t M = int32_t(1) << m;
    // Both real bins are read before dst is written, as dst may be src. The sums undo the forward
    // fold up to a factor of 2: 16 and 4 give 20 and 12, twice the original 10 and 6.
    const double x0 = src[0];
    const double xn = src[1];
    dst[0] = x0 + xn;
    dst[1] = x0 - xn;
    // From here on the transform lives in dst. When src is another array it is not read again, and
    // every later step works in place.
    L.merge(src, dst, M, state->splitInverse);
    if (n <= paths.splitOnlyMax) {
        if (scale)
            kernels.complexScaled[m](dst, dst, state->factor);
        else
            kernels.complex[m](dst, dst);
    } else if (n <= paths.inCacheMax) {
        // Without scaling, a forward transform followed by an inverse returns the samples times
        // 2^n: M from the complex FFT pair and 2 from the fold and merge.
        L.inCacheInv(dst, dst, uint64_t(M), state->twiddles, state->bitRev, buffer.data());
        if (scale)
            L.scale(state->factor, dst, 2 * M);
    } else {
        L.largeInv(state, dst, dst, m, buffer.data());
    }
    return kDspOk;
}

} // namespace

// The entry points differ only in the level table they hand on. work may be null, in which case a
// private buffer is allocated for the call if the state asks for one.
int32_t dspFftRealFwdSse2(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return forward(kRealSse2, src, dst, state, work);
}
int32_t dspFftRealInvSse2(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return inverse(kRealSse2, src, dst, state, work);
}
int32_t dspFftRealFwdSsse3(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return forward(kRealSsse3, src, dst, state, work);
}
int32_t dspFftRealInvSsse3(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return inverse(kRealSsse3, src, dst, state, work);
}
int32_t dspFftRealFwdSsse3Movbe(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return forward(kRealSsse3Movbe, src, dst, state, work);
}
int32_t dspFftRealInvSsse3Movbe(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return inverse(kRealSsse3Movbe, src, dst, state, work);
}
int32_t dspFftRealFwdSse41(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return forward(kRealSse41, src, dst, state, work);
}
int32_t dspFftRealInvSse41(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return inverse(kRealSse41, src, dst, state, work);
}

// This is the one level with the quads path: below its two-level threshold, in-cache orders are
// transformed in the work area, and dst is written only by the split.
int32_t dspFftRealFwdAvx(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return forward(kRealAvx, src, dst, state, work);
}
int32_t dspFftRealInvAvx(const double* src, double* dst, const DspFftRealState* state, uint8_t* work)
{
    return inverse(kRealAvx, src, dst, state, work);
}

// The in-place forms pass the same pointer twice, which the drivers and pair steps allow for; null
// data is caught by the common checks.
int32_t dspFftRealFwdInPlaceSse2(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse2(data, data, state, work);
}
int32_t dspFftRealInvInPlaceSse2(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse2(data, data, state, work);
}
int32_t dspFftRealFwdInPlaceSsse3(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSsse3(data, data, state, work);
}
int32_t dspFftRealInvInPlaceSsse3(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSsse3(data, data, state, work);
}
int32_t dspFftRealFwdInPlaceSsse3Movbe(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSsse3Movbe(data, data, state, work);
}
int32_t dspFftRealInvInPlaceSsse3Movbe(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSsse3Movbe(data, data, state, work);
}
int32_t dspFftRealFwdInPlaceSse41(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdSse41(data, data, state, work);
}
int32_t dspFftRealInvInPlaceSse41(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvSse41(data, data, state, work);
}

int32_t dspFftRealFwdInPlaceAvx(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealFwdAvx(data, data, state, work);
}
int32_t dspFftRealInvInPlaceAvx(double* data, const DspFftRealState* state, uint8_t* work)
{
    return dspFftRealInvAvx(data, data, state, work);
}

} // namespace qor
