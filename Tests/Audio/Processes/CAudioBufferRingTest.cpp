// The buffer ring on its own: step lengths, reading before signal arrived, delay changes with
// crossfades and pending requests, resizing (growing while a crossfade runs keeps every frame at its
// distance), and that every buffer goes back to the context.
#include "Audio/Processes/CAudioBufferRing.h"

#include "Audio/KernelCallLog.h"

#include "Audio/CQUELMContext.h"
#include "Kernels/QUELMVectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qor::test {
namespace {

// The test signal: frame t holds t + 1, so 0 stands out as fill.
double signalAt(int64_t t)
{
    return static_cast<double>(t + 1);
}

class CAudioBufferRingTest : public ::testing::Test {
protected:
    // Writes frames more frames of the signal in calls of chunk frames (in place when inPlace) and
    // returns what the ring put out.
    std::vector<double> run(CAudioBufferRing& ring, int32_t frames, int32_t chunk, bool inPlace = false)
    {
        std::vector<double> out;
        while (frames > 0) {
            const int32_t n = std::min(frames, chunk);
            const int32_t in = context->allocBuffer(n * 8);
            auto* data = static_cast<double*>(context->address(in));
            for (int32_t i = 0; i < n; ++i)
                data[i] = signalAt(written + i);
            const int32_t dst = inPlace ? in : context->allocBuffer(n * 8);
            ring.write(in, dst, n);
            const auto* result = static_cast<const double*>(context->address(dst));
            out.insert(out.end(), result, result + n);
            context->releaseBuffer(in);
            if (!inPlace)
                context->releaseBuffer(dst);
            written += n;
            frames -= n;
        }
        return out;
    }

    // "QUELM_xfade" over frames frames from the old signal to the new one, in one call.
    template <class New, class Old>
    std::vector<double> crossfaded(int32_t frames, New newValue, Old oldValue)
    {
        const int32_t state = context->allocBuffer(static_cast<int32_t>(sizeof(CQUELMXfadeState)));
        const int32_t fresh = context->allocBuffer(frames * 8);
        const int32_t old = context->allocBuffer(frames * 8);
        const int32_t out = context->allocBuffer(frames * 8);
        for (int32_t j = 0; j < frames; ++j) {
            static_cast<double*>(context->address(fresh))[j] = newValue(j);
            static_cast<double*>(context->address(old))[j] = oldValue(j);
        }
        context->callKernel(QUELM_xfadei, frames, 0.0, state);
        context->callKernel(QUELM_xfade, frames, 0.0, out, state, fresh, old);
        const auto* data = static_cast<const double*>(context->address(out));
        std::vector<double> result(data, data + frames);
        for (int32_t handle : {state, fresh, old, out})
            context->releaseBuffer(handle);
        return result;
    }

    std::unique_ptr<CQUELMContext> context = std::make_unique<CQUELMContext>();
    int64_t written = 0;
};

TEST_F(CAudioBufferRingTest, StepsStopAt256FramesAndAtBlockEnds)
{
    CAudioBufferRing ring(context.get());
    ring.setBlockCount(ring.blocksForDelay(0));
    ASSERT_EQ(1, ring.blockCount);
    run(ring, 900, 900);
    ASSERT_EQ(900, ring.position);
    CKernelCallLog log(*context);
    const std::vector<double> out = run(ring, 1000, 1000);
    // Per step one copy into the ring and one out of it.
    EXPECT_EQ((std::vector<int32_t>{124, 124, 256, 256, 256, 256, 256, 256, 108, 108}), log.framesOf("copy"));
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(signalAt(900 + i), out[static_cast<size_t>(i)]) << "delay 0 passes the input, frame " << i;
}

TEST_F(CAudioBufferRingTest, UnwrittenFramesReadAsFillOrHold)
{
    struct Case {
        bool hold;
        double fill;
        double expectedLead;
    };
    // With the hold buffer the lead reads the hold value (here 7, as a link delay line loads it from
    // its first input frame); without it, the fill value.
    for (const Case& c : {Case{false, 0.0, 0.0}, Case{false, -2.5, -2.5}, Case{true, 0.0, 7.0}}) {
        written = 0;
        CAudioBufferRing ring(context.get());
        ring.fillValue = c.fill;
        if (c.hold) {
            ring.enableHold();
            *static_cast<double*>(context->address(ring.holdHandle)) = 7.0;
        }
        ring.setDelay(64);
        EXPECT_EQ(64, ring.delay);
        EXPECT_EQ(1, ring.blockCount);
        const std::vector<double> out = run(ring, 200, 50);
        for (int32_t t = 0; t < 200; ++t)
            ASSERT_EQ(t < 64 ? c.expectedLead : signalAt(t - 64), out[static_cast<size_t>(t)]) << t;
    }
    EXPECT_EQ(0, context->usedSlotCount());
}

TEST_F(CAudioBufferRingTest, DelayChangesCrossfadeAndWaitForTheRunningOne)
{
    CAudioBufferRing ring(context.get());
    ring.setDelay(64); // fresh: at once
    run(ring, 1000, 100);
    EXPECT_FALSE(ring.crossfading);

    CKernelCallLog log(*context);
    ring.setDelay(128);
    EXPECT_TRUE(ring.crossfading);
    EXPECT_EQ(64, ring.previousDelay);
    EXPECT_EQ(128, ring.delay);
    EXPECT_EQ((std::vector<int32_t>{512}), log.framesOf("xfadei"));
    ring.setDelay(256);
    EXPECT_EQ(256, ring.pendingDelay);
    ring.setDelay(128); // the running crossfade's target cancels the request
    EXPECT_EQ(-1, ring.pendingDelay);
    ring.setDelay(256);

    const std::vector<double> out = run(ring, 1200, 100);
    std::vector<int32_t> xfade = log.framesOf("xfade");
    int32_t total = 0;
    for (int32_t f : xfade)
        total += f;
    EXPECT_EQ(1024, total) << "two crossfades of 512 frames";
    EXPECT_EQ(2, log.count("xfadei"));
    EXPECT_FALSE(ring.crossfading);
    EXPECT_EQ(256, ring.delay);
    // The second crossfade started from the first one's target exactly when the first ended.
    EXPECT_EQ(128, ring.previousDelay);
    // At the end of a crossfade the old delay's weight is below 1e-5.
    EXPECT_NEAR(signalAt(1000 + 511 - 128), out[511], 1e-3);
    for (int32_t t = 1024; t < 1200; ++t)
        ASSERT_EQ(signalAt(1000 + t - 256), out[static_cast<size_t>(t)]) << t;
}

TEST_F(CAudioBufferRingTest, ResetEndsACrossfadeAtItsLatestRequest)
{
    CAudioBufferRing ring(context.get());
    ring.setDelay(100);
    run(ring, 500, 100);
    ring.setDelay(200);
    ring.setDelay(3000);
    ring.reset();
    EXPECT_FALSE(ring.crossfading);
    EXPECT_TRUE(ring.fresh);
    EXPECT_EQ(3000, ring.delay);
    EXPECT_EQ(ring.blocksForDelay(3000), ring.blockCount);
    EXPECT_EQ(0, ring.position);
    for (int32_t i = 0; i < ring.blockCount; ++i)
        EXPECT_EQ(CQUELMContext::kNoBuffer, ring.blocks[i]);
    // Fresh again: a new delay applies at once and the ring shrinks to it.
    ring.setDelay(10);
    EXPECT_EQ(1, ring.blockCount);
    EXPECT_FALSE(ring.crossfading);
}

TEST_F(CAudioBufferRingTest, ShrinkingKeepsTheWriteBlock)
{
    CAudioBufferRing ring(context.get());
    ring.setDelay(2500);
    ASSERT_EQ(3, ring.blockCount);
    run(ring, 1500, 100);
    ASSERT_EQ(1, ring.headBlock);
    const int32_t writeBlock = ring.blocks[1];
    EXPECT_EQ(3, context->usedSlotCount());
    ring.setBlockCount(1);
    EXPECT_EQ(1, ring.blockCount);
    EXPECT_EQ(1024, ring.capacity);
    EXPECT_EQ(writeBlock, ring.blocks[0]);
    EXPECT_EQ(0, ring.headBlock);
    EXPECT_EQ(1500 - 1024, ring.position);
    EXPECT_EQ(1, context->usedSlotCount());
}

// Growing while a crossfade starts: the old delay is still read exactly (also the part of the
// write block ahead of the write position, the oldest frames of the ring), and after the crossfade
// the new delay reads every frame the ring held at its right distance, older ones as fill.
TEST_F(CAudioBufferRingTest, GrowingKeepsEveryFrameAtItsDistance)
{
    CAudioBufferRing ring(context.get());
    ring.setDelay(1700);
    ASSERT_EQ(2, ring.blockCount);
    run(ring, 2 * 2048 + 100, 64);
    ASSERT_EQ(100, ring.position);
    const int64_t grownAt = written;
    const int32_t heldBefore = ring.capacity;

    ring.setDelay(2600);
    ASSERT_EQ(3, ring.blockCount);
    const std::vector<double> out = run(ring, 4000, 64);
    auto newDelayValue = [&](int64_t t) { return t - 2600 >= grownAt - heldBefore ? signalAt(t - 2600) : 0.0; };
    EXPECT_EQ(signalAt(grownAt - 1700), out[0]) << "the crossfade starts on the old delay";
    // The crossfade itself, computed by the same kernels over the two delays as they should read.
    const std::vector<double> expected = crossfaded(
        512, [&](int32_t j) { return newDelayValue(grownAt + j); },
        [&](int32_t j) { return signalAt(grownAt + j - 1700); });
    for (int32_t j = 0; j < 512; ++j)
        ASSERT_EQ(expected[static_cast<size_t>(j)], out[static_cast<size_t>(j)]) << j;
    for (int32_t j = 512; j < 4000; ++j)
        ASSERT_EQ(newDelayValue(grownAt + j), out[static_cast<size_t>(j)]) << j;
}

TEST_F(CAudioBufferRingTest, DestructionGivesEveryBufferBack)
{
    {
        CAudioBufferRing ring(context.get());
        ring.enableHold();
        ring.setDelay(900);
        run(ring, 3000, 128, true);
        ring.setDelay(1500);
        run(ring, 100, 100, true);
        EXPECT_TRUE(ring.crossfading);
        EXPECT_LT(0, context->usedSlotCount());
    }
    EXPECT_EQ(0, context->usedSlotCount());
}

} // namespace
} // namespace qor::test
