#include "Kernels/FFT/DspFftReal.h"

#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::randomSignal;
using fftref::relativeError;
using fftref::TestState;

// Relative RMS error allowed against the long-double transform: a few units of rounding per pass.
constexpr double kTolerance = 2e-15;

bool slowTestsEnabled()
{
    const char* v = std::getenv("QOR_FFT_SLOW_TESTS");
    return v != nullptr && v[0] == '1';
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Orders 0 .. 23 cover the kernels (0-5), the split-only order (6), the in-cache path (7-15) and
// the large path (16-28: plain bit reversal up to 19, blocked from 20, recursive from 24).
class RealFftOrders : public testing::TestWithParam<int> {};

TEST_P(RealFftOrders, ForwardAndInverseMatchTheLongDoubleTransform)
{
    const int order = GetParam();
    const size_t n = size_t(1) << order;
    TestState fft(order, kDspFftScaleNone);
    ASSERT_EQ(fft.status(), 0);
    const auto x = randomSignal(n, 100 + order);

    std::vector<double> spectrum(n, -1.0);
    ASSERT_EQ(dspFftRealFwdSse2(x.data(), spectrum.data(), fft.state(), nullptr), 0);
    EXPECT_LT(relativeError(spectrum.data(), fftref::realForward(x)), kTolerance);

    std::vector<double> back(n, -1.0);
    ASSERT_EQ(dspFftRealInvSse2(x.data(), back.data(), fft.state(), nullptr), 0);
    EXPECT_LT(relativeError(back.data(), fftref::realInverse(x)), kTolerance);
}

TEST_P(RealFftOrders, ScaleFlagsOfTheRoundTrip)
{
    // Flag 8 returns N x; flags 1, 2 and 4 return x.
    const int order = GetParam();
    const size_t n = size_t(1) << order;
    const auto x = randomSignal(n, 200 + order);
    for (int32_t flag : {kDspFftScaleNone, kDspFftScaleForward, kDspFftScaleInverse, kDspFftScaleBoth}) {
        TestState fft(order, flag);
        ASSERT_EQ(fft.status(), 0);
        auto data = x;
        ASSERT_EQ(dspFftRealFwdInPlaceSse2(data.data(), fft.state(), nullptr), 0);
        ASSERT_EQ(dspFftRealInvInPlaceSse2(data.data(), fft.state(), nullptr), 0);
        const long double gain = flag == kDspFftScaleNone ? (long double)n : 1.0L;
        std::vector<long double> expect(n);
        for (size_t i = 0; i < n; ++i)
            expect[i] = gain * x[i];
        EXPECT_LT(relativeError(data.data(), expect), 4 * kTolerance) << "flag " << flag;
    }
}

TEST_P(RealFftOrders, InPlaceOutOfPlaceAndWorkBuffersGiveTheSameBits)
{
    const int order = GetParam();
    const size_t n = size_t(1) << order;
    TestState fft(order, kDspFftScaleBoth);
    ASSERT_EQ(fft.status(), 0);
    const auto x = randomSignal(n, 300 + order);

    using Transform = int32_t (*)(const double*, double*, const DspFftRealState*, uint8_t*);
    using InPlace = int32_t (*)(double*, const DspFftRealState*, uint8_t*);
    const struct {
        Transform outOfPlace;
        InPlace inPlace;
    } directions[] = {{dspFftRealFwdSse2, dspFftRealFwdInPlaceSse2}, {dspFftRealInvSse2, dspFftRealInvInPlaceSse2}};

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

        // Source and destination 8 bytes off 16-byte alignment.
        std::vector<double> srcBuf(n + 1), dstBuf(n + 1);
        std::memcpy(srcBuf.data() + 1, x.data(), n * sizeof(double));
        ASSERT_EQ(dir.outOfPlace(srcBuf.data() + 1, dstBuf.data() + 1, fft.state(), nullptr), 0);
        EXPECT_EQ(std::memcmp(dstBuf.data() + 1, expect.data(), n * sizeof(double)), 0) << "odd addresses";
        ASSERT_EQ(dir.inPlace(srcBuf.data() + 1, fft.state(), nullptr), 0);
        EXPECT_EQ(std::memcmp(srcBuf.data() + 1, expect.data(), n * sizeof(double)), 0) << "odd address in place";
    }
}

TEST_P(RealFftOrders, ImpulseConstantAndAlternatingGiveExactSpectra)
{
    const int order = GetParam();
    if (order == 0)
        GTEST_SKIP() << "one value has no Nyquist bin";
    const size_t n = size_t(1) << order;
    TestState fft(order, kDspFftScaleNone);
    ASSERT_EQ(fft.status(), 0);

    std::vector<double> impulse(n, 0.0), constant(n, 1.0), alternating(n);
    impulse[0] = 1.0;
    for (size_t i = 0; i < n; ++i)
        alternating[i] = (i & 1) ? -1.0 : 1.0;
    std::vector<double> expectImpulse(n), expectConstant(n, 0.0), expectAlternating(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        expectImpulse[i] = (i < 2 || (i & 1) == 0) ? 1.0 : 0.0;
    expectConstant[0] = double(n);
    expectAlternating[1] = double(n);

    std::vector<double> out(n);
    ASSERT_EQ(dspFftRealFwdSse2(impulse.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_EQ(out, expectImpulse);
    ASSERT_EQ(dspFftRealFwdSse2(constant.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_EQ(out, expectConstant);
    ASSERT_EQ(dspFftRealFwdSse2(alternating.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_EQ(out, expectAlternating);

    // And back: the impulse spectrum gives N at sample 0.
    std::vector<double> expectSamples(n, 0.0);
    expectSamples[0] = double(n);
    ASSERT_EQ(dspFftRealInvSse2(expectImpulse.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_EQ(out, expectSamples);
}

INSTANTIATE_TEST_SUITE_P(Sse2, RealFftOrders,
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
void checkTones(int order)
{
    const size_t n = size_t(1) << order;
    TestState fft(order, kDspFftScaleNone);
    ASSERT_EQ(fft.status(), 0);
    const struct {
        size_t bin;
        long double phase;
    } tones[] = {{n / 8 + 12345, 0.3L}, {n / 2 - 7, -1.1L}};
    const long double twoPi = 6.283185307179586476925286766559L;
    // The packed spectrum is zero but for the two bins.
    std::vector<double> packed(n, 0.0);
    for (const auto& tone : tones) {
        packed[2 * tone.bin] = double((long double)n / 2 * cosl(tone.phase));
        packed[2 * tone.bin + 1] = double((long double)n / 2 * sinl(tone.phase));
    }
    std::vector<double> x(n);
    for (size_t j = 0; j < n; ++j) {
        long double v = 0;
        for (const auto& tone : tones)
            v += cosl(twoPi * (long double)((j * tone.bin) % n) / (long double)n + tone.phase);
        x[j] = double(v);
    }
    // Relative RMS error of got against expect(i), without a long-double copy of the reference.
    auto error = [n](const std::vector<double>& got, auto expect) {
        long double num = 0, den = 0;
        for (size_t i = 0; i < n; ++i) {
            const long double e = expect(i);
            num += ((long double)got[i] - e) * ((long double)got[i] - e);
            den += e * e;
        }
        return double(sqrtl(num / den));
    };
    std::vector<double> out(n);
    ASSERT_EQ(dspFftRealFwdSse2(x.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_LT(error(out, [&](size_t i) { return (long double)packed[i]; }), kTolerance) << "forward, order " << order;
    ASSERT_EQ(dspFftRealInvSse2(packed.data(), out.data(), fft.state(), nullptr), 0);
    EXPECT_LT(error(out, [&](size_t i) { return (long double)n * x[i]; }), kTolerance) << "inverse, order " << order;
}

TEST(RealFft, RecursiveOrdersTransformTones)
{
    checkTones(24);
}

// Orders 25 to 28 need GiBs of memory and minutes: run with QOR_FFT_SLOW_TESTS=1.
TEST(RealFft, HugeOrdersRoundTrip)
{
    if (!slowTestsEnabled())
        GTEST_SKIP() << "set QOR_FFT_SLOW_TESTS=1 to run orders 25 to 28";
    for (int order : {25, 26, 27, 28}) {
        checkTones(order);
        const size_t n = size_t(1) << order;
        TestState fft(order, kDspFftScaleInverse);
        ASSERT_EQ(fft.status(), 0);
        std::vector<double> data = randomSignal(n, 500 + order);
        const std::vector<double> x = data;
        ASSERT_EQ(dspFftRealFwdInPlaceSse2(data.data(), fft.state(), nullptr), 0);
        ASSERT_EQ(dspFftRealInvInPlaceSse2(data.data(), fft.state(), nullptr), 0);
        std::vector<long double> expect(x.begin(), x.end());
        EXPECT_LT(relativeError(data.data(), expect), 4 * kTolerance) << "order " << order;
    }
}

TEST(RealFft, ArgumentChecksInOrder)
{
    TestState fft(8, kDspFftScaleNone);
    ASSERT_EQ(fft.status(), 0);
    std::vector<double> a(256, 1.0), b(256, 2.0);
    alignas(32) uint8_t badState[256] = {};
    const auto* bad = reinterpret_cast<const DspFftRealState*>(badState);
    for (auto fn : {dspFftRealFwdSse2, dspFftRealInvSse2}) {
        EXPECT_EQ(fn(a.data(), b.data(), nullptr, nullptr), -8);
        EXPECT_EQ(fn(nullptr, nullptr, bad, nullptr), -17); // the id is looked at before the data
        EXPECT_EQ(fn(nullptr, b.data(), fft.state(), nullptr), -8);
        EXPECT_EQ(fn(a.data(), nullptr, fft.state(), nullptr), -8);
    }
    for (double v : b)
        EXPECT_EQ(v, 2.0);
}

TEST(RealFft, FailedWorkAllocationReturnsMinus9AndLeavesTheDestination)
{
    TestState fft(12, kDspFftScaleNone);
    ASSERT_EQ(fft.status(), 0);
    const DspMemoryHooks saved = dspMemoryHooks;
    dspMemoryHooks.allocate = [](size_t) -> void* { return nullptr; };
    std::vector<double> x(4096, 1.0), out(4096, 7.0);
    const int32_t fwd = dspFftRealFwdSse2(x.data(), out.data(), fft.state(), nullptr);
    const int32_t inv = dspFftRealInvSse2(x.data(), out.data(), fft.state(), nullptr);
    dspMemoryHooks = saved;
    EXPECT_EQ(fwd, -9);
    EXPECT_EQ(inv, -9);
    for (double v : out)
        ASSERT_EQ(v, 7.0);
}

TEST(RealFft, OrdersZeroAndOne)
{
    struct Row {
        int order;
        int32_t flag;
        std::vector<double> in;
        std::vector<double> forward;
        std::vector<double> inverse;
    };
    const Row rows[] = {
        {0, kDspFftScaleNone, {3.5}, {3.5}, {3.5}},         {0, kDspFftScaleBoth, {3.5}, {3.5}, {3.5}}, // 1/sqrt(1)
        {1, kDspFftScaleNone, {3, 5}, {8, -2}, {8, -2}},    {1, kDspFftScaleForward, {3, 5}, {4, -1}, {8, -2}},
        {1, kDspFftScaleInverse, {3, 5}, {8, -2}, {4, -1}},
    };
    for (const Row& row : rows) {
        TestState fft(row.order, row.flag);
        ASSERT_EQ(fft.status(), 0);
        std::vector<double> out(row.in.size());
        ASSERT_EQ(dspFftRealFwdSse2(row.in.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, row.forward) << "order " << row.order << " flag " << row.flag;
        ASSERT_EQ(dspFftRealInvSse2(row.in.data(), out.data(), fft.state(), nullptr), 0);
        EXPECT_EQ(out, row.inverse) << "order " << row.order << " flag " << row.flag;
    }
}

TEST(ScaleInPlace, Cases)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    std::vector<double> v = {1.5, nan, -inf, -0.0, 2.0};
    EXPECT_EQ(dspScaleInPlace(2.0, nullptr, 3), -8);
    EXPECT_EQ(dspScaleInPlace(2.0, v.data(), 0), -6);
    EXPECT_EQ(v[0], 1.5);

    EXPECT_EQ(dspScaleInPlace(1.0, v.data(), 5), 0); // untouched, NaN included
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_TRUE(std::signbit(v[3]));

    std::vector<double> z = v;
    EXPECT_EQ(dspScaleInPlace(-0.0, z.data(), 5), 0);
    for (double x : z) {
        EXPECT_EQ(x, 0.0);
        EXPECT_FALSE(std::signbit(x));
    }

    std::vector<double> s = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(dspScaleInPlace(-0.5, s.data() + 1, 8), 0); // 8-byte but not 16-byte aligned start
    EXPECT_EQ(s, (std::vector<double>{1, -1, -1.5, -2, -2.5, -3, -3.5, -4, -4.5}));

    std::vector<double> n1 = {1, 2};
    EXPECT_EQ(dspScaleInPlace(nan, n1.data(), 2), 0);
    EXPECT_TRUE(std::isnan(n1[0]) && std::isnan(n1[1]));
}

TEST(WorkBuffer, AllocAndFree)
{
    EXPECT_EQ(dspWorkBufferAlloc(0), nullptr);
    EXPECT_EQ(dspWorkBufferAlloc(-5), nullptr);
    void* p = dspWorkBufferAlloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    std::memset(p, 0, 100);
    dspWorkBufferFree(p);
    dspWorkBufferFree(nullptr);
}

} // namespace
} // namespace qor
