/*
 * Runs the QUELM vector kernels on small inputs and compares their output with hand-worked values
 * or with a second run. Element-wise kernels come from a table whose rows runCase turns into a
 * CQUELMKernelCall; other tests hand runKernel a frame count, a constant and the buffer pointers.
 * In both, buffer 0 is the output and the inputs follow, except that xfadei takes its state there.
 * A crossfade needs xfadei first, and the state then carries the position from one xfade call to
 * the next.
 */
#include "Kernels/QUELMVectorKernels.h"

#include "KernelTestUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace qor {
namespace {

using test::runKernel;
using test::sameBits;

// Named inputs of the element-wise table; gains for mix2 are G[0], G[1].
struct Inputs {
    double A[4] = {1, 2, 3, 4};
    double B[4] = {10, 20, 30, 40};
    double C[4] = {100, 200, 300, 400};
    double D[4] = {1000, 2000, 3000, 4000};
    double G[4] = {0.5, 2, 0, 0};
};

// Rows name their inputs by tag instead of by pointer because every run builds its own Inputs.
enum Src { kA, kB, kC, kD, kG };

struct ElementCase {
    const CQUELMKernelDesc* desc;
    double c;
    std::vector<Src> sources; // buffers 1 .. count-1
    double expected[4];       // b0 starts as 0.5 everywhere
    // True when the old output value enters the result. The in-place test skips such rows, since
    // its two outputs start with different contents.
    bool readsB0;
};

// Every expected value is exact in binary, so the tests can compare with ==. For element 0, mix
// gives 1 * 0.25 + 10 * (1 - 0.25) = 7.75, mix2 gives 1 * 0.5 + 10 * 2 = 20.5, and mul2addi gives
// 0.5 + 1 * 10 = 10.5. filld and addcid use A[0] alone, so all four results are equal.
const ElementCase kElementCases[] = {
    {&QUELM_copy, 0, {kA}, {1, 2, 3, 4}, false},
    {&QUELM_fill0, 0, {}, {0, 0, 0, 0}, false},
    {&QUELM_fillc, 7, {}, {7, 7, 7, 7}, false},
    {&QUELM_filld, 0, {kA}, {1, 1, 1, 1}, false},
    {&QUELM_addcid, 0, {kA}, {1.5, 1.5, 1.5, 1.5}, true},
    {&QUELM_add2, 0, {kA, kB}, {11, 22, 33, 44}, false},
    {&QUELM_add2i, 0, {kA}, {1.5, 2.5, 3.5, 4.5}, true},
    {&QUELM_add3, 0, {kA, kB, kC}, {111, 222, 333, 444}, false},
    {&QUELM_add4, 0, {kA, kB, kC, kD}, {1111, 2222, 3333, 4444}, false},
    {&QUELM_add2mul, 2, {kA, kB}, {22, 44, 66, 88}, false},
    {&QUELM_add3mul, 0.5, {kA, kB, kC}, {55.5, 111, 166.5, 222}, false},
    {&QUELM_mulc, 3, {kA}, {3, 6, 9, 12}, false},
    {&QUELM_mulci, 3, {}, {1.5, 1.5, 1.5, 1.5}, true},
    {&QUELM_mul2, 0, {kA, kB}, {10, 40, 90, 160}, false},
    {&QUELM_mul2addi, 0, {kA, kB}, {10.5, 40.5, 90.5, 160.5}, true},
    {&QUELM_mix, 0.25, {kA, kB}, {7.75, 15.5, 23.25, 31}, false},
    {&QUELM_mix2, 0, {kA, kB, kG}, {20.5, 41, 61.5, 82}, false},
};

// The pointer leads into the caller's Inputs, which must outlive the kernel call.
double* source(Inputs& in, Src s)
{
    switch (s) {
    case kA:
        return in.A;
    case kB:
        return in.B;
    case kC:
        return in.C;
    case kD:
        return in.D;
    case kG:
        return in.G;
    }
    return nullptr;
}

void runCase(const ElementCase& tc, Inputs& in, double* out, int frames)
{
    CQUELMKernelCall call{};
    call.desc = tc.desc;
    call.frames = frames;
    call.constant = tc.c;
    call.ptr[0] = out;
    for (size_t i = 0; i < tc.sources.size(); ++i)
        call.ptr[i + 1] = source(in, tc.sources[i]);
    // A row whose source count disagrees with the descriptor stops here, before the kernel could
    // use a pointer that was not set. The assertion leaves runCase only; the calling test goes on.
    ASSERT_EQ(tc.desc->bufferCount, static_cast<int>(tc.sources.size()) + 1) << tc.desc->name;
    tc.desc->function(call);
}

TEST(QUELMVectorKernels, ElementwiseResults)
{
    for (const ElementCase& tc : kElementCases) {
        SCOPED_TRACE(tc.desc->name);
        EXPECT_EQ(tc.desc->writtenMask, 1);
        Inputs in;
        // The fifth slot is a guard: four frames are processed, so -9 must survive.
        double out[5] = {0.5, 0.5, 0.5, 0.5, -9};
        runCase(tc, in, out, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], tc.expected[i]) << "element " << i;
        EXPECT_EQ(out[4], -9) << "wrote past n";
    }
}

TEST(QUELMVectorKernels, NoFramesTouchesNothing)
{
    for (const ElementCase& tc : kElementCases) {
        for (int frames : {0, -1, -1000}) {
            SCOPED_TRACE(tc.desc->name);
            Inputs in;
            // No row expects 0.5, so even one processed element would show.
            double out[4] = {0.5, 0.5, 0.5, 0.5};
            runCase(tc, in, out, frames);
            for (double v : out)
                EXPECT_EQ(v, 0.5);
        }
    }
}

// The vectorisable path (buffers apart) and the one-at-a-time path (output is input 1) must give
// the same bits, at lengths that exercise runs and remainders.
TEST(QUELMVectorKernels, InPlaceMatchesSeparateBuffers)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    for (const ElementCase& tc : kElementCases) {
        // Fills without a source have no input 1 to share with the output.
        if (tc.readsB0 || tc.sources.empty() || tc.sources[0] != kA)
            continue;
        // The odd lengths leave a remainder for any even run length; 8 and 1000 also cover even
        // counts.
        for (int n : {1, 7, 8, 13, 37, 1000}) {
            SCOPED_TRACE(testing::Message() << tc.desc->name << " n=" << n);
            std::vector<std::vector<double>> src(5, std::vector<double>(std::max(n, 2))); // mix2 reads two gains
            for (auto& v : src)
                for (double& x : v)
                    x = dist(rng);
            std::vector<double> separate(n, 0.0);
            std::vector<double> inPlace = src[0];
            CQUELMKernelCall a{};
            a.desc = tc.desc;
            a.frames = n;
            a.constant = 0.75;
            a.ptr[0] = separate.data();
            for (size_t i = 0; i < tc.sources.size(); ++i)
                a.ptr[i + 1] = src[i].data();
            // Copying the call keeps the constant and the remaining inputs, so the two runs differ
            // in buffers 0 and 1 alone.
            CQUELMKernelCall b = a;
            b.ptr[0] = inPlace.data();
            b.ptr[1] = inPlace.data();
            tc.desc->function(a);
            tc.desc->function(b);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE(sameBits(separate[i], inPlace[i])) << "element " << i;
        }
    }
}

TEST(QUELMVectorKernels, OverlapRunsInAscendingOrder)
{
    for (int n : {4, 20, 100}) {
        SCOPED_TRACE(n);
        std::vector<double> v(n + 1);
        for (int i = 0; i <= n; ++i)
            v[i] = i + 1.0;
        // The output lies one element after the input, so each write feeds the next read and v[0]
        // = 1 spreads through the array. A copy that behaved like memmove would give 1, 1, 2, 3
        // instead.
        runKernel(QUELM_copy, n, 0, {v.data() + 1, v.data()});
        for (int i = 0; i <= n; ++i)
            ASSERT_EQ(v[i], 1.0) << i;

        for (int i = 0; i <= n; ++i)
            v[i] = 1.0;
        // The same chaining doubles at each step: 1, 2, 4, 8 and so on, up to 2^100, all exact in
        // a double.
        runKernel(QUELM_mulc, n, 2.0, {v.data() + 1, v.data()});
        for (int i = 0; i <= n; ++i)
            ASSERT_EQ(v[i], std::ldexp(1.0, i)) << i;
    }
}

TEST(QUELMVectorKernels, CopyOntoItselfIsUnchanged)
{
    double v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = i * 0.25 - 1;
    runKernel(QUELM_copy, 16, 0, {v, v});
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(v[i], i * 0.25 - 1);
}

// Bits are compared because == treats -0.0 and 0.0 as equal and a NaN as unequal to itself.
TEST(QUELMVectorKernels, FillsKeepBitPatterns)
{
    // A quiet NaN with a payload in its low bits, which the fill must carry over unchanged.
    const double nan = std::bit_cast<double>(0x7FF800000000BEEFull);
    double out[3];
    double negZero = -0.0;
    runKernel(QUELM_filld, 3, 0, {out, &negZero});
    for (double v : out)
        EXPECT_TRUE(sameBits(v, -0.0));
    // The buffer still holds -0.0 from the previous fill, so the sign bit has to be cleared.
    runKernel(QUELM_fill0, 3, 0, {out});
    for (double v : out)
        EXPECT_TRUE(sameBits(v, 0.0));
    runKernel(QUELM_fillc, 3, nan, {out});
    for (double v : out)
        EXPECT_TRUE(sameBits(v, nan));
    runKernel(QUELM_fillc, 3, -0.0, {out});
    for (double v : out)
        EXPECT_TRUE(sameBits(v, -0.0));
}

// The single values are read before the first write, even when they sit inside the output.
TEST(QUELMVectorKernels, SingleValuesReadOnce)
{
    double v[4] = {1, 2, 3, 4};
    // Adds v[2] = 3 to each element, so v[3] becomes 4 + 3 = 7. Reading v[2] again after it became
    // 6 would give 10.
    runKernel(QUELM_addcid, 4, 0, {v, v + 2});
    EXPECT_EQ(v[0], 4);
    EXPECT_EQ(v[3], 7);

    double w[4] = {5, 5, 5, 5};
    runKernel(QUELM_filld, 4, 0, {w, w + 3});
    for (double x : w)
        EXPECT_EQ(x, 5);

    double a[2] = {1, 1};
    double b[2] = {1, 1};
    double g[2] = {2, 3}; // the gains are the output itself
    // Both elements are 1 * 2 + 1 * 3 = 5. Reading g[0] again after the first write would make the
    // second 1 * 5 + 1 * 3 = 8.
    runKernel(QUELM_mix2, 2, 0, {g, a, b, g});
    EXPECT_EQ(g[0], 5);
    EXPECT_EQ(g[1], 5);
}

TEST(QUELMVectorKernels, AccumulatorsAccumulate)
{
    double acc[2] = {0, 0};
    double a[2] = {1.5, -2};
    double b[2] = {2, 4};
    runKernel(QUELM_add2i, 2, 0, {acc, a});
    runKernel(QUELM_add2i, 2, 0, {acc, a});
    EXPECT_EQ(acc[0], 3);
    EXPECT_EQ(acc[1], -4);
    // Continues from the sums above: 3 + 1.5 * 2 = 6 and -4 + -2 * 4 = -12.
    runKernel(QUELM_mul2addi, 2, 0, {acc, a, b});
    EXPECT_EQ(acc[0], 6);
    EXPECT_EQ(acc[1], -12);
}

TEST(QUELMVectorKernels, CrossfadeFromPhaseZero)
{
    CQUELMXfadeState st{};
    runKernel(QUELM_xfadei, 4, 0.0, {&st});
    double zeros[5] = {0, 0, 0, 0, 0};
    double ones[5] = {1, 1, 1, 1, 1};
    double out[5];
    // The last buffer starts at full weight and fades out by 0.5 + 0.5 * cos(pi * i / 4). Five
    // frames are rendered for a length of four so that the end point, weight 0, is seen too.
    runKernel(QUELM_xfade, 5, 0, {out, &st, zeros, ones});
    const double c = 0.5 * std::cos(std::numbers::pi / 4);
    const double expected[5] = {1, 0.5 + c, 0.5, 0.5 - c, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
    EXPECT_EQ(out[0], 1.0);
}

TEST(QUELMVectorKernels, CrossfadeFromPhaseHalfRises)
{
    CQUELMXfadeState st{};
    // Phase 0.5 starts half a cosine period later, where the last buffer has weight 0 and gains
    // weight from there.
    runKernel(QUELM_xfadei, 8, 0.5, {&st});
    double from[9];
    double to[9];
    for (int i = 0; i < 9; ++i) {
        from[i] = 1;
        to[i] = -1;
    }
    double out[9];
    runKernel(QUELM_xfade, 9, 0, {out, &st, to, from});
    EXPECT_NEAR(out[0], -1, 1e-15);
    EXPECT_NEAR(out[4], 0, 1e-15);
    EXPECT_NEAR(out[8], 1, 1e-15);
    for (int i = 1; i < 9; ++i)
        EXPECT_GT(out[i], out[i - 1]);
}

TEST(QUELMVectorKernels, CrossfadeSplitMatchesWhole)
{
    const double phases[] = {0.0, 0.5, 0.125};
    for (double phase : phases) {
        SCOPED_TRACE(phase);
        std::vector<double> a(64), b(64);
        for (int i = 0; i < 64; ++i) {
            a[i] = std::sin(i * 0.3);
            b[i] = std::cos(i * 0.7);
        }
        CQUELMXfadeState whole{}, split{};
        runKernel(QUELM_xfadei, 48, phase, {&whole});
        runKernel(QUELM_xfadei, 48, phase, {&split});
        std::vector<double> w(64), s(64);
        runKernel(QUELM_xfade, 64, 0, {w.data(), &whole, a.data(), b.data()});
        int at = 0;
        // The pieces add up to 64, past the set-up length of 48. The empty piece must leave the
        // state alone, and bit equality means block boundaries may not affect the result.
        for (int len : {2, 2, 1, 13, 0, 30, 16}) {
            runKernel(QUELM_xfade, len, 0, {s.data() + at, &split, a.data() + at, b.data() + at});
            at += len;
        }
        ASSERT_EQ(at, 64);
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(sameBits(w[i], s[i])) << i;
    }
}

TEST(QUELMVectorKernels, CrossfadeSetupWithoutFramesKeepsState)
{
    // Arbitrary distinct values, so that a write to any of the three fields would be noticed.
    CQUELMXfadeState st{0.25, 0.125, 1.5};
    runKernel(QUELM_xfadei, 0, 0.0, {&st});
    EXPECT_EQ(st.t, 0.25);
    EXPECT_EQ(st.tPrev, 0.125);
    EXPECT_EQ(st.k, 1.5);
}

} // namespace
} // namespace qor
