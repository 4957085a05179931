// The element-wise stages of level 5's real FFT: scaling, the forward split and the inverse merge.
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspFftInCache.h"
#include "Kernels/FFT/DspFftLarge.h"
#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/FftRealState.h"

#include "Kernels/CpuLevelSupport.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::randomSignal;
using fftref::TestState;

class RealFftAvx : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::processorRuns(kDspLevelAvx))
            GTEST_SKIP() << "the processor has no AVX";
    }
};

TEST_F(RealFftAvx, ScalingChecksAndSpecialFactors)
{
    const double nan = std::nan("");
    std::vector<double> v = {1.5, nan, -HUGE_VAL, -0.0, 2.0};
    EXPECT_EQ(dspScaleInPlaceAvx(2.0, nullptr, 0), kDspErrNull); // the pointer before the count
    EXPECT_EQ(dspScaleInPlaceAvx(2.0, v.data(), 0), kDspErrLength);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(dspScaleInPlaceAvx(1.0, v.data(), 5), kDspOk); // untouched, NaN and -0.0 included
    EXPECT_TRUE(std::isnan(v[1]));
    EXPECT_TRUE(std::signbit(v[3]));
    std::vector<double> z = v;
    EXPECT_EQ(dspScaleInPlaceAvx(-0.0, z.data(), 5), kDspOk);
    for (double x : z) {
        EXPECT_EQ(x, 0.0);
        EXPECT_FALSE(std::signbit(x));
    }
    std::vector<double> n = {1, 2};
    EXPECT_EQ(dspScaleInPlaceAvx(nan, n.data(), 2), kDspOk);
    EXPECT_TRUE(std::isnan(n[0]) && std::isnan(n[1]));
}

// Every count from 1 to 40 at 0, 8, 16 and 24 bytes past a 32-byte boundary, and at an address
// that is only 4-byte aligned: factor times each value, nothing outside the range touched.
TEST_F(RealFftAvx, ScalingEveryCountAndPlacement)
{
    const double factor = -0.3;
    const auto x = randomSignal(40, 5);
    std::vector<uint8_t> bytes(8 * 44 + 32);
    uint8_t* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(bytes.data()) + 31) & ~uintptr_t(31));
    for (int32_t count = 1; count <= 40; ++count) {
        for (const size_t offset : {0, 8, 16, 24, 4}) {
            SCOPED_TRACE(::testing::Message() << "count " << count << " offset " << offset);
            std::memset(base, 0xAB, 8 * 44);
            uint8_t* at = base + offset;
            std::memcpy(at, x.data(), 8 * size_t(count));
            EXPECT_EQ(dspScaleInPlaceAvx(factor, reinterpret_cast<double*>(at), count), kDspOk);
            for (int32_t i = 0; i < count; ++i) {
                double got;
                std::memcpy(&got, at + 8 * i, 8);
                EXPECT_EQ(got, factor * x[size_t(i)]) << "at " << i;
            }
            EXPECT_EQ(at[8 * count], 0xAB);
        }
    }
}

// The split performs level 2's operations on the table both levels build alike, so it gives
// level 2's bits, one-level table (orders 5 to 16) and two-level (from 17) alike; and the
// packed spectrum of the real signal to within rounding.
TEST_F(RealFftAvx, SplitGivesLevel2sBitsAndTheSpectrum)
{
    for (const int order : {5, 6, 8, 12, 16, 17, 18}) {
        SCOPED_TRACE(::testing::Message() << "order " << order);
        const size_t n = size_t(1) << order;
        const int32_t M = int32_t(n / 2);
        TestState fft(order, kDspFftScaleNone, dspFftRealGetSizeAvx, dspFftRealInitAvx);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(n, 900 + order);
        // The half-size complex transform, rounded, element 0 folded as the driver does.
        const auto ref = fftref::complexTransform(x, false);
        std::vector<double> z(n);
        for (size_t i = 0; i < n; ++i)
            z[i] = double(ref[i]);
        const double z0 = z[0], z1 = z[1];
        z[0] = z0 + z1;
        z[1] = z0 - z1;
        std::vector<double> avx = z, ssse3 = z;
        dspFftRealSplitFwdAvx(avx.data(), M, 1, fft.state()->splitForward);
        dspFftRealSplitFwdSsse3(ssse3.data(), M, 1, fft.state()->splitForward);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(avx[i], ssse3[i]) << "at " << i;
        EXPECT_EQ(avx[0], z[0]);
        EXPECT_EQ(avx[1], z[1]);
        EXPECT_LT(fftref::relativeError(avx.data(), fftref::realForward(x)), 4.0 * order * std::ldexp(1.0, -52));
    }
}

// The in-cache orders below the two-level table leave the half-size transform in quads and split
// from there: the bits of the interleaved transform, the fold and the in-place split, at a
// 32-byte-aligned destination and at one 8 bytes past it; the driver gives the same, the source
// unchanged.
TEST_F(RealFftAvx, SplitFromQuadsGivesTheInterleavedPathsBits)
{
    for (const int order : {8, 9, 12, 16}) {
        SCOPED_TRACE(::testing::Message() << "order " << order);
        const size_t n = size_t(1) << order;
        const int32_t M = int32_t(n / 2);
        TestState fft(order, kDspFftScaleNone, dspFftRealGetSizeAvx, dspFftRealInitAvx);
        ASSERT_EQ(fft.status(), 0);
        const DspFftRealState* st = fft.state();
        const auto x = randomSignal(n, 300 + order);
        double* work = static_cast<double*>(dspWorkBufferAlloc(int32_t(16 * n)));
        double* buffer = static_cast<double*>(dspWorkBufferAlloc(int32_t(8 * n + 32)));
        ASSERT_TRUE(work != nullptr && buffer != nullptr);
        std::vector<double> expected(n);
        dspFftInCacheFwdAvx(x.data(), expected.data(), uint64_t(M), st->twiddles, st->bitRev, work);
        const double z0 = expected[0], z1 = expected[1];
        expected[0] = z0 + z1;
        expected[1] = z0 - z1;
        dspFftRealSplitFwdAvx(expected.data(), M, 1, st->splitForward);
        for (const size_t offset : {0, 1}) {
            double* dst = buffer + offset;
            dspFftInCacheFwdQuadsAvx(x.data(), uint64_t(M), st->twiddles, st->bitRev, work);
            dspFftRealSplitFwdQuadsAvx(work, dst, M, st->splitForward);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), dst)) << "offset " << offset;
        }
        const auto source = x;
        ASSERT_EQ(dspFftRealFwdAvx(x.data(), buffer + 1, st, nullptr), kDspOk);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer + 1));
        EXPECT_EQ(x, source);
        dspWorkBufferFree(buffer);
        dspWorkBufferFree(work);
    }
}

// The merge performs the operations of levels 2 and 4 on the same table: level 4's bits while
// both read the one-level form (orders up to 16), level 2's where both read the two-level form
// (from 17). In place and out of place alike; the source and slots 0 and 1 untouched; slot M/2
// 2 conj X(M/2) exactly with the one-level table.
TEST_F(RealFftAvx, MergeGivesTheBitsOfLevels2And4)
{
    for (const int order : {5, 7, 16, 17, 18}) {
        SCOPED_TRACE(::testing::Message() << "order " << order);
        const size_t n = size_t(1) << order;
        const int32_t M = int32_t(n / 2);
        TestState fft(order, kDspFftScaleNone, dspFftRealGetSizeAvx, dspFftRealInitAvx);
        ASSERT_EQ(fft.status(), 0);
        const double* table = fft.state()->splitInverse;
        const auto x = randomSignal(n, 700 + order);
        std::vector<double> out(n, -5.0), inPlace = x, other(n, -5.0);
        dspFftRealMergeInvAvx(x.data(), out.data(), M, table);
        dspFftRealMergeInvAvx(inPlace.data(), inPlace.data(), M, table);
        (order <= 16 ? dspFftRealMergeInvSse41 : dspFftRealMergeInvSsse3)(x.data(), other.data(), M, table);
        EXPECT_EQ(out[0], -5.0);
        EXPECT_EQ(out[1], -5.0);
        EXPECT_TRUE(std::equal(out.begin() + 2, out.end(), inPlace.begin() + 2));
        EXPECT_TRUE(std::equal(out.begin() + 2, out.end(), other.begin() + 2));
        if (order <= 16) {
            EXPECT_EQ(out[size_t(M)], 2 * x[size_t(M)]);
            EXPECT_EQ(out[size_t(M) + 1], -2 * x[size_t(M) + 1]);
        }
    }
}

using fftref::conjugated;

// Complex orders 18 (16 blocks of 2^14, two radix-4 outer passes), 21 (blocks of 2^17) and 22
// (256 blocks of 2^14, radix-8 outer passes): the transform within rounding, in place giving the
// bits of out of place (the source untouched), the inverse the conjugate twin of the forward.
TEST_F(RealFftAvx, LargeComplexOrders)
{
    for (const int k : {18, 21, 22}) {
        SCOPED_TRACE(::testing::Message() << "k " << k);
        const size_t n = size_t(1) << k;
        TestState fft(k + 1, kDspFftScaleNone, dspFftRealGetSizeAvx, dspFftRealInitAvx);
        ASSERT_EQ(fft.status(), 0);
        std::vector<uint8_t> work(size_t(fft.workSize()));
        double* w = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(work.data()) + 31) & ~uintptr_t(31));
        const auto x = randomSignal(2 * n, 40 + k);
        std::vector<double> out(2 * n), inPlace = x;
        dspFftLargeAvx(fft.state(), x.data(), out.data(), k, w);
        if (k < 22) {
            EXPECT_LT(fftref::relativeError(out.data(), fftref::complexTransform(x, false)),
                      4.0 * k * std::ldexp(1.0, -52));
        }
        dspFftLargeAvx(fft.state(), inPlace.data(), inPlace.data(), k, w);
        EXPECT_TRUE(out == inPlace) << "in place";
        std::vector<double> inverse(2 * n), twin = conjugated(x);
        dspFftLargeInvAvx(fft.state(), x.data(), inverse.data(), k, w);
        dspFftLargeAvx(fft.state(), twin.data(), twin.data(), k, w);
        EXPECT_TRUE(conjugated(twin) == inverse) << "conjugate twin";
    }
}

// From complex order 23 an out-of-place transform copies the source first: the in-place bits, the
// source unchanged; forward then inverse gives N times the signal.
TEST_F(RealFftAvx, CopyFirstOrderAndRoundTrip)
{
    const int order = 24;
    const size_t n = size_t(1) << order;
    TestState fft(order, kDspFftScaleNone, dspFftRealGetSizeAvx, dspFftRealInitAvx);
    ASSERT_EQ(fft.status(), 0);
    const auto x = randomSignal(n, 24);
    const std::vector<double> source = x;
    std::vector<double> out(n), inPlace = x;
    ASSERT_EQ(dspFftRealFwdAvx(source.data(), out.data(), fft.state(), nullptr), kDspOk);
    ASSERT_EQ(dspFftRealFwdInPlaceAvx(inPlace.data(), fft.state(), nullptr), kDspOk);
    EXPECT_TRUE(out == inPlace);
    EXPECT_TRUE(source == x) << "source written";
    ASSERT_EQ(dspFftRealInvInPlaceAvx(inPlace.data(), fft.state(), nullptr), kDspOk);
    double err = 0, norm = 0;
    for (size_t i = 0; i < n; ++i) {
        const double e = inPlace[i] / double(n) - x[i];
        err += e * e;
        norm += x[i] * x[i];
    }
    EXPECT_LT(std::sqrt(err / norm), 16.0 * order * std::ldexp(1.0, -52));
}

// The work a transform of real order m needs: none up to 7, 16 bytes per complex value in the
// in-cache range, 16 bytes per value of the innermost block above.
TEST_F(RealFftAvx, WorkSizes)
{
    const int32_t expect[][2] = {{4, 0},       {5, 0},        {7, 0},       {8, 2048},     {18, 2097152},
                                 {19, 262144}, {22, 2097152}, {23, 262144}, {26, 2097152}, {27, 262144}};
    for (const auto& e : expect) {
        int32_t state = 0, init = 0, work = 0;
        ASSERT_EQ(dspFftRealGetSizeAvx(e[0], kDspFftScaleNone, 0, &state, &init, &work), kDspOk);
        EXPECT_EQ(work, e[1] == 0 ? 0 : e[1] + 32) << "order " << e[0];
    }
}

} // namespace
} // namespace qor
