/*
 * Forces one dispatch level after another and calls the entries without a level suffix, checking
 * that each call reaches code that behaves as that level should. The level is global state:
 * dspSetCpuDispatchLevel changes it for all later calls, so it has to be set before the size
 * query, initialisation and transforms of a case. Levels whose instructions the machine lacks are
 * passed over, since running them would fault. Statuses, rounding differences and whole spectra
 * serve to tell the variants apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Kernels/Dispatch.h"
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/DspComplexVector.h"
#include "Kernels/FFT/DspFftReal.h"
#include "Kernels/FFT/FftRealState.h"
#include "Kernels/CpuLevelSupport.h"

namespace qor {
namespace {

// Puts back the level that suits the processor after each test, so that a forced level does not
// leak into the next one.
class DispatchedEntries : public ::testing::Test {
protected:
    void TearDown() override { initCpuDispatchLevel(); }
};

TEST_F(DispatchedEntries, PassStatusesThroughUnchanged)
{
    for (int32_t level = 0; level < kDspLevelCount; ++level) {
        if (!test::processorRuns(level)) {
            continue;
        }
        dspSetCpuDispatchLevel(level);
        double a[4] = {1, 2, 3, 4};
        double b[4] = {1, 0, 0, 1};
        double out[4] = {};
        // A null pointer gives -8 and a length of zero gives -6; the dispatched entry must hand on
        // the variant's status as it is.
        EXPECT_EQ(dspMulComplex(nullptr, b, out, 2), -8) << level;
        EXPECT_EQ(dspMulComplex(a, b, out, 0), -6) << level;
        EXPECT_EQ(dspMulComplex(a, b, out, 2), 0) << level;
        EXPECT_EQ(out[2], -4.0) << level; // (3 + 4i) i
        EXPECT_EQ(dspAddProductComplex(a, b, nullptr, 2), -8) << level;
        EXPECT_EQ(dspMulPacked(a, b, out, 0), -6) << level;
        EXPECT_EQ(dspSqrComplexInPlace(nullptr, 1), -8) << level;
        int32_t s = 0, i = 0, w = 0;
        // Order 31 is refused with -15, and flag 3 with -16, while 8 and 2 are accepted as flags
        // elsewhere in these tests.
        EXPECT_EQ(dspFftRealGetSize(31, 8, 1, &s, &i, &w), -15) << level;
        EXPECT_EQ(dspFftRealGetSize(7, 3, 1, &s, &i, &w), -16) << level;
        EXPECT_EQ(dspFftRealInit(nullptr, 7, 8, 1, nullptr, nullptr), -8) << level;
        EXPECT_EQ(dspFftRealFwdInPlace(a, nullptr, nullptr), -8) << level;
        EXPECT_EQ(dspFftRealInvInPlace(a, nullptr, nullptr), -8) << level;
    }
}

TEST_F(DispatchedEntries, LevelFiveReachesItsOwnAddProduct)
{
    if (!__builtin_cpu_supports("avx")) {
        GTEST_SKIP() << "no AVX";
    }
    // (1 + i)(1 + i) + 2^-60: the AVX variant rounds the sum in another order.
    const double x[2] = {1, 1};
    // Level 4 is included as the direct neighbour: if level 5 fell back to its code, the sum would
    // come out as 0.
    for (int32_t level : {0, 4, 5}) {
        dspSetCpuDispatchLevel(level);
        // 2^-60 vanishes when added to 1. Levels 0 and 4 compute (1 + 2^-60) - 1 = 0, whereas
        // level 5 computes (1 - 1) + 2^-60 and keeps it.
        double acc[2] = {std::ldexp(1.0, -60), 0};
        ASSERT_EQ(dspAddProductComplex(x, x, acc, 1), 0);
        EXPECT_EQ(acc[0], level == 5 ? std::ldexp(1.0, -60) : 0.0) << level;
        EXPECT_EQ(acc[1], 2.0) << level;
    }
}

// A state built and used through the dispatched entries transforms correctly at every level.
TEST_F(DispatchedEntries, RealFftRoundTripsAtEveryLevel)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    for (int32_t level = 0; level < kDspLevelCount; ++level) {
        if (!test::processorRuns(level))
            continue;
        dspSetCpuDispatchLevel(level);
        for (int32_t order : {0, 3, 5, 6, 7, 8, 12, 14, 16, 17, 18, 19}) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " order " << order);
            int32_t stateSize = 0, initSize = 0, workSize = 0;
            ASSERT_EQ(dspFftRealGetSize(order, 2, 1, &stateSize, &initSize, &workSize), 0);
            // The extra byte keeps data() from being null when a size is reported as 0.
            std::vector<uint8_t> stateMem(static_cast<size_t>(stateSize)), initMem(static_cast<size_t>(initSize) + 1);
            std::vector<uint8_t> work(static_cast<size_t>(workSize) + 1);
            DspFftRealState* state = nullptr;
            // The state is used together with the caller's stateMem, so that buffer has to live
            // until the last transform.
            ASSERT_EQ(dspFftRealInit(&state, order, 2, 1, stateMem.data(), initMem.data()), 0);
            const size_t n = size_t{1} << order;
            std::vector<double> signal(n), data(n);
            for (size_t k = 0; k < n; ++k) {
                signal[k] = data[k] = d(rng);
            }
            ASSERT_EQ(dspFftRealFwdInPlace(data.data(), state, work.data()), 0);
            if (order >= 1) {
                double dc = 0;
                for (double v : signal) {
                    dc += v;
                }
                // The first value of the spectrum is the plain sum of the signal, so with flag 2
                // the forward transform is unscaled. The inverse alone must bring in the factor
                // 1/n for the round trip below to close.
                EXPECT_NEAR(data[0], dc, 1e-9);
            }
            ASSERT_EQ(dspFftRealInvInPlace(data.data(), state, work.data()), 0);
            // Only the largest deviation is checked, which gives one message per order instead of
            // up to 524288.
            double worst = 0;
            for (size_t k = 0; k < n; ++k) {
                worst = std::max(worst, std::fabs(data[k] - signal[k]));
            }
            EXPECT_LT(worst, 1e-12);
        }
    }
}

// Levels 2 to 5 take their four real FFT entries together: the dispatched size query,
// initialisation and transforms are the level's own (order 17 runs a different path at levels 0,
// 2, 3, 4 and 5, so the results tell them apart).
TEST_F(DispatchedEntries, LevelsTwoToFiveRunTheirOwnRealFft)
{
    // The functions of one level, called directly for comparison with what the dispatcher picks.
    struct Row {
        int32_t level;
        DspFftRealGetSizeFn getSize;
        DspFftRealInitFn init;
        DspFftRealInPlaceFn fwd;
        DspFftRealInPlaceFn inv;
    };
    const Row rows[] = {
        {kDspLevelSse2, dspFftRealGetSizeSse2, dspFftRealInitSse2, dspFftRealFwdInPlaceSse2, dspFftRealInvInPlaceSse2},
        {kDspLevelSsse3, dspFftRealGetSizeSsse3, dspFftRealInitSsse3, dspFftRealFwdInPlaceSsse3,
         dspFftRealInvInPlaceSsse3},
        {kDspLevelSsse3Movbe, dspFftRealGetSizeSsse3Movbe, dspFftRealInitSsse3Movbe, dspFftRealFwdInPlaceSsse3Movbe,
         dspFftRealInvInPlaceSsse3Movbe},
        {kDspLevelSse41, dspFftRealGetSizeSse41, dspFftRealInitSse41, dspFftRealFwdInPlaceSse41,
         dspFftRealInvInPlaceSse41},
        {kDspLevelAvx, dspFftRealGetSizeAvx, dspFftRealInitAvx, dspFftRealFwdInPlaceAvx, dspFftRealInvInPlaceAvx},
    };
    const int32_t order = 17;
    const size_t n = size_t{1} << order;
    std::vector<double> signal(n);
    // The signal is the same for every level, so spectra can differ only through the code that
    // ran.
    for (size_t k = 0; k < n; ++k)
        signal[k] = std::sin(0.01 * double(k)) + double(k % 7);
    std::vector<std::vector<double>> spectra;
    for (const Row& row : rows) {
        if (!test::processorRuns(row.level))
            continue;
        SCOPED_TRACE(row.level);
        dspSetCpuDispatchLevel(row.level);
        int32_t s = 0, i = 0, w = 0, s2 = 0, i2 = 0, w2 = 0;
        ASSERT_EQ(dspFftRealGetSize(order, 8, 1, &s, &i, &w), 0);
        ASSERT_EQ(row.getSize(order, 8, 1, &s2, &i2, &w2), 0);
        EXPECT_EQ(s, s2);
        EXPECT_EQ(w, w2);
        std::vector<uint8_t> stateMem(static_cast<size_t>(s)), initMem(static_cast<size_t>(i));
        DspFftRealState* state = nullptr;
        ASSERT_EQ(dspFftRealInit(&state, order, 8, 1, stateMem.data(), initMem.data()), 0);
        // Both copies go through the same state, so any differing bit comes from the transform
        // function and not from the tables.
        std::vector<double> dispatched = signal, direct = signal;
        ASSERT_EQ(dspFftRealFwdInPlace(dispatched.data(), state, nullptr), 0);
        ASSERT_EQ(row.fwd(direct.data(), state, nullptr), 0);
        EXPECT_EQ(dispatched, direct);
        spectra.push_back(dispatched);
        // The inverse starts from the spectra just found equal, so it is compared on identical
        // input too.
        ASSERT_EQ(dspFftRealInvInPlace(dispatched.data(), state, nullptr), 0);
        ASSERT_EQ(row.inv(direct.data(), state, nullptr), 0);
        EXPECT_EQ(dispatched, direct);
    }
    // Compares each pair of levels that ran, up to ten pairs for five levels. One differing value
    // is enough, and equal spectra mean that two levels share a path.
    for (size_t a = 0; a < spectra.size(); ++a)
        for (size_t b = a + 1; b < spectra.size(); ++b)
            EXPECT_NE(spectra[a], spectra[b]) << "two levels ran the same code";
}

} // namespace
} // namespace qor
