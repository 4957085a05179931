#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/DspFftSsse3Movbe.h"

#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTables.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::kRealFftLevels;
using fftref::processorRuns;
using fftref::randomSignal;
using fftref::RealFftLevel;
using fftref::relativeError;
using fftref::TestState;

// Relative RMS error allowed against the long-double transform: a few units of rounding per pass.
constexpr double kTolerance = 2e-15;
// The levels above 0 are held to 4 log2 N units of 2^-52.
double levelTolerance(const RealFftLevel& level, int order)
{
    return level.level == kDspLevelSse2 ? kTolerance : 4.0 * std::max(order, 1) * std::ldexp(1.0, -52);
}

bool slowTestsEnabled()
{
    const char* v = std::getenv("QOR_FFT_SLOW_TESTS");
    return v != nullptr && v[0] == '1';
}

using fftref::sameBits;

// The levels this processor can run.
std::vector<const RealFftLevel*> runnableLevels()
{
    std::vector<const RealFftLevel*> levels;
    for (const RealFftLevel* level : kRealFftLevels) {
        if (processorRuns(level->level))
            levels.push_back(level);
    }
    return levels;
}

// The levels whose drivers the order tables run at `order`: level 3 up to real order 18 (its
// two-level split); its large orders are checked by the direct calls of DspFftSsse3MovbeTest
// (complex orders 13, 14, 19, 20, 21), which keeps this program's time in bounds under ASan.
std::vector<const RealFftLevel*> levelsAt(int order)
{
    std::vector<const RealFftLevel*> levels = runnableLevels();
    if (order > 18)
        std::erase_if(levels, [](const RealFftLevel* l) { return l->level == kDspLevelSsse3Movbe; });
    return levels;
}

// Orders 0 .. 20 at every level cover the kernels (0-5), the split-only order (6), the in-cache
// paths (7-15 at level 0, 7-13 at level 3, 7-17 at levels 2 and 4), the large paths from 16
// (level 0: plain bit reversal up to 19, blocked from 20), 14 (level 3: two halves at 14, tiles
// from 15, depth 1 at 20) and 18 (levels 2 and 4: plain at 18, tiles from 19), and the two-level
// split forms from 17 (level 2), 18 (levels 0 and 3) and 19 (level 4).
class RealFftOrders : public testing::TestWithParam<int> {};

TEST_P(RealFftOrders, ForwardAndInverseMatchTheLongDoubleTransform)
{
    const int order = GetParam();
    const size_t n = size_t(1) << order;
    const auto x = randomSignal(n, 100 + order);
    const auto forward = fftref::realForward(x);
    const auto inverse = fftref::realInverse(x);
    for (const RealFftLevel* level : levelsAt(GetParam())) {
        SCOPED_TRACE(level->name);
        TestState fft(order, kDspFftScaleNone, *level);
        ASSERT_EQ(fft.status(), 0);
        std::vector<double> spectrum(n, -1.0);
        ASSERT_EQ(level->fwd(x.data(), spectrum.data(), fft.state(), nullptr), 0);
        EXPECT_LT(relativeError(spectrum.data(), forward), levelTolerance(*level, order));
        std::vector<double> back(n, -1.0);
        ASSERT_EQ(level->inv(x.data(), back.data(), fft.state(), nullptr), 0);
        EXPECT_LT(relativeError(back.data(), inverse), levelTolerance(*level, order));
    }
}

TEST_P(RealFftOrders, ScaleFlags)
{
    // Flags 1 and 2 scale their direction by 2^-n once per value, so the result is exactly the
    // unscaled one times 2^-n and the other direction is untouched; flag 4 (1/sqrt N both ways)
    // returns x from the round trip, flag 8 N x.
    const int order = GetParam();
    const size_t n = size_t(1) << order;
    const auto x = randomSignal(n, 200 + order);
    std::vector<long double> nx(n), same(n);
    for (size_t i = 0; i < n; ++i) {
        nx[i] = (long double)n * x[i];
        same[i] = x[i];
    }
    auto times = [order](std::vector<double> v) {
        for (double& d : v)
            d = std::ldexp(d, -order);
        return v;
    };
    for (const RealFftLevel* level : levelsAt(GetParam())) {
        SCOPED_TRACE(level->name);
        TestState none(order, kDspFftScaleNone, *level), fwd(order, kDspFftScaleForward, *level),
            inv(order, kDspFftScaleInverse, *level), both(order, kDspFftScaleBoth, *level);
        ASSERT_TRUE(none.status() == 0 && fwd.status() == 0 && inv.status() == 0 && both.status() == 0);
        std::vector<double> plainF(n), plainI(n), out(n);
        ASSERT_EQ(level->fwd(x.data(), plainF.data(), none.state(), nullptr), 0);
        ASSERT_EQ(level->inv(x.data(), plainI.data(), none.state(), nullptr), 0);

        ASSERT_EQ(level->fwd(x.data(), out.data(), fwd.state(), nullptr), 0);
        EXPECT_TRUE(sameBits(out, times(plainF))) << "flag 1 forward";
        ASSERT_EQ(level->inv(x.data(), out.data(), fwd.state(), nullptr), 0);
        EXPECT_TRUE(sameBits(out, plainI)) << "flag 1 inverse";
        ASSERT_EQ(level->fwd(x.data(), out.data(), inv.state(), nullptr), 0);
        EXPECT_TRUE(sameBits(out, plainF)) << "flag 2 forward";
        ASSERT_EQ(level->inv(x.data(), out.data(), inv.state(), nullptr), 0);
        EXPECT_TRUE(sameBits(out, times(plainI))) << "flag 2 inverse";

        auto data = x;
        ASSERT_EQ(level->fwdInPlace(data.data(), both.state(), nullptr), 0);
        ASSERT_EQ(level->invInPlace(data.data(), both.state(), nullptr), 0);
        EXPECT_LT(relativeError(data.data(), same), 4 * levelTolerance(*level, order)) << "flag 4";
        data = x;
        ASSERT_EQ(level->fwdInPlace(data.data(), none.state(), nullptr), 0);
        ASSERT_EQ(level->invInPlace(data.data(), none.state(), nullptr), 0);
        EXPECT_LT(relativeError(data.data(), nx), 4 * levelTolerance(*level, order)) << "flag 8";
    }
}

TEST_P(RealFftOrders, InPlaceOutOfPlaceAndWorkBuffersGiveTheSameBits)
{
    const int order = GetParam();
    const size_t n = size_t(1) << order;
    const auto x = randomSignal(n, 300 + order);
    for (const RealFftLevel* level : levelsAt(GetParam())) {
        SCOPED_TRACE(level->name);
        TestState fft(order, kDspFftScaleBoth, *level);
        ASSERT_EQ(fft.status(), 0);
        const struct {
            fftref::Transform outOfPlace;
            fftref::InPlace inPlace;
        } directions[] = {{level->fwd, level->fwdInPlace}, {level->inv, level->invInPlace}};

        for (const auto& dir : directions) {
            std::vector<double> expect(n);
            ASSERT_EQ(dir.outOfPlace(x.data(), expect.data(), fft.state(), nullptr), 0);

            auto inPlace = x;
            ASSERT_EQ(dir.inPlace(inPlace.data(), fft.state(), nullptr), 0);
            EXPECT_TRUE(sameBits(inPlace, expect)) << "in place";

            // A supplied buffer of exactly workSize bytes, at every 8-byte offset from 32-byte
            // alignment: the transform rounds the pointer up and stays inside the buffer.
            for (int offset : {0, 8, 16, 24}) {
                std::vector<uint8_t> work(size_t(fft.workSize()) + 64 + 32, 0xA5);
                uint8_t* base =
                    reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(work.data()) + 31) & ~uintptr_t(31));
                uint8_t* start = base + offset;
                std::vector<double> out(n);
                ASSERT_EQ(dir.outOfPlace(x.data(), out.data(), fft.state(), fft.workSize() > 0 ? start : nullptr), 0);
                EXPECT_TRUE(sameBits(out, expect)) << "work offset " << offset;
                const uint8_t* end = start + fft.workSize();
                for (const uint8_t* p = work.data(); p < start; ++p)
                    ASSERT_EQ(*p, 0xA5) << "written before the work buffer";
                for (const uint8_t* p = end; p < work.data() + work.size(); ++p)
                    ASSERT_EQ(*p, 0xA5) << "written past the work buffer, offset " << offset;
            }

            // Source and destination 8 bytes off 16-byte alignment; the source stays as it was.
            std::vector<double> srcBuf(n + 1), dstBuf(n + 1);
            std::memcpy(srcBuf.data() + 1, x.data(), n * sizeof(double));
            ASSERT_EQ(dir.outOfPlace(srcBuf.data() + 1, dstBuf.data() + 1, fft.state(), nullptr), 0);
            EXPECT_EQ(std::memcmp(dstBuf.data() + 1, expect.data(), n * sizeof(double)), 0) << "odd addresses";
            EXPECT_EQ(std::memcmp(srcBuf.data() + 1, x.data(), n * sizeof(double)), 0) << "source written";
            ASSERT_EQ(dir.inPlace(srcBuf.data() + 1, fft.state(), nullptr), 0);
            EXPECT_EQ(std::memcmp(srcBuf.data() + 1, expect.data(), n * sizeof(double)), 0) << "odd address in place";
        }
    }
}

TEST_P(RealFftOrders, ImpulseConstantAndAlternatingGiveExactSpectra)
{
    const int order = GetParam();
    if (order == 0)
        GTEST_SKIP() << "one value has no Nyquist bin";
    const size_t n = size_t(1) << order;
    std::vector<double> impulse(n, 0.0), constant(n, 1.0), alternating(n);
    impulse[0] = 1.0;
    for (size_t i = 0; i < n; ++i)
        alternating[i] = (i & 1) ? -1.0 : 1.0;
    std::vector<double> expectImpulse(n), expectConstant(n, 0.0), expectAlternating(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        expectImpulse[i] = (i < 2 || (i & 1) == 0) ? 1.0 : 0.0;
    expectConstant[0] = double(n);
    expectAlternating[1] = double(n);
    // And back: the impulse spectrum gives N at sample 0, the Nyquist-only one N (-1)^j.
    std::vector<double> expectSamples(n, 0.0), nyquistOnly(n, 0.0), expectAlternatingSamples(n);
    expectSamples[0] = double(n);
    nyquistOnly[1] = 1.0;
    for (size_t i = 0; i < n; ++i)
        expectAlternatingSamples[i] = (i & 1) ? -1.0 : 1.0;

    for (const RealFftLevel* level : levelsAt(GetParam())) {
        SCOPED_TRACE(level->name);
        TestState fft(order, kDspFftScaleNone, *level);
        ASSERT_EQ(fft.status(), 0);
        std::vector<double> out(n);
        ASSERT_EQ(level->fwd(impulse.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, expectImpulse);
        ASSERT_EQ(level->fwd(constant.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, expectConstant);
        ASSERT_EQ(level->fwd(alternating.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, expectAlternating);
        ASSERT_EQ(level->inv(expectImpulse.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, expectSamples);
        ASSERT_EQ(level->inv(nyquistOnly.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, expectAlternatingSamples);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, RealFftOrders,
                         testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20));

TEST(RealFft, LargeOrdersMatchTheLongDoubleTransform)
{
    // 21: radix-8 outer passes; 23: the last order whose rows are leaves.
    for (int order : {21, 23}) {
        const size_t n = size_t(1) << order;
        TestState fft(order, kDspFftScaleNone);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(n, 400 + order);
        std::vector<double> out(n);
        ASSERT_EQ(dspFftRealFwdSse2(x.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_LT(relativeError(out.data(), fftref::realForward(x)), kTolerance) << "forward, order " << order;
        ASSERT_EQ(dspFftRealInvSse2(x.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_LT(relativeError(out.data(), fftref::realInverse(x)), kTolerance) << "inverse, order " << order;
    }
}

// Two tones x(j) = cos(2 pi q j / N + phi) have the exact spectrum (N/2) e^(i phi) at bin q; the
// inverse of that spectrum gives back N times the tones. Cheap enough for the orders whose rows
// run through the recursive step.
struct Tones {
    explicit Tones(int order) : n(size_t(1) << order), x(n), packed(n, 0.0)
    {
        const struct {
            size_t bin;
            long double phase;
        } tones[] = {{n / 8 + 12345, 0.3L}, {n / 2 - 7, -1.1L}};
        const long double twoPi = 6.283185307179586476925286766559L;
        // The packed spectrum is zero but for the two bins.
        for (const auto& tone : tones) {
            packed[2 * tone.bin] = double((long double)n / 2 * cosl(tone.phase));
            packed[2 * tone.bin + 1] = double((long double)n / 2 * sinl(tone.phase));
        }
        for (size_t j = 0; j < n; ++j) {
            long double v = 0;
            for (const auto& tone : tones)
                v += cosl(twoPi * (long double)((j * tone.bin) % n) / (long double)n + tone.phase);
            x[j] = double(v);
        }
    }
    // Relative RMS error of got against expect(i), without a long-double copy of the reference.
    template <class Expect>
    double error(const std::vector<double>& got, Expect expect) const
    {
        long double num = 0, den = 0;
        for (size_t i = 0; i < n; ++i) {
            const long double e = expect(i);
            num += ((long double)got[i] - e) * ((long double)got[i] - e);
            den += e * e;
        }
        return double(sqrtl(num / den));
    }
    double forwardError(const std::vector<double>& got) const
    {
        return error(got, [&](size_t i) { return (long double)packed[i]; });
    }
    double inverseError(const std::vector<double>& got) const
    {
        return error(got, [&](size_t i) { return (long double)n * x[i]; });
    }

    size_t n;
    std::vector<double> x;
    std::vector<double> packed;
};

// A hash of the bits of values[i] * 2^-shift.
uint64_t bitsHash(const std::vector<double>& values, int shift = 0)
{
    uint64_t h = 1469598103934665603ull;
    for (double v : values) {
        const double scaled = std::ldexp(v, -shift);
        uint64_t bits = 0;
        std::memcpy(&bits, &scaled, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

// What one level's unscaled transforms of the tones gave: the hashes of the forward and inverse
// outputs and of those outputs times 2^-order.
struct ToneResult {
    uint64_t forward = 0;
    uint64_t inverse = 0;
    uint64_t forwardScaled = 0;
    uint64_t inverseScaled = 0;
};

ToneResult checkTones(const RealFftLevel& level, const Tones& tones, int order)
{
    ToneResult r;
    TestState fft(order, kDspFftScaleNone, level);
    EXPECT_EQ(fft.status(), 0);
    if (fft.status() != 0)
        return r;
    std::vector<double> out(tones.n);
    EXPECT_EQ(level.fwd(tones.x.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_LT(tones.forwardError(out), levelTolerance(level, order)) << level.name << " forward, order " << order;
    r.forward = bitsHash(out);
    r.forwardScaled = bitsHash(out, order);
    EXPECT_EQ(level.inv(tones.packed.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_LT(tones.inverseError(out), levelTolerance(level, order)) << level.name << " inverse, order " << order;
    r.inverse = bitsHash(out);
    r.inverseScaled = bitsHash(out, order);
    return r;
}

void checkTones(const RealFftLevel& level, int order)
{
    checkTones(level, Tones(order), order);
}

TEST(RealFft, RecursiveOrdersTransformTones)
{
    checkTones(fftref::kRealFftSse2, 24);
}

// Orders 25 to 28 need GiBs of memory and minutes: run with QOR_FFT_SLOW_TESTS=1. At each level:
// the tones; flags 1 and 2 scale exactly once, recursion included; the scaled round trip; level 4
// gives level 2's bits at 25 to 27 (28 splits its rows otherwise).
TEST(RealFft, HugeOrdersRoundTrip)
{
    if (!slowTestsEnabled())
        GTEST_SKIP() << "set QOR_FFT_SLOW_TESTS=1 to run orders 25 to 28";
    for (int order : {25, 26, 27, 28}) {
        const Tones tones(order);
        ToneResult level2;
        for (const RealFftLevel* level : runnableLevels()) {
            if (order > dspFftRealLevel(level->level).maxOrder)
                continue;
            SCOPED_TRACE(::testing::Message() << level->name << " order " << order);
            const ToneResult plain = checkTones(*level, tones, order);
            std::vector<double> out(tones.n);
            {
                TestState forwardScaled(order, kDspFftScaleForward, *level);
                ASSERT_EQ(forwardScaled.status(), 0);
                ASSERT_EQ(level->fwd(tones.x.data(), out.data(), forwardScaled.state(), nullptr), 0);
                EXPECT_EQ(bitsHash(out), plain.forwardScaled) << "flag 1";
            }
            TestState inverseScaled(order, kDspFftScaleInverse, *level);
            ASSERT_EQ(inverseScaled.status(), 0);
            ASSERT_EQ(level->inv(tones.packed.data(), out.data(), inverseScaled.state(), nullptr), 0);
            EXPECT_EQ(bitsHash(out), plain.inverseScaled) << "flag 2";
            out = tones.x;
            ASSERT_EQ(level->fwdInPlace(out.data(), inverseScaled.state(), nullptr), 0);
            ASSERT_EQ(level->invInPlace(out.data(), inverseScaled.state(), nullptr), 0);
            const std::vector<long double> expect(tones.x.begin(), tones.x.end());
            EXPECT_LT(relativeError(out.data(), expect), 4 * levelTolerance(*level, order)) << "round trip";
            if (level->level == kDspLevelSsse3)
                level2 = plain;
            if (level->level == kDspLevelSse41 && order <= 27 && level2.forward != 0) {
                EXPECT_EQ(plain.forward, level2.forward) << "level 4 against level 2";
                EXPECT_EQ(plain.inverse, level2.inverse) << "level 4 against level 2";
            }
        }
    }
}

// Level 4 is level 2's code with another plan for complex orders 19 and 20 (real 20, 21, 28) and
// another split bound (real 17 and 18 take the one-level tables at level 4): elsewhere the two
// give the same bits, there they differ by rounding.
TEST(RealFftLevels, Level4GivesLevel2sBitsWhereThePlansAgree)
{
    if (!processorRuns(kDspLevelSse41))
        GTEST_SKIP() << "no SSE4.1";
    for (int order = 0; order <= 21; ++order) { // 22 to 24: OutOfPlaceAroundTheCopyFirstOrder
        SCOPED_TRACE(order);
        const size_t n = size_t(1) << order;
        const auto x = randomSignal(n, 600 + order);
        TestState two(order, kDspFftScaleNone, fftref::kRealFftSsse3);
        TestState four(order, kDspFftScaleNone, fftref::kRealFftSse41);
        std::vector<double> f2(n), f4(n), i2(n), i4(n);
        ASSERT_EQ(dspFftRealFwdSsse3(x.data(), f2.data(), two.state(), nullptr), 0);
        ASSERT_EQ(dspFftRealFwdSse41(x.data(), f4.data(), four.state(), nullptr), 0);
        ASSERT_EQ(dspFftRealInvSsse3(x.data(), i2.data(), two.state(), nullptr), 0);
        ASSERT_EQ(dspFftRealInvSse41(x.data(), i4.data(), four.state(), nullptr), 0);
        const bool samePlan = order != 17 && order != 18 && order != 20 && order != 21;
        EXPECT_EQ(sameBits(f2, f4), samePlan) << "forward";
        EXPECT_EQ(sameBits(i2, i4), samePlan) << "inverse";
        const std::vector<long double> f2l(f2.begin(), f2.end()), i2l(i2.begin(), i2.end());
        EXPECT_LT(relativeError(f4.data(), f2l), levelTolerance(fftref::kRealFftSse41, order));
        EXPECT_LT(relativeError(i4.data(), i2l), levelTolerance(fftref::kRealFftSse41, order));
    }
}

// Orders whose outer passes are all radix 8 and 4 in every mix (level 2 at 21: 8, 4, 4; level 4:
// 8, 8, 4), against the exact spectrum of two tones.
TEST(RealFftLevels, LargeOrdersTransformTones)
{
    for (const RealFftLevel* level : runnableLevels()) {
        if (level->level != kDspLevelSse2)
            checkTones(*level, 21);
    }
}

// Out of place, level 2 gathers its tiles straight from the source up to order 22 and copies the
// source first from 23, level 4 from 24: either way the result is the in-place one and the
// source is not written. At 22 and 23 the two levels give the same bits.
TEST(RealFftLevels, OutOfPlaceAroundTheCopyFirstOrder)
{
    std::vector<double> level2[2];
    for (int order : {22, 23, 24}) {
        const size_t n = size_t(1) << order;
        const auto x = randomSignal(n, 700 + order);
        for (const RealFftLevel* level : {&fftref::kRealFftSsse3, &fftref::kRealFftSse41}) {
            if (!processorRuns(level->level) || (level->level == kDspLevelSsse3 && order == 24))
                continue;
            SCOPED_TRACE(::testing::Message() << level->name << " order " << order);
            TestState fft(order, kDspFftScaleNone, *level);
            ASSERT_EQ(fft.status(), 0);
            std::vector<double> inPlace = x;
            ASSERT_EQ(level->fwdInPlace(inPlace.data(), fft.state(), nullptr), 0);
            const std::vector<double> source = x;
            std::vector<double> out(n);
            ASSERT_EQ(level->fwd(source.data(), out.data(), fft.state(), nullptr), 0);
            EXPECT_TRUE(sameBits(out, inPlace));
            EXPECT_TRUE(sameBits(source, x)) << "source written";
            if (order == 24)
                continue;
            if (level->level == kDspLevelSsse3) {
                level2[order - 22] = inPlace;
            } else if (!level2[order - 22].empty()) {
                EXPECT_TRUE(sameBits(inPlace, level2[order - 22])) << "level 4 against level 2";
            }
        }
    }
}

// The merge: in place and out of place alike, the source untouched, slot M/2 = 2 conj X(M/2)
// exactly with the one-level table; the two-level table just as exact up to rounding.
TEST(RealFftMerge, MiddleSlotAndPlacement)
{
    using Merge = void (*)(const double*, double*, int32_t, const double*);
    const struct {
        const RealFftLevel* level;
        Merge merge;
    } merges[] = {{&fftref::kRealFftSse2, dspFftRealMergeInvSse2},
                  {&fftref::kRealFftSsse3, dspFftRealMergeInvSsse3},
                  {&fftref::kRealFftSsse3Movbe,
                   [](const double* src, double* dst, int32_t M, const double* table) {
                       dspFftRealMergeInvSsse3Movbe(src, dst, M, -1, table);
                   }},
                  {&fftref::kRealFftSse41, dspFftRealMergeInvSse41}};
    for (const auto& m : merges) {
        const int twoLevel = dspFftTwoLevelSplitOrder(m.level->level);
        for (int order : {7, twoLevel - 1, twoLevel}) {
            SCOPED_TRACE(::testing::Message() << m.level->name << " order " << order);
            const size_t n = size_t(1) << order;
            const int32_t M = int32_t(n / 2);
            TestState fft(order, kDspFftScaleNone, *m.level);
            ASSERT_EQ(fft.status(), 0);
            const auto x = randomSignal(n, 800 + order);
            std::vector<double> out(n, -5.0), inPlace = x;
            m.merge(x.data(), out.data(), M, fft.state()->splitInverse);
            m.merge(inPlace.data(), inPlace.data(), M, fft.state()->splitInverse);
            EXPECT_EQ(out[0], -5.0);
            EXPECT_EQ(out[1], -5.0);
            EXPECT_TRUE(std::equal(out.begin() + 2, out.end(), inPlace.begin() + 2));
            const double re = 2 * x[size_t(M)], im = -2 * x[size_t(M) + 1];
            if (order < twoLevel) {
                EXPECT_EQ(out[size_t(M)], re);
                EXPECT_EQ(out[size_t(M) + 1], im);
            } else {
                EXPECT_NEAR(out[size_t(M)], re, 4e-16 * (std::abs(re) + std::abs(im)));
                EXPECT_NEAR(out[size_t(M) + 1], im, 4e-16 * (std::abs(re) + std::abs(im)));
            }
        }
    }
}

TEST(RealFft, ArgumentChecksInOrder)
{
    std::vector<double> a(256, 1.0), b(256, 2.0);
    alignas(32) uint8_t badState[256] = {};
    const auto* bad = reinterpret_cast<const DspFftRealState*>(badState);
    for (const RealFftLevel* level : runnableLevels()) {
        SCOPED_TRACE(level->name);
        TestState fft(8, kDspFftScaleNone, *level);
        ASSERT_EQ(fft.status(), 0);
        // A state whose order the level cannot run (only a corrupted record has one) is refused
        // before its tables are read.
        alignas(32) DspFftRealState outOfRange = *fft.state();
        for (auto fn : {level->fwd, level->inv}) {
            EXPECT_EQ(fn(a.data(), b.data(), nullptr, nullptr), -8);
            EXPECT_EQ(fn(nullptr, nullptr, bad, nullptr), -17); // the id is looked at before the data
            EXPECT_EQ(fn(nullptr, b.data(), fft.state(), nullptr), -8);
            EXPECT_EQ(fn(a.data(), nullptr, fft.state(), nullptr), -8);
            for (int32_t order : {-1, dspFftRealLevel(level->level).maxOrder + 1, 1000}) {
                outOfRange.order = order;
                EXPECT_EQ(fn(a.data(), b.data(), &outOfRange, nullptr), -15) << order;
                EXPECT_EQ(fn(nullptr, b.data(), &outOfRange, nullptr), -8) << "pointers first";
            }
        }
    }
    for (double v : b)
        EXPECT_EQ(v, 2.0);
}

TEST(RealFft, FailedWorkAllocationReturnsMinus9AndLeavesTheDestination)
{
    for (const RealFftLevel* level : runnableLevels()) {
        SCOPED_TRACE(level->name);
        // Level 3 takes a work buffer only from order 15 on (its tiled bit reversal).
        const int order = level->level == kDspLevelSsse3Movbe ? 15 : 12;
        TestState fft(order, kDspFftScaleNone, *level);
        ASSERT_EQ(fft.status(), 0);
        ASSERT_GT(fft.workSize(), 0);
        const DspMemoryHooks saved = dspMemoryHooks;
        dspMemoryHooks.allocate = [](size_t) -> void* { return nullptr; };
        std::vector<double> x(size_t{1} << order, 1.0), out(x.size(), 7.0);
        const int32_t fwd = level->fwd(x.data(), out.data(), fft.state(), nullptr);
        const int32_t inv = level->inv(x.data(), out.data(), fft.state(), nullptr);
        dspMemoryHooks = saved;
        EXPECT_EQ(fwd, -9);
        EXPECT_EQ(inv, -9);
        for (double v : out)
            ASSERT_EQ(v, 7.0);
    }
}

TEST(RealFft, SmallOrdersExactly)
{
    struct Row {
        int order;
        int32_t flag;
        std::vector<double> in;
        std::vector<double> forward;
        std::vector<double> inverse;
    };
    const Row rows[] = {
        {0, kDspFftScaleNone, {3.5}, {3.5}, {3.5}},
        {0, kDspFftScaleBoth, {3.5}, {3.5}, {3.5}}, // 1/sqrt(1)
        {1, kDspFftScaleNone, {3, 5}, {8, -2}, {8, -2}},
        {1, kDspFftScaleForward, {3, 5}, {4, -1}, {8, -2}},
        {1, kDspFftScaleInverse, {3, 5}, {8, -2}, {4, -1}},
        {2, kDspFftScaleNone, {1, 2, 3, 4}, {10, -2, -2, 2}, {9, -9, -3, 7}},
        {2, kDspFftScaleBoth, {1, 2, 3, 4}, {5, -1, -1, 1}, {4.5, -4.5, -1.5, 3.5}}, // 1/sqrt(4)
    };
    for (const RealFftLevel* level : runnableLevels()) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << level->name << " order " << row.order << " flag " << row.flag);
            TestState fft(row.order, row.flag, *level);
            ASSERT_EQ(fft.status(), 0);
            std::vector<double> out(row.in.size());
            ASSERT_EQ(level->fwd(row.in.data(), out.data(), fft.state(), nullptr), 0);
            EXPECT_EQ(out, row.forward);
            ASSERT_EQ(level->inv(row.in.data(), out.data(), fft.state(), nullptr), 0);
            EXPECT_EQ(out, row.inverse);
        }
    }
}

TEST(ScaleInPlace, Cases)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const struct {
        int32_t level;
        int32_t (*scale)(double, double*, int32_t);
    } levels[] = {{kDspLevelSse2, dspScaleInPlace},
                  {kDspLevelSsse3, dspScaleInPlaceSsse3},
                  {kDspLevelSsse3Movbe, dspScaleInPlaceSsse3Movbe},
                  {kDspLevelSse41, dspScaleInPlaceSse41}};
    for (const auto& [level, scale] : levels) {
        if (!processorRuns(level))
            continue;
        std::vector<double> v = {1.5, nan, -inf, -0.0, 2.0};
        EXPECT_EQ(scale(2.0, nullptr, 3), -8);
        EXPECT_EQ(scale(2.0, nullptr, 0), -8); // the pointer before the count
        EXPECT_EQ(scale(2.0, v.data(), 0), -6);
        EXPECT_EQ(v[0], 1.5);

        EXPECT_EQ(scale(1.0, v.data(), 5), 0); // untouched, NaN included
        EXPECT_TRUE(std::isnan(v[1]));
        EXPECT_TRUE(std::signbit(v[3]));

        std::vector<double> z = v;
        EXPECT_EQ(scale(-0.0, z.data(), 5), 0);
        for (double x : z) {
            EXPECT_EQ(x, 0.0);
            EXPECT_FALSE(std::signbit(x));
        }

        std::vector<double> s = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        EXPECT_EQ(scale(-0.5, s.data() + 1, 8), 0); // 8-byte but not 16-byte aligned start
        EXPECT_EQ(s, (std::vector<double>{1, -1, -1.5, -2, -2.5, -3, -3.5, -4, -4.5}));

        std::vector<double> n1 = {1, 2};
        EXPECT_EQ(scale(nan, n1.data(), 2), 0);
        EXPECT_TRUE(std::isnan(n1[0]) && std::isnan(n1[1]));
    }
}

TEST(WorkBuffer, AllocAndFree)
{
    const struct {
        void* (*alloc)(int32_t);
        void (*release)(void*);
    } members[] = {{dspWorkBufferAlloc, dspWorkBufferFree},
                   {dspWorkBufferAllocSsse3Movbe, dspWorkBufferFreeSsse3Movbe}};
    for (const auto& m : members) {
        EXPECT_EQ(m.alloc(0), nullptr);
        EXPECT_EQ(m.alloc(-5), nullptr);
        void* p = m.alloc(100);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
        std::memset(p, 0, 100);
        m.release(p);
        m.release(nullptr);
    }
}

} // namespace
} // namespace qor
