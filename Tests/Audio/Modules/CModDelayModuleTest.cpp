// The delay module: line lengths from latency, time and sign, the variable delay's units and
// limits, the ring's geometry, the empty line after creation and flush, transitions (queued
// changes, growth that keeps the history in place), and which keys wait for a full update.
#include "ModuleTestSupport.h"

#include "Audio/Modules/CModDelayModule.h"
#include "Audio/Processes/CAudioBufferRing.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr int32_t kBlock = 512;

// The product's definition: 20 ms of latency added to a delay of -20 to +20 ms.
const Attrs kProductAttrs = {
    {"latency", "0.02"}, {"is-latency-seconds", "true"}, {"is-latency-positive", "true"}, {"xfade-length", "0.015"}};

struct DelayValues {
    const char* time = "0";
    const char* samples = "0";
    const char* trans = "0.01";
    const char* block = "1024";
    const char* steady = "0";
    const char* mode = "0";
};

class CModDelayModuleTest : public ModuleTest {
protected:
    CModDelay* makeDelay(const std::string& defName, const Attrs& attrs, const DelayValues& v, double rate,
                         int32_t inputLatency = 0)
    {
        name = defName;
        auto* definition = makeModuleDef<CModDelayDef>(defName.c_str(), attrs,
                                                       {{"time", "0", v.time},
                                                        {"samples", "1", v.samples},
                                                        {"trans-time", "2", v.trans},
                                                        {"block-size", "3", v.block},
                                                        {"steady-value", "4", v.steady},
                                                        {"time-mode", "5", v.mode}});
        this->rate = rate;
        return wire<CModDelay>(definition, rate, {0}, inputLatency);
    }
    // Blocks of a ramp continuing from the frames already sent: x[n] = n.
    void run(CAudioProcessBase* process, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) {
            source->emitRamp(kBlock, static_cast<double>(sent));
            sent += kBlock;
            pass(process);
        }
    }
    void changeTime(double seconds, int64_t frame) { change(param("time").c_str(), 0, seconds, frame / rate); }
    std::string param(const char* key) const { return "plugin." + name + "." + key; }
    static CModDelayModule* delayOf(CModDelay* process) { return static_cast<CModDelayModule*>(moduleOf(process, 0)); }

    std::string name;
    double rate = 48000.0;
    int64_t sent = 0;
};

TEST_F(CModDelayModuleTest, LineLengthFromLatencyTimeAndSign)
{
    const Attrs negative = {{"latency", "882"}, {"is-latency-positive", "false"}};
    const Attrs none = {{"is-latency-positive", "false"}};
    const Attrs frames = {{"latency", "-5"}};
    const struct {
        const Attrs* attrs;
        const char* time;
        int32_t line;
        int32_t latency;
    } cases[] = {
        {&kProductAttrs, "0", 882, 882},
        {&kProductAttrs, "-0.02", 0, 882},
        {&kProductAttrs, "0.02", 1764, 882},
        {&kProductAttrs, "-0.03", 0, 882},
        {&negative, "0.01", 441, 882},
        {&negative, "-0.01", 1323, 882},
        {&none, "0.01", 441, 0},
        {&none, "-0.01", 0, 0},
        {&frames, "0.001", 44, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        DelayValues values;
        values.time = c.time;
        auto* process = makeDelay("d" + std::to_string(n++), *c.attrs, values, 44100.0, 10);
        run(process);
        CModDelayModule* module = delayOf(process);
        EXPECT_EQ(c.latency, module->latency);
        EXPECT_EQ(c.line, module->ring->delay);
        EXPECT_FALSE(module->ring->crossfading) << "a fresh line takes its delay at once";
        ASSERT_EQ(1, process->outputChannelCount);
        EXPECT_EQ(10 + c.latency, process->outputChannels[0].latency) << "the process latency plus the latency";
    }
}

TEST_F(CModDelayModuleTest, VariableDelayUnitsAndLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double time;
        double samples;
        double mode;
        double rate;
        int32_t frames;
    } cases[] = {
        {0.34029, 0, 1, 48000, 48000},    // 340.29 m at 340.29 m/s
        {1.116437, 0, 2, 48000, 48000},   // 1116.437 ft at 1116.437 ft/s
        {1.116437, 0, 1.6, 48000, 48000}, // the mode is rounded
        {0.01, 0, 7, 48000, 480},         // another mode leaves the time in seconds
        {5, 0, 0, 48000, 144000},         // held to 3 s
        {-5, 0, 0, 48000, -144000},       // and to -3 s
        {0, 48.4, 0, 48000, 48},          {0.001, -48.5, 0, 48000, -1}, {nan, 0, 0, 48000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.frames, CModDelayModule::delayFrames(c.time, c.samples, c.mode, c.rate))
            << c.time << " " << c.samples << " " << c.mode;
}

TEST_F(CModDelayModuleTest, RingGeometryFromTheKeysReadAtAFullUpdate)
{
    const struct {
        DelayValues values;
        double rate;
        int32_t transition;
        int32_t blockSize;
        int32_t blocks;
    } cases[] = {
        {{"0", "0", "0.01", "1024"}, 48000, 480, 1024, 1},    {{"0", "0", "0", "1024"}, 48000, 5, 1024, 1},
        {{"0.02", "0", "0.01", "1024"}, 44100, 441, 1024, 2}, // with no latency: 882 frames
        {{"0", "0", "0.01", "64"}, 48000, 480, 64, 5},        {{"0", "0", "0.01", "10"}, 48000, 480, 64, 5},
        {{"0", "0", "0.01", "100000"}, 48000, 480, 32768, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = makeDelay("d" + std::to_string(n++), {}, c.values, c.rate);
        run(process);
        const CAudioBufferRing* ring = delayOf(process)->ring;
        EXPECT_EQ(c.transition, ring->crossfadeLength);
        EXPECT_EQ(c.blockSize, ring->blockSize);
        EXPECT_EQ(c.blocks, ring->blockCount);
    }
}

TEST_F(CModDelayModuleTest, TheLineStartsEmptyAfterCreationAndFlush)
{
    // Latency 0 and delay 0: the output is the input frame for frame.
    auto* plain = makeDelay("plain", {}, DelayValues(), 48000.0);
    run(plain, 2);
    for (int32_t i = 0; i < 2 * kBlock; ++i)
        ASSERT_EQ(static_cast<double>(i), sink->received[0][static_cast<size_t>(i)]);

    // The product at 48 kHz: 960 frames of the steady value, then the input 960 frames late.
    DelayValues values;
    values.steady = "0.25";
    sent = 0;
    auto* product = makeDelay("product", kProductAttrs, values, 48000.0);
    run(product, 3);
    auto check = [&](size_t from, int64_t firstFrame) {
        const std::vector<double>& out = sink->received[0];
        for (size_t i = from; i < out.size(); ++i) {
            const int64_t n = firstFrame + static_cast<int64_t>(i - from) - 960;
            ASSERT_EQ(n < firstFrame ? 0.25 : static_cast<double>(n), out[i]) << i;
        }
    };
    check(0, 0);
    product->flush();
    sink->flush();
    const size_t before = sink->received[0].size();
    const int64_t firstFrame = sent;
    run(product, 3);
    check(before, firstFrame);
}

TEST_F(CModDelayModuleTest, ATransitionCrossfadesBetweenTheTwoLines)
{
    // At 48 kHz with the product's 10 ms transitions: 0 to +5 ms moves the line from 960 to 1200
    // frames over 480 frames and keeps 2 blocks; 0 to +20 ms grows the ring to 3 blocks (5 at
    // 96 kHz) while the history stays at its distance. The ring holds twice the latency from the
    // start, so -15 to +15 ms (240 to 1680 frames, a ring first sized for 240) reads the signal at
    // the new line from the transition's first frame on, not the fill.
    const struct {
        double rate;
        const char* initial;
        double time;
        int32_t from;
        int32_t to;
        int32_t transition;
        int32_t blocksBefore;
        int32_t blocksAfter;
        const char* blockSize;
    } cases[] = {{48000, "0", 0.005, 960, 1200, 480, 2, 2, "1024"},
                 {48000, "0", 0.02, 960, 1920, 480, 2, 3, "1024"},
                 {96000, "0", 0.02, 1920, 3840, 960, 4, 5, "1024"},
                 {48000, "0", 0.02, 960, 1920, 480, 20, 22, "100"},
                 {48000, "-0.015", 0.015, 240, 1680, 480, 2, 2, "1024"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        sent = 0;
        DelayValues values;
        values.time = c.initial;
        values.block = c.blockSize;
        auto* process = makeDelay("d" + std::to_string(n++), kProductAttrs, values, c.rate);
        const int64_t start = 5000;
        changeTime(c.time, start);
        run(process, 4);
        const CAudioBufferRing* ring = delayOf(process)->ring;
        EXPECT_EQ(c.blocksBefore, ring->blockCount);
        run(process, 12);
        EXPECT_EQ(c.transition, ring->crossfadeLength);
        EXPECT_EQ(c.to, ring->delay);
        EXPECT_EQ(c.blocksAfter, ring->blockCount);
        // Every frame either line reads was in the ring: only frames before the first read as the fill.
        const std::vector<double>& out = sink->received[0];
        auto x = [&](int64_t frame) { return frame < 0 ? 0.0 : static_cast<double>(frame); };
        auto xNew = x;
        const double tolerance = 1e-10 * static_cast<double>(out.size()); // -200 dB of the ramp's range
        for (int64_t i = c.from; i < static_cast<int64_t>(out.size()); ++i) {
            double expected = x(i - c.from);
            const int64_t k = i - start;
            if (k >= c.transition)
                expected = xNew(i - c.to);
            else if (k >= 0)
                expected = (0.5 - fadeWeight(static_cast<int32_t>(k), c.transition)) * xNew(i - c.to) +
                           (0.5 + fadeWeight(static_cast<int32_t>(k), c.transition)) * x(i - c.from);
            ASSERT_NEAR(expected, out[static_cast<size_t>(i)], tolerance) << "frame " << i;
        }
    }
}

TEST_F(CModDelayModuleTest, ChangesDuringATransitionKeepOnlyTheLast)
{
    auto* process = makeDelay("d", kProductAttrs, DelayValues(), 48000.0);
    run(process, 2);
    changeTime(0.001, 1100);
    changeTime(0.002, 1150);
    changeTime(0.003, 1200);
    changeTime(0.004, 1250);
    run(process);
    CAudioBufferRing* ring = delayOf(process)->ring;
    EXPECT_TRUE(ring->crossfading);
    EXPECT_EQ(1008, ring->delay);
    EXPECT_EQ(1152, ring->pendingDelay);
    // Back to the running transition's target: nothing waits.
    changeTime(0.001, 1300);
    run(process);
    EXPECT_EQ(-1, ring->pendingDelay);
    EXPECT_FALSE(ring->crossfading);
    EXPECT_EQ(1008, ring->delay);

    changeTime(0.002, 1600);
    changeTime(0.004, 1700);
    run(process, 3);
    EXPECT_FALSE(ring->crossfading);
    EXPECT_EQ(1152, ring->delay) << "the queued change ran as the next transition";
}

TEST_F(CModDelayModuleTest, TransitionKeysWaitForTheNextFullUpdate)
{
    auto* process = makeDelay("d", kProductAttrs, DelayValues(), 48000.0);
    run(process);
    CAudioBufferRing* ring = delayOf(process)->ring;
    change(param("trans-time").c_str(), 0, 0.02, 600 / 48000.0);
    change(param("block-size").c_str(), 0, 64, 600 / 48000.0);
    change(param("steady-value").c_str(), 0, 0.5, 600 / 48000.0);
    run(process);
    EXPECT_EQ(ring, delayOf(process)->ring);
    EXPECT_EQ(480, ring->crossfadeLength);
    EXPECT_EQ(1024, ring->blockSize);

    // A relink (a new input latency) is a full update: a new, empty ring with the new keys.
    source->setOutputs(48000.0, {{0, 0, 7}});
    run(process);
    ring = delayOf(process)->ring;
    EXPECT_EQ(960, ring->crossfadeLength);
    EXPECT_EQ(64, ring->blockSize);
    EXPECT_EQ(0.5, ring->fillValue);
    EXPECT_EQ(7 + 960, process->outputChannels[0].latency);

    // After a flush the line is fresh: a new delay applies at once.
    process->flush();
    changeTime(0.003, sent);
    run(process);
    EXPECT_FALSE(ring->crossfading);
    EXPECT_EQ(960 + 144, ring->delay);
}

} // namespace
} // namespace qor::test
