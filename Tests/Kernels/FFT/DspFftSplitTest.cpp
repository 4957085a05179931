/*
 * Checks the split-array and decimated FFT kernels at several SIMD levels against a reference
 * transform and against one another. A tolerance is used only for the comparison with the
 * reference; variants of one kernel must agree bit for bit. Buffers with chosen alignment and
 * per-order tables are built first, then function-pointer tables let one test body drive several
 * levels and both directions. The decimated tests chain four sub-transform calls into a radix-8
 * final pass, and two further tests pin down which inputs are read and which columns are written.
 * Levels listed in the function tables are skipped when the processor cannot run them.
 */
#include "Kernels/FFT/DspFftSplit.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTables.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::complexTransform;
using fftref::processorRuns;
using fftref::randomSignal;
using fftref::relativeError;
using fftref::sameBits;
using fftref::transformTolerance;

// A 32-byte-aligned run of doubles inside a vector, optionally starting `offset` doubles later.
struct Aligned {
    // The 4 extra doubles cover the largest shift to a 32-byte boundary, which is 3 doubles, and
    // `offset` is added on top, so `data` always has `count` doubles behind it. An offset of 1
    // gives an address that is 8 bytes past such a boundary.
    explicit Aligned(size_t count, double fill = 0.0, size_t offset = 0) : store(count + 4 + offset, fill)
    {
        const auto p = reinterpret_cast<uintptr_t>(store.data());
        // For p % 32 == 16 this moves 16 / 8 = 2 doubles forward; for p % 32 == 0 the outer modulo
        // keeps the shift at 0 instead of 4.
        data = store.data() + ((32 - p % 32) % 32) / sizeof(double) + offset;
    }
    std::vector<double> store;
    // Points into `store` and is not an owner. Moving the struct keeps it valid because the
    // vector's buffer moves along, but a copy still points into the source's buffer until it is
    // reassigned.
    double* data;
};

// The in-cache tables of a level for 2^a values, as its state builds them.
struct Tables {
    // The sine table never has an order below 10, so small transforms share the 257-entry size; a
    // = 12 gives 1025 entries. `twiddles` holds 2n doubles for n = 2^a.
    Tables(int32_t level, int a)
        : sineOrder(a > 10 ? a : 10), sine((size_t(1) << (sineOrder - 2)) + 1), bitRev((size_t(1) << (a - 2)) + 16),
          twiddles(size_t(2) << a)
    {
        // Must come before the twiddle builders, which take the finished sine table as input.
        dspFftMakeSineTable(sineOrder, sine.data);
        dspFftMakeBitRevTable(a, bitRev.data());
        // SSSE3 has no branch of its own: it falls to the last one and uses the same twiddle
        // layout as SSE4.1. This is what lets the decimated tests hand one set of tables to both
        // levels.
        if (level == kDspLevelSse2)
            dspFftMakeStageTwiddlesSse2(a, sine.data, sineOrder, twiddles.data);
        else if (level == kDspLevelAvx)
            dspFftMakeStageTwiddlesAvx(a, sine.data, sineOrder, twiddles.data);
        else
            dspFftMakeStageTwiddlesSse41(a, sine.data, sineOrder, twiddles.data);
    }
    // Declared before `sine` on purpose: members are initialised in declaration order and the size
    // of `sine` is computed from this value.
    int32_t sineOrder;
    Aligned sine;
    std::vector<int32_t> bitRev;
    Aligned twiddles;
};

using InCacheFn = void (*)(const double*, const double*, double*, double*, int32_t, const double*, const int32_t*,
                           double*);
using BlockFn = void (*)(double*, double*, int64_t, const double*, double*);

// Orders of the in-cache members (minOrder .. maxOrder) and of the block twins (blockMinOrder ..
// maxOrder).
struct SplitLevel {
    int32_t level;
    const char* name;
    // Orders are log2 of the length, both ends inclusive. The block range can start later than the
    // in-cache one: at AVX the in-cache members run from 16 values, the block twins from 2048.
    int minOrder, blockMinOrder, maxOrder;
    InCacheFn fwd, inv;
    BlockFn blockFwd, blockInv;
};
// SSSE3 has to stay ahead of SSE4.1, because the order test stores the SSSE3 result and compares
// the SSE4.1 one with it later in the same pass over this table.
const SplitLevel kSplitLevels[] = {
    {kDspLevelSse2, "Sse2", 3, 4, 14, dspFftSplitInCacheFwdSse2, dspFftSplitInCacheInvSse2, dspFftSplitBlockFwdSse2,
     dspFftSplitBlockInvSse2},
    {kDspLevelSsse3, "Ssse3", 3, 4, 16, dspFftSplitInCacheFwdSsse3, dspFftSplitInCacheInvSsse3,
     dspFftSplitBlockFwdSsse3, dspFftSplitBlockInvSsse3},
    {kDspLevelSse41, "Sse41", 3, 4, 16, dspFftSplitInCacheFwdSse41, dspFftSplitInCacheInvSse41,
     dspFftSplitBlockFwdSse41, dspFftSplitBlockInvSse41},
    {kDspLevelAvx, "Avx", 4, 11, 17, dspFftSplitInCacheFwdAvx, dspFftSplitInCacheInvAvx, dspFftSplitBlockFwdAvx,
     dspFftSplitBlockInvAvx},
};

// Interleaved 2n doubles from split arrays and back.
std::vector<double> interleave(const double* re, const double* im, int64_t n)
{
    std::vector<double> v(size_t(2 * n));
    for (int64_t i = 0; i < n; ++i) {
        v[size_t(2 * i)] = re[i];
        v[size_t(2 * i + 1)] = im[i];
    }
    return v;
}

// The pass plans the split and decimated routines follow are the levels' stage rules.
TEST(SplitFft, PassPlans)
{
    // The radices of a plan multiply to 2^a: SSSE3 at order 11 gives 8 * 8 * 4 * 8 = 2048. The
    // same order may be split differently by level, as AVX uses 4 * 8 * 4 * 4 * 4 for it.
    const struct {
        int32_t level;
        int a;
        std::vector<int32_t> plan;
    } rows[] = {{kDspLevelSse2, 6, {4, 4, 4}},       {kDspLevelSse2, 7, {8, 4, 4}},
                {kDspLevelSsse3, 4, {4, 4}},         {kDspLevelSsse3, 5, {4, 8}},
                {kDspLevelSsse3, 6, {8, 8}},         {kDspLevelSsse3, 10, {4, 8, 4, 8}},
                {kDspLevelSsse3, 11, {8, 8, 4, 8}},  {kDspLevelSsse3, 16, {8, 8, 8, 4, 4, 8}},
                {kDspLevelAvx, 4, {4, 4}},           {kDspLevelAvx, 5, {8, 4}},
                {kDspLevelAvx, 10, {8, 8, 4, 4}},    {kDspLevelAvx, 11, {4, 8, 4, 4, 4}},
                {kDspLevelAvx, 13, {4, 8, 8, 8, 4}}, {kDspLevelAvx, 17, {4, 8, 8, 4, 8, 4, 4}}};
    for (const auto& row : rows) {
        int32_t radices[16];
        // The return value is the number of radices filled in; entries past it are uninitialised
        // and must not be compared.
        const int32_t count = dspFftStageRadices(row.level, row.a, radices);
        EXPECT_EQ(std::vector<int32_t>(radices, radices + count), row.plan) << row.level << " " << row.a;
    }
}

// Forward and inverse against the long-double transform; in place, out of place and on 8-byte
// aligned arrays with the same bits; the block twin on the bit-reversed copy gives the same bits
// (it gathers the same samples for the same passes; at AVX, block by block: 2048, 4096, 8192 and
// 32768 are its four block shapes); SSSE3 and SSE4.1 alike to the bit.
TEST(SplitFft, InCacheAndBlockAtEveryOrder)
{
    // Spans the union of the level ranges, 8 to 131072 values; the range check inside drops the
    // levels that do not cover an order.
    for (int a = 3; a <= 17; ++a) {
        const int64_t n = int64_t{1} << a;
        const auto x = randomSignal(size_t(2 * n), 900 + a);
        // One slot per direction, renewed for each order. A slot stays empty when SSSE3 did not
        // run, and the SSE4.1 comparison is then skipped.
        std::vector<double> ssse3[2];
        for (const SplitLevel& L : kSplitLevels) {
            if (a < L.minOrder || a > L.maxOrder || !processorRuns(L.level))
                continue;
            SCOPED_TRACE(::testing::Message() << L.name << " n " << n);
            const Tables tables(L.level, a);
            for (int inverse = 0; inverse < 2; ++inverse) {
                const InCacheFn run = inverse ? L.inv : L.fwd;
                Aligned re{size_t(n)}, im{size_t(n)}, outRe{size_t(n)}, outIm{size_t(n)}, work{size_t(2 * n)};
                for (int64_t i = 0; i < n; ++i) {
                    re.data[i] = x[size_t(2 * i)];
                    im.data[i] = x[size_t(2 * i + 1)];
                }
                // At 8 values the out-of-place call gets null for the tables and work area, so a
                // kernel that touched them at this size would crash here.
                const bool direct = a == 3; // no tables, no work area
                run(re.data, im.data, outRe.data, outIm.data, int32_t(n), direct ? nullptr : tables.twiddles.data,
                    direct ? nullptr : tables.bitRev.data(), direct ? nullptr : work.data);
                const auto out = interleave(outRe.data, outIm.data, n);
                EXPECT_LT(relativeError(out.data(), complexTransform(x, inverse)), transformTolerance(a)) << inverse;
                // Out of place, the kernel must leave its inputs intact; the later copies for the
                // in-place and block runs also start from these arrays.
                EXPECT_TRUE(sameBits(interleave(re.data, im.data, n), x)) << "input written";

                // Both conditions are tested in one call: the arrays sit one double past a 32-byte
                // boundary and serve as input and output at once.
                Aligned uRe{size_t(n), 0.0, 1}, uIm{size_t(n), 0.0, 1};
                std::memcpy(uRe.data, re.data, size_t(n) * sizeof(double));
                std::memcpy(uIm.data, im.data, size_t(n) * sizeof(double));
                run(uRe.data, uIm.data, uRe.data, uIm.data, int32_t(n), tables.twiddles.data, tables.bitRev.data(),
                    work.data);
                EXPECT_TRUE(sameBits(interleave(uRe.data, uIm.data, n), out)) << "in place, unaligned";
                if (L.level == kDspLevelSsse3) {
                    ssse3[inverse] = out;
                } else if (L.level == kDspLevelSse41 && !ssse3[inverse].empty()) {
                    EXPECT_TRUE(sameBits(out, ssse3[inverse])) << "SSE4.1 against SSSE3";
                }

                if (a < L.blockMinOrder)
                    continue;
                Aligned bRe{size_t(n), 0.0, 1}, bIm{size_t(n), 0.0, 1};
                for (int64_t p = 0; p < n; ++p) {
                    // The block twin takes no bit-reversal table, so the caller has to permute the
                    // samples first. With a = 4, position 1 (0001) receives sample 8 (1000).
                    const int64_t q = fftref::reversed(p, a);
                    bRe.data[p] = re.data[q];
                    bIm.data[p] = im.data[q];
                }
                (inverse ? L.blockInv : L.blockFwd)(bRe.data, bIm.data, n, tables.twiddles.data, work.data);
                EXPECT_TRUE(sameBits(interleave(bRe.data, bIm.data, n), out)) << "block twin";
            }
        }
    }
}

// --- the decimated 8n-point FFT -------------------------------------------------------------------

using DecimatedFn = void (*)(const double*, double*, int64_t, const double*, const int32_t*, double*);
using SplitDecimatedFn = void (*)(const double*, const double*, double*, int64_t, const double*, const int32_t*);
using FinalInterleavedFn = void (*)(const double*, double*, int64_t, int64_t, const double*);
using FinalSplitFn = void (*)(const double*, double*, double*, int64_t, int32_t, const double*);

// Index 0 of each pair is the forward routine and index 1 the inverse, matching the index
// `EightN::run` derives from its flag.
struct DecimatedLevel {
    int32_t level;
    DecimatedFn interleaved[2];
    SplitDecimatedFn split[2];
    FinalInterleavedFn finalInterleaved[2];
    FinalSplitFn finalSplit[2];
};
const DecimatedLevel kDecimatedLevels[] = {
    {kDspLevelSsse3,
     {dspFftDecimatedFwdSsse3, dspFftDecimatedInvSsse3},
     {dspFftSplitDecimatedFwdSsse3, dspFftSplitDecimatedInvSsse3},
     {dspFftFinalPass8InterleavedFwdSsse3, dspFftFinalPass8InterleavedInvSsse3},
     {dspFftFinalPass8SplitFwdSsse3, dspFftFinalPass8SplitInvSsse3}},
    {kDspLevelSse41,
     {dspFftDecimatedFwdSse41, dspFftDecimatedInvSse41},
     {dspFftSplitDecimatedFwdSse41, dspFftSplitDecimatedInvSse41},
     {dspFftFinalPass8InterleavedFwdSse41, dspFftFinalPass8InterleavedInvSse41},
     {dspFftFinalPass8SplitFwdSse41, dspFftFinalPass8SplitInvSse41}},
};

// Radix-8 records of span a: per column pair, for t = 1 .. 7, cos j, cos j+1, -sin j, -sin j+1 of
// 2 pi j t / (8a).
Aligned finalRecords(int64_t a)
{
    // There are a / 2 column pairs of 7 * 4 = 28 doubles each, hence 14a in total. `a` must be
    // even, since an odd one would push the last pair past the end.
    Aligned rec{size_t(14 * a)};
    const long double twoPi = 6.283185307179586476925286766559L;
    for (int64_t j = 0; j < a; j += 2) {
        for (int t = 1; t <= 7; ++t) {
            // For a = 8, j = 2, t = 3 the record starts at double 28 + 8 = 36 and holds the
            // cosines of 2 pi 6 / 64 and 2 pi 9 / 64, then their negated sines.
            double* r = rec.data + (j / 2) * 28 + 4 * (t - 1);
            for (int l = 0; l < 2; ++l) {
                const long double angle = twoPi * (long double)((j + l) * t) / (long double)(8 * a);
                r[l] = double(cosl(angle));
                // Subtracting from zero yields +0.0 at angle 0, where a plain negation would store
                // -0.0.
                r[2 + l] = double(0.0L - sinl(angle));
            }
        }
    }
    return rec;
}

// The test-only driver: four sub-transform calls (input advanced by two values, output by 2n),
// then the final pass into interleaved or split output. Returns the interleaved result.
struct EightN {
    // These members are references, so the level entry, tables and records must outlive the
    // object. Tables must be built for order log2 n and records for span n, not for 8n.
    const DecimatedLevel& L;
    int64_t n;
    bool inverse;
    const Tables& tables;
    const Aligned& records;

    std::vector<double> run(const std::vector<double>& z, bool splitIn, bool splitOut, bool inPlace = false) const
    {
        const int64_t N = 8 * n;
        // Each of the four calls produces 2n complex values, which is 4n doubles, so together they
        // fill the 16n doubles of `legs` exactly.
        Aligned legs{size_t(2 * N)}, work{size_t(4 * n)};
        Aligned re{size_t(N), std::nan("")}, im{size_t(N), std::nan("")};
        Aligned src{size_t(2 * N)};
        std::memcpy(src.data, z.data(), z.size() * sizeof(double));
        for (int64_t i = 0; i < N; ++i) {
            re.data[i] = z[size_t(2 * i)];
            im.data[i] = z[size_t(2 * i + 1)];
        }
        const int d = inverse ? 1 : 0;
        // Call h takes values 2h and 2h + 1 of every row of eight. With n = 16 and h = 3 the input
        // starts at value 6 (double 12 when interleaved) and the output at double 192 of 256.
        for (int64_t h = 0; h < 4; ++h) {
            double* dst = legs.data + 4 * n * h;
            if (splitIn)
                L.split[d](re.data + 2 * h, im.data + 2 * h, dst, n, tables.twiddles.data, tables.bitRev.data());
            else
                L.interleaved[d](src.data + 4 * h, dst, n, tables.twiddles.data, tables.bitRev.data(), work.data);
        }
        std::vector<double> out(size_t(2 * N));
        // Split output returns from here, so `inPlace` has an effect only on interleaved output.
        if (splitOut) {
            Aligned outRe{size_t(N)}, outIm{size_t(N)};
            L.finalSplit[d](legs.data, outRe.data, outIm.data, n, int32_t(n), records.data);
            return interleave(outRe.data, outIm.data, N);
        }
        // In place, the final pass overwrites `legs`, which is local to this run, so later runs
        // are unaffected.
        double* dst = inPlace ? legs.data : out.data();
        // The first n is the span of the records and the second the number of columns to process;
        // passing n for both covers the full output.
        L.finalInterleaved[d](legs.data, dst, n, n, records.data);
        return std::vector<double>(dst, dst + 2 * N);
    }
};

// Both inputs to both outputs give the 8n-point DFT, forward and inverse, with the same bits; the
// in-place final pass too; SSSE3 and SSE4.1 alike.
TEST(DecimatedFft, FourCallsAndTheFinalPassGiveThe8nPointDft)
{
    for (int k : {4, 5, 6, 7, 10, 11}) {
        const int64_t n = int64_t{1} << k;
        // Built once for both levels, as SSSE3 and SSE4.1 share the table layout.
        const Tables tables(kDspLevelSsse3, k);
        const Aligned records = finalRecords(n);
        const auto z = randomSignal(size_t(16 * n), 1000 + k);
        std::vector<double> first[2];
        for (const DecimatedLevel& L : kDecimatedLevels) {
            if (!processorRuns(L.level))
                continue;
            for (int inverse = 0; inverse < 2; ++inverse) {
                SCOPED_TRACE(::testing::Message() << "level " << L.level << " n " << n << " inverse " << inverse);
                const EightN fft{L, n, inverse != 0, tables, records};
                const auto expect = complexTransform(z, inverse != 0);
                // Interleaved in and out is the baseline: it alone is measured against the
                // reference transform, and the other paths are held to its bits.
                const auto ref = fft.run(z, false, false);
                // The tolerance is for the whole transform: 8n values have order k + 3.
                EXPECT_LT(relativeError(ref.data(), expect), transformTolerance(k + 3));
                EXPECT_TRUE(sameBits(fft.run(z, true, false), ref)) << "split input";
                EXPECT_TRUE(sameBits(fft.run(z, false, true), ref)) << "split output";
                EXPECT_TRUE(sameBits(fft.run(z, false, false, true), ref)) << "final pass in place";
                if (L.level == kDspLevelSsse3) {
                    first[inverse] = ref;
                } else if (!first[inverse].empty()) {
                    EXPECT_TRUE(sameBits(ref, first[inverse])) << "SSE4.1 against SSSE3";
                }
            }
        }
    }
}

// One call: values 2 .. 7 of every row may be NaN; dst on an 8-byte boundary or equal to src
// gives the same bits; an aligned dst apart from src is its own work area (work untouched).
TEST(DecimatedFft, RowsAlignmentAndWorkArea)
{
    const int k = 6;
    const int64_t n = int64_t{1} << k;
    const Tables tables(kDspLevelSsse3, k);
    const double nan = std::nan("");
    // `re` and `im` start as NaN throughout, so only the values stored below become valid numbers.
    Aligned src{size_t(16 * n)}, re{size_t(8 * n), nan}, im{size_t(8 * n), nan};
    const auto z = randomSignal(size_t(16 * n), 77);
    for (int64_t x = 0; x < n; ++x) {
        for (int64_t v = 0; v < 8; ++v) {
            // Row 1 of `src` has data in doubles 16 to 19 and NaN in 20 to 31. A kernel that used
            // one of the NaNs in its arithmetic would carry it into the output.
            const bool read = v < 2;
            src.data[16 * x + 2 * v] = read ? z[size_t(16 * x + 2 * v)] : nan;
            src.data[16 * x + 2 * v + 1] = read ? z[size_t(16 * x + 2 * v + 1)] : nan;
            if (read) {
                re.data[8 * x + v] = z[size_t(16 * x + 2 * v)];
                im.data[8 * x + v] = z[size_t(16 * x + 2 * v + 1)];
            }
        }
    }
    for (int inverse = 0; inverse < 2; ++inverse) {
        SCOPED_TRACE(inverse);
        const auto interleaved = inverse ? dspFftDecimatedInvSsse3 : dspFftDecimatedFwdSsse3;
        const auto split = inverse ? dspFftSplitDecimatedInvSsse3 : dspFftSplitDecimatedFwdSsse3;
        Aligned dst{size_t(4 * n)}, work{size_t(4 * n), -3.0};
        interleaved(src.data, dst.data, n, tables.twiddles.data, tables.bitRev.data(), work.data);
        const std::vector<double> expect(dst.data, dst.data + 4 * n);
        // Checked before the comparisons below, since `expect` is the baseline for them and a NaN
        // in it would mean values 2 to 7 had been used.
        for (double v : expect)
            ASSERT_FALSE(std::isnan(v));
        // Comparing `store` rather than the `data` range includes the padding, so a write slightly
        // outside the work area is noticed too.
        EXPECT_EQ(work.store, Aligned(size_t(4 * n), -3.0).store) << "work written";

        Aligned odd{size_t(4 * n), 0.0, 1};
        interleaved(src.data, odd.data, n, tables.twiddles.data, tables.bitRev.data(), work.data);
        EXPECT_TRUE(sameBits(std::vector<double>(odd.data, odd.data + 4 * n), expect)) << "unaligned dst";

        // A fresh copy for each direction, because the call writes its 4n output doubles over the
        // first quarter of the 16n input doubles and `src` is needed again.
        Aligned same = src;
        // The copied pointer still refers to the buffer of `src`; without this line the call would
        // overwrite the shared input.
        same.data = same.store.data() + (src.data - src.store.data());
        interleaved(same.data, same.data, n, tables.twiddles.data, tables.bitRev.data(), work.data);
        EXPECT_TRUE(sameBits(std::vector<double>(same.data, same.data + 4 * n), expect)) << "dst = src";

        Aligned fromSplit{size_t(4 * n)};
        split(re.data, im.data, fromSplit.data, n, tables.twiddles.data, tables.bitRev.data());
        EXPECT_TRUE(sameBits(std::vector<double>(fromSplit.data, fromSplit.data + 4 * n), expect)) << "split input";
        // Here the inputs are moved off the 32-byte boundary while the output stays on it, the
        // reverse of the `odd` case above.
        Aligned reOdd{size_t(8 * n), nan, 1}, imOdd{size_t(8 * n), nan, 1};
        std::memcpy(reOdd.data, re.data, size_t(8 * n) * sizeof(double));
        std::memcpy(imOdd.data, im.data, size_t(8 * n) * sizeof(double));
        split(reOdd.data, imOdd.data, fromSplit.data, n, tables.twiddles.data, tables.bitRev.data());
        EXPECT_TRUE(sameBits(std::vector<double>(fromSplit.data, fromSplit.data + 4 * n), expect))
            << "split, unaligned";
    }
}

// The final pass works in column pairs while the count, less 2 per pair, stays above 0.
TEST(DecimatedFft, FinalPassColumnCount)
{
    const int64_t a = 8;
    const Aligned records = finalRecords(a);
    Aligned legs{size_t(16 * a)};
    const auto v = randomSignal(size_t(16 * a), 5);
    std::memcpy(legs.data, v.data(), v.size() * sizeof(double));
    // Untouched doubles keep exactly this value, so plain equality tells whether a position was
    // written.
    const double sentinel = -7.25;
    // Count 3 leaves 1 after the first pair, so a second pair runs and 4 columns are written;
    // count 2 leaves 0 and stops. Zero and negative counts still write one pair, because the check
    // comes after the work.
    const struct {
        int64_t count;
        int64_t columns;
    } rows[] = {{0, 2}, {-1, 2}, {1, 2}, {2, 2}, {3, 4}, {8, 8}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        std::vector<double> out(size_t(16 * a), sentinel), re(size_t(8 * a), sentinel), im(size_t(8 * a), sentinel);
        dspFftFinalPass8InterleavedFwdSsse3(legs.data, out.data(), a, row.count, records.data);
        dspFftFinalPass8SplitFwdSsse3(legs.data, re.data(), im.data(), a, int32_t(row.count), records.data);
        for (int64_t value = 0; value < 8 * a; ++value) {
            // Output is eight rows of `a` values, so the remainder is the column. Value 11 is
            // column 3 of row 1: written for count 3, untouched for count 2.
            const bool written = value % a < row.columns;
            EXPECT_EQ(out[size_t(2 * value)] != sentinel, written) << value;
            EXPECT_EQ(re[size_t(value)] != sentinel, written) << value;
            if (written) {
                EXPECT_EQ(re[size_t(value)], out[size_t(2 * value)]);
                EXPECT_EQ(im[size_t(value)], out[size_t(2 * value + 1)]);
            }
        }
    }
}

} // namespace
} // namespace qor
