#include "Kernels/FFT/DspFftSsse3Movbe.h"

#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftReference.h"
#include "Kernels/FFT/FftTestState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qor {
namespace {

using fftref::complexTransform;
using fftref::randomSignal;
using fftref::relativeError;
using fftref::sameBits;
using fftref::TestState;
using fftref::transformTolerance;

// 4 log2 N units of 2^-52, as for every level above 0.

int64_t reversed(int64_t j, int bits)
{
    int64_t r = 0;
    for (int b = 0; b < bits; ++b)
        r |= ((j >> b) & 1) << (bits - 1 - b);
    return r;
}

// A level-3 state of real order order + 1, whose in-cache or large-order tables serve the complex
// transform of 2^order values.
TestState complexState(int order, int32_t flag = kDspFftScaleNone)
{
    return TestState(order + 1, flag, fftref::kRealFftSsse3Movbe);
}

// Values 2j, 2j + 1 at value j: every move is visible.
std::vector<double> numbered(int64_t n)
{
    std::vector<double> v(size_t(2 * n));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = double(i);
    return v;
}

TEST(BitRevSsse3Movbe, CopyAndInPlaceAgainstTheDefinition)
{
    for (int a = 0; a <= 13; ++a) {
        SCOPED_TRACE(a);
        const int64_t n = int64_t{1} << a;
        std::vector<int32_t> table(size_t(n / 4 + 16));
        if (a >= 2)
            dspFftMakeBitRevSwapTable(a, table.data());
        const std::vector<double> src = numbered(n);
        std::vector<double> copy(src.size(), std::nan("")), inPlace = src;
        dspFftBitRevCopySsse3Movbe(src.data(), copy.data(), int32_t(n), table.data());
        dspFftBitRevInPlaceSsse3Movbe(inPlace.data(), int32_t(n), table.data());
        EXPECT_TRUE(sameBits(src, numbered(n))) << "source written";
        bool all = true;
        for (int64_t j = 0; j < n; ++j) {
            const int64_t r = a < 2 ? j : reversed(j, a);
            all = all && copy[size_t(2 * r)] == src[size_t(2 * j)] && copy[size_t(2 * r + 1)] == src[size_t(2 * j + 1)];
        }
        EXPECT_TRUE(all) << "the copy misplaces or misses a value";
        if (a < 2) {
            EXPECT_TRUE(sameBits(inPlace, src)) << "fewer than four values stay";
            continue;
        }
        EXPECT_TRUE(sameBits(inPlace, copy));
        EXPECT_EQ(inPlace[size_t(n)], src[2]) << "value 1 goes to n/2";
        EXPECT_EQ(inPlace[0], src[0]);
        EXPECT_EQ(inPlace[size_t(2 * n - 2)], src[size_t(2 * n - 2)]);
    }
}

TEST(BitRevSsse3Movbe, FourValuesExchangeOneAndTwo)
{
    std::vector<int32_t> table(8);
    dspFftMakeBitRevSwapTable(2, table.data());
    std::vector<double> v = numbered(4);
    dspFftBitRevInPlaceSsse3Movbe(v.data(), 4, table.data());
    EXPECT_EQ(v, (std::vector<double>{0, 1, 4, 5, 2, 3, 6, 7}));
}

// 64: passes 4, 16, 64; 128: 4, 8, 32, 128; .. 4096: 4, 16, .., 4096. Forward and inverse on the
// bit-reversed data against the long-double transform.
TEST(InCacheSsse3Movbe, EveryOrderAgainstTheReference)
{
    for (int a = 6; a <= 12; ++a) {
        SCOPED_TRACE(a);
        const int64_t n = int64_t{1} << a;
        TestState fft = complexState(a);
        ASSERT_EQ(fft.status(), 0);
        const auto x = randomSignal(size_t(2 * n), 40 + a);
        for (bool inverse : {false, true}) {
            std::vector<double> y(x.size());
            dspFftBitRevCopySsse3Movbe(x.data(), y.data(), int32_t(n), fft.state()->bitRev);
            if (inverse)
                dspFftInCacheInvSsse3Movbe(y.data(), int32_t(n), fft.state()->twiddles);
            else
                dspFftInCacheFwdSsse3Movbe(y.data(), int32_t(n), fft.state()->twiddles);
            EXPECT_LT(relativeError(y.data(), complexTransform(x, inverse)), transformTolerance(a))
                << "inverse " << inverse;
        }
    }
}

// 13: two halves and the radix-2 pass, no work buffer; 14: 16 rows of 1024, columns in 16 x 64
// tiles; 19: rows of 2^15 through the step one depth down. In place and out of place alike.
TEST(LargeSsse3Movbe, OrdersAgainstTheReference)
{
    for (int k : {13, 14, 19}) {
        SCOPED_TRACE(k);
        const int64_t n = int64_t{1} << k;
        TestState fft = complexState(k);
        ASSERT_EQ(fft.status(), 0);
        void* work = k == 13 ? nullptr : dspAlignedAlloc(fft.workSize());
        auto* w = static_cast<double*>(work);
        const auto x = randomSignal(size_t(2 * n), 50 + k);
        for (bool inverse : {false, true}) {
            const auto run = inverse ? dspFftLargeInvSsse3Movbe : dspFftLargeSsse3Movbe;
            std::vector<double> out(x.size()), inPlace = x;
            run(fft.state(), x.data(), out.data(), k, w);
            run(fft.state(), inPlace.data(), inPlace.data(), k, w);
            EXPECT_LT(relativeError(out.data(), complexTransform(x, inverse)), transformTolerance(k))
                << "inverse " << inverse;
            EXPECT_TRUE(sameBits(out, inPlace)) << "inverse " << inverse;
        }
        EXPECT_TRUE(sameBits(x, randomSignal(size_t(2 * n), 50 + k))) << "source written";
        dspAlignedFree(work);
    }
}

// Out of place, order 20 gathers its tiles from the source and 21 copies the source first: both
// give the in-place bits and leave the source alone.
TEST(LargeSsse3Movbe, OutOfPlaceGatherAndCopyFirst)
{
    for (int k : {20, 21}) {
        SCOPED_TRACE(k);
        const int64_t n = int64_t{1} << k;
        TestState fft = complexState(k);
        ASSERT_EQ(fft.status(), 0);
        void* work = dspAlignedAlloc(fft.workSize());
        const auto x = randomSignal(size_t(2 * n), 60 + k);
        std::vector<double> out(x.size()), inPlace = x;
        dspFftLargeSsse3Movbe(fft.state(), x.data(), out.data(), k, static_cast<double*>(work));
        dspFftLargeSsse3Movbe(fft.state(), inPlace.data(), inPlace.data(), k, static_cast<double*>(work));
        EXPECT_TRUE(sameBits(out, inPlace));
        EXPECT_TRUE(sameBits(x, randomSignal(size_t(2 * n), 60 + k))) << "source written";
        dspAlignedFree(work);
    }
}

// The work buffer holds two 32 x 32 tiles from real order 15 (complex 14), 64 KiB column tiles
// from 23; the size query adds 32 bytes for aligning the start. Order 28 is refused.
TEST(LargeSsse3Movbe, WorkSizes)
{
    const struct {
        int32_t order;
        int32_t work;
    } rows[] = {{13, 0}, {14, 0}, {15, 32768 + 32}, {22, 32768 + 32}, {23, 65536 + 32}, {27, 65536 + 32}};
    for (const auto& row : rows) {
        int32_t state = 0, init = 0, work = -1;
        ASSERT_EQ(dspFftRealGetSizeSsse3Movbe(row.order, kDspFftScaleNone, 1, &state, &init, &work), 0);
        EXPECT_EQ(work, row.work) << row.order;
    }
    int32_t state = 0, init = 0, work = 0;
    EXPECT_EQ(dspFftRealGetSizeSsse3Movbe(28, kDspFftScaleNone, 1, &state, &init, &work), -15);
}

TEST(Radix2PassSsse3Movbe, NothingWhenTheBlockIsWhole)
{
    std::vector<double> v = numbered(16);
    const std::vector<double> table(8, std::nan(""));
    dspFftRadix2TwiddlePassSsse3Movbe(v.data(), 16, 16, table.data(), 1, 128);
    dspFftRadix2TwiddlePassInvSsse3Movbe(v.data(), 16, 32, table.data(), 0, 128);
    EXPECT_EQ(v, numbered(16));
}

} // namespace
} // namespace qor
