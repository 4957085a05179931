/*
 * Checks kernels that write or add tiny pseudo-random noise of plus or minus 1e-11, and kernels
 * that turn two signals into half sum and half difference and back. Each test hands runKernel a
 * list of buffer pointers, outputs ahead of inputs, and compares the result with values worked out
 * in the test. The noise kernels keep their place in the sequence in a caller-owned seed, so calls
 * that share a seed must run in order. Some calls use one buffer as both input and output.
 */
#include "Kernels/QUELMDenormalKernels.h"
#include "Kernels/QUELMMidSideKernels.h"

#include "KernelTestUtil.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace qor {
namespace {

using test::runKernel;
using test::sameBits;

TEST(QUELMDenormalKernels, NoiseFromSeedZero)
{
    // One step turns 0 into 0 * 30013 + 30011 = 30011. That is below 0x800000, so bit 23 is clear
    // and the noise is negative.
    uint32_t seed = 0;
    double out[1];
    runKernel(QUELM_denormn, 1, 0, {out, &seed});
    EXPECT_EQ(seed, 30011u);
    EXPECT_EQ(out[0], -1e-11);
}

TEST(QUELMDenormalKernels, NoiseTakesOnlyTwoValuesFollowingBit23)
{
    uint32_t seed = 12345;
    std::vector<double> out(10000);
    runKernel(QUELM_denormn, 10000, 0, {out.data(), &seed});
    // The sequence is recomputed here with unsigned wraparound. The seed advances before its bit
    // is tested, so the first output belongs to the value after 12345.
    uint32_t r = 12345;
    int positive = 0;
    for (double v : out) {
        r = r * 30013u + 30011u;
        ASSERT_EQ(v, (r & 0x800000u) ? 1e-11 : -1e-11);
        positive += v > 0;
    }
    EXPECT_EQ(seed, r);
    EXPECT_GT(positive, 4000);
    EXPECT_LT(positive, 6000);
}

// The added noise equals the written noise (to rounding), also in place, and a split call continues
// the same sequence.
TEST(QUELMDenormalKernels, AddedNoiseFollowsTheSameSequence)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> dist(-1, 1);
    std::vector<double> in(256), noise(256), added(256);
    for (double& x : in)
        x = dist(rng);
    uint32_t s1 = 777, s2 = 777;
    runKernel(QUELM_denormn, 256, 0, {noise.data(), &s1});
    runKernel(QUELM_denorm, 100, 0, {added.data(), &s2, in.data()});
    std::vector<double> inPlace(in.begin() + 100, in.end());
    // Frames 100 to 255 continue from the seed the first call left in s2, so it must not be reset
    // in between.
    runKernel(QUELM_denorm, 156, 0, {inPlace.data(), &s2, inPlace.data()});
    std::copy(inPlace.begin(), inPlace.end(), added.begin() + 100);
    EXPECT_EQ(s1, s2);
    // Rounding near 1 costs about 1e-16, while a wrong noise sign would be off by 2e-11, so this
    // tolerance separates the two.
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(added[i] - in[i], noise[i], 1e-15) << i; // input is of order 1

    uint32_t s3 = 0;
    double zero[1] = {0.0};
    double out[1];
    runKernel(QUELM_denorm, 1, 0, {out, &s3, zero});
    EXPECT_EQ(out[0], -1e-11);
}

TEST(QUELMDenormalKernels, NoFramesKeepsSeed)
{
    uint32_t seed = 99;
    double out[1] = {5};
    // A count of zero or below must touch neither the seed nor the output.
    runKernel(QUELM_denormn, 0, 0, {out, &seed});
    runKernel(QUELM_denorm, -4, 0, {out, &seed, out});
    EXPECT_EQ(seed, 99u);
    EXPECT_EQ(out[0], 5);
}

struct PairSignal {
    std::vector<double> first, second;
};

PairSignal pairSignal(int n)
{
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> dist(-1, 1);
    PairSignal s{std::vector<double>(n), std::vector<double>(n)};
    for (int i = 0; i < n; ++i) {
        s.first[i] = dist(rng);
        s.second[i] = dist(rng);
    }
    return s;
}

TEST(QUELMMidSideKernels, EncodeThenDecodeIsIdentity)
{
    const int n = 300;
    PairSignal in = pairSignal(n);
    std::vector<double> mid(n), side(n), first(n), second(n);
    double gains[2] = {1, 1};
    runKernel(QUELM_msmodenc, n, 0, {mid.data(), side.data(), in.first.data(), in.second.data(), gains});
    runKernel(QUELM_msmoddec, n, 0, {first.data(), second.data(), mid.data(), side.data(), gains});
    for (int i = 0; i < n; ++i) {
        // For 0.6 and 0.2 mid is 0.4 and side is 0.2; decoding returns 0.4 + 0.2 and 0.4 - 0.2.
        EXPECT_NEAR(mid[i], (in.first[i] + in.second[i]) / 2, 1e-15);
        EXPECT_NEAR(side[i], (in.first[i] - in.second[i]) / 2, 1e-15);
        ASSERT_NEAR(first[i], in.first[i], 1e-15) << i;
        ASSERT_NEAR(second[i], in.second[i], 1e-15) << i;
    }
}

TEST(QUELMMidSideKernels, InlineCoding)
{
    struct Row {
        double g0, g1;
        bool identity;
    };
    const Row rows[] = {{1, 1, true}, {0.5, 0, false}, {2, 0, false}};
    const int n = 200;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "g0 " << row.g0 << " g1 " << row.g1);
        PairSignal in = pairSignal(n);
        double gains[2] = {row.g0, row.g1};
        // In place: the outputs are the input vectors.
        PairSignal io = in;
        runKernel(QUELM_msmodinl, n, 0, {io.first.data(), io.second.data(), io.first.data(), io.second.data(), gains});
        for (int i = 0; i < n; ++i) {
            // With g1 at 0 the side part vanishes and both outputs become the scaled mid: 0.6 and
            // 0.2 with g0 = 2 give 0.8 twice.
            const double mid = (in.first[i] + in.second[i]) / 2 * row.g0;
            ASSERT_NEAR(io.first[i], row.identity ? in.first[i] : mid, 1e-15) << i;
            ASSERT_NEAR(io.second[i], row.identity ? in.second[i] : mid, 1e-15) << i;
        }
    }
}

TEST(QUELMMidSideKernels, GainsReadOnceFromAnOutput)
{
    // The gains buffer is the first output: both values are read before it is written.
    double first[2] = {1, 1};
    double second[2] = {3, 3};
    double outMid[2] = {4, 2}; // gains g0 = 4, g1 = 2
    double outSide[2];
    // Mid is (1 + 3) / 2 * 4 = 8 and side is (1 - 3) / 2 * 2 = -2. Reading g0 again after the
    // first write would give 2 * 8 = 16 in the second frame.
    runKernel(QUELM_msmodenc, 2, 0, {outMid, outSide, first, second, outMid});
    EXPECT_EQ(outMid[0], 8);
    EXPECT_EQ(outMid[1], 8);
    EXPECT_EQ(outSide[1], -2);
}

} // namespace
} // namespace qor
