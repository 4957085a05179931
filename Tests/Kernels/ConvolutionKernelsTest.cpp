/*
 * Checks the convolution kernels against results worked out by hand: packing a frame word,
 * acquiring an input block into a double-length frame, multiplying spectra over a bin range, and
 * the forward and inverse real transform. Output buffers are mostly prefilled with a sentinel, so
 * the tests prove both what a kernel writes and what it leaves alone. Inputs are chosen so that
 * the arithmetic is exact in double and can be compared for equality; only the transform round
 * trip needs a tolerance.
 */
#include "Kernels/ConvolutionKernels.h"

#include "Kernels/Dispatch.h"
#include "Kernels/FFT/FftRealState.h"

#include <gtest/gtest.h>

#include "AssertCapture.h"

#include <cmath>
#include <vector>

namespace qor {
namespace {

// Marks a double that no kernel has written. The inputs are small, so no expected result comes
// near this value.
constexpr double kUntouched = -777.0;

TEST(ConvolutionKernels, FrameWord)
{
    EXPECT_EQ(convFrameCount(convFrameWord(5, 3)), 5);
    EXPECT_EQ(convFrameOrder(convFrameWord(5, 3)), 3);
    // Both fields at their maximum set all 32 bits, so the word is negative as an int32_t; the
    // order must still come back as 255, not as a sign-extended -1.
    EXPECT_EQ(convFrameCount(convFrameWord(0xFFFFFF, 255)), 0xFFFFFF);
    EXPECT_EQ(convFrameOrder(convFrameWord(0xFFFFFF, 255)), 255);
    // Pins the layout: the count sits in the low 24 bits and the order in the top 8.
    EXPECT_EQ(convFrameWord(1, 2), 0x02000001);
}

TEST(ConvolutionKernels, AcquireKeepsThePreviousBlockInTheSecondHalf)
{
    // Four new samples at order 2, where the frame holds 2 * 2^2 = 8 doubles.
    const int32_t frames = convFrameWord(4, 2);
    const double gain = 0.5;
    std::vector<double> frame(8, kUntouched), previous(4, 0.0);
    const std::vector<std::vector<double>> blocks = {{2, 4, 6, 8}, {10, 12, 14, 16}, {-2, -4, -6, -8}};
    std::vector<double> last(4, 0.0);
    for (const auto& block : blocks) {
        convAcquire(frame.data(), previous.data(), block.data(), frames, gain);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(frame[i], block[i] * gain);
            EXPECT_EQ(frame[4 + i], last[i]);
            EXPECT_EQ(previous[i], block[i] * gain);
        }
        // The call has replaced previous with the scaled block, {1, 2, 3, 4} after the first pass,
        // and that is what the next frame must carry in its upper half.
        last = previous;
    }
}

TEST(ConvolutionKernels, AcquireOfNothingWritesNothing)
{
    // A stray write would show: scaled input as 6, a copied previous block as 1.
    std::vector<double> frame(8, kUntouched), previous(4, 1.0), input(4, 3.0);
    convAcquire(frame.data(), previous.data(), input.data(), convFrameWord(0, 2), 2.0);
    for (double v : frame)
        EXPECT_EQ(v, kUntouched);
    for (double v : previous)
        EXPECT_EQ(v, 1.0);
}

// Spectra of a transform of 16 points: k = 3, elements 0 .. 7, bins 0 (DC) .. 8 (Nyquist).
struct Spectra {
    static constexpr int32_t k = 3;
    static constexpr int32_t elements = 1 << k;
    std::vector<double> a = std::vector<double>(2 * elements);
    std::vector<double> b = std::vector<double>(2 * elements);
    Spectra()
    {
        // Every b is -0.25, 0.25 or 0.75 and every a a small integer, so products and their sums
        // are exact whatever order or fused operation a kernel uses.
        for (int32_t i = 0; i < 2 * elements; ++i) {
            a[i] = 1.0 + i;
            b[i] = 0.5 * (i % 3) - 0.25;
        }
    }
    // Expected value of the product at element e (DC and Nyquist real).
    double product(int32_t index) const
    {
        if (index < 2)
            return a[index] * b[index];
        // Real part at even indices, imaginary at odd. Indices 4 and 5 give e = 2: (5 + 6i) *
        // (0.25 + 0.75i) = -3.25 + 5.25i.
        const int32_t e = index / 2;
        const double re = a[2 * e] * b[2 * e] - a[2 * e + 1] * b[2 * e + 1];
        const double im = a[2 * e + 1] * b[2 * e] + a[2 * e] * b[2 * e + 1];
        return (index & 1) ? im : re;
    }
    // Whether a double of element storage belongs to bin range [first, first + count).
    static bool inRange(int32_t index, int32_t first, int32_t count)
    {
        // Nyquist is real and is stored in the slot beside DC, so index 1 maps to bin 8, while
        // indices 6 and 7 both map to bin 3.
        const int32_t bin = index == 1 ? elements : index / 2;
        return bin >= first && bin < first + count;
    }
};

TEST(ConvolutionKernels, MultWritesExactlyTheBinRange)
{
    // Rows: constant, count, first bin it selects.
    const struct {
        double constant;
        int32_t count;
        int32_t first;
    } rows[] = {
        {0.0, Spectra::elements + 1, 0},                   // the whole spectrum
        {0.0, 1, 0},                                       // DC alone
        {double(Spectra::elements), 1, Spectra::elements}, // Nyquist alone
        {2.5, 4, 3},                                       // rounds half up
        {2.49, 4, 2},
        {-0.4, 2, 0},
        {5.0, 4, 5}, // up to and including Nyquist
        {1.0, 7, 1}, // every complex bin, neither DC nor Nyquist
        {3.0, 0, 3}, // nothing
    };
    const Spectra s;
    for (const auto& row : rows) {
        std::vector<double> out(2 * Spectra::elements, kUntouched);
        convMult(out.data(), s.a.data(), s.b.data(), convFrameWord(row.count, Spectra::k), row.constant);
        // Goes over all 16 doubles, so a write outside the range fails too. With DC alone
        // selected, index 1 must keep the sentinel although it shares a pair with index 0.
        for (int32_t i = 0; i < 2 * Spectra::elements; ++i) {
            const double expect = Spectra::inRange(i, row.first, row.count) ? s.product(i) : kUntouched;
            EXPECT_EQ(out[i], expect) << "constant " << row.constant << " count " << row.count << " at " << i;
        }
    }
}

TEST(ConvolutionKernels, MultAddTwiceDoublesEachContribution)
{
    const Spectra s;
    std::vector<double> acc(2 * Spectra::elements, 0.0);
    // Nine bins from 0 cover the whole spectrum, including the separately handled DC and Nyquist.
    const int32_t frames = convFrameWord(Spectra::elements + 1, Spectra::k);
    convMultAdd(acc.data(), s.a.data(), s.b.data(), frames, 0.0);
    convMultAdd(acc.data(), s.a.data(), s.b.data(), frames, 0.0);
    for (int32_t i = 0; i < 2 * Spectra::elements; ++i)
        EXPECT_EQ(acc[i], 2.0 * s.product(i)) << "at " << i;
}

TEST(ConvolutionKernels, MultAddFollowsTheLevelsRoundingOrder)
{
    // Bin 1: (1, 1) * (1, 1) added to (2^-60, 0).
    const double tiny = std::ldexp(1.0, -60);
    // The real part is tiny + 1 - 1. Added from left to right, tiny is lost against 1, whose
    // spacing is 2^-52, and the result is 0; if the two products cancel first, tiny survives.
    // Level 5 must give the latter, levels 0 and 4 the former.
    const std::vector<double> a = {0, 0, 1, 1}, b = {0, 0, 1, 1};
    // The level outlives this test, so it is put back at the end. The checks in the loop are
    // EXPECT, which do not return early, so a mismatch still reaches the restore.
    const int32_t saved = dspGetCpuDispatchLevel();
    for (int32_t level : {0, 4, 5}) {
        dspSetCpuDispatchLevel(level);
        std::vector<double> acc = {0, 0, tiny, 0};
        convMultAdd(acc.data(), a.data(), b.data(), convFrameWord(1, 1), 1.0);
        EXPECT_EQ(acc[2], level == 5 ? tiny : 0.0) << "level " << level;
        EXPECT_EQ(acc[3], 2.0) << "level " << level;
    }
    dspSetCpuDispatchLevel(saved);
}

TEST(ConvolutionKernels, RangesBeyondTheSpectrumWriteNothing)
{
    const Spectra s;
    // Sized 8 rather than 4, so that a count of 5 stays inside the vectors.
    std::vector<double> frame(8, kUntouched), previous(8, 1.0), input(8, 3.0);
    std::vector<double> out(2 * Spectra::elements, kUntouched);
    // Has to exist before the four calls below, whose contract failures it collects.
    test::CAssertCapture contracts;
    convAcquire(frame.data(), previous.data(), input.data(), convFrameWord(5, 2), 1.0); // 5 > 2^2
    convMult(out.data(), s.a.data(), s.b.data(), convFrameWord(2, Spectra::k), 8.0);    // bins 8, 9
    convMult(out.data(), s.a.data(), s.b.data(), convFrameWord(1, Spectra::k), -1.0);   // bin -1
    // Ten bins from 0, one more than the nine that exist.
    convMultAdd(out.data(), s.a.data(), s.b.data(), convFrameWord(Spectra::elements + 2, Spectra::k), 0.0);
    for (double v : frame)
        EXPECT_EQ(v, kUntouched);
    for (double v : previous)
        EXPECT_EQ(v, 1.0);
    for (double v : out)
        EXPECT_EQ(v, kUntouched);
    // One failure for each of the four calls.
    EXPECT_EQ(contracts.failures().size(), 4u);
    EXPECT_TRUE(contracts.saw("half the frame"));
    EXPECT_TRUE(contracts.saw("beyond the spectrum"));
}

TEST(ConvolutionKernels, RealDftRoundTrip)
{
    // The kernels run the dispatched in-place transforms: forward then inverse gives N x (flag 8).
    const int32_t order = 10;
    int32_t stateSize = 0, initSize = 0, workSize = 0;
    // ASSERT, because the buffers below are sized from these results.
    ASSERT_EQ(dspFftRealGetSize(order, kDspFftScaleNone, 1, &stateSize, &initSize, &workSize), 0);
    std::vector<uint8_t> stateMem(static_cast<size_t>(stateSize));
    std::vector<uint8_t> work(static_cast<size_t>(workSize));
    DspFftRealState* state = nullptr;
    ASSERT_EQ(dspFftRealInit(&state, order, kDspFftScaleNone, 1, stateMem.data(), nullptr), 0);
    std::vector<double> data(1 << order);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = std::sin(0.1 * double(i)) + ((i % 7) == 0 ? 1.0 : 0.0);
    // The transforms overwrite data, so the input is kept for both comparisons.
    const auto x = data;
    rdftForward(data.data(), state, work.data());
    // With no scaling, the DC bin is the plain sum of the samples.
    EXPECT_NEAR(
        data[0],
        [&] {
            double s = 0;
            for (double v : x)
                s += v;
            return s;
        }(),
        1e-10);
    rdftInverse(data.data(), state, work.data());
    // ASSERT stops at the first mismatch instead of reporting up to 1024 of them.
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_NEAR(data[i], double(data.size()) * x[i], 1e-10) << "at " << i;
}

} // namespace
} // namespace qor
