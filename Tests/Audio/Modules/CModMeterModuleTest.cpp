// The level meter: its reading schedule by sample rate and refresh rate, a sine's level and held
// peak, the records' channels and groups, the difference kind, which changes restart the
// measurement, silence, and flush.
#include "MeterTestSupport.h"

#include "Audio/Modules/CModMeterModule.h"
#include "Kernels/QUELMMeterKernels.h"
#include "LogCapture.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qor::test {
namespace {

// Drives a level meter with synthetic blocks and checks the records it publishes. Each test builds
// a meter from a definition, feeds it from a test source, calls process() once per emitted block
// and then reads the records back by the meter's name. Some tests also look into the module and
// its kernel state, to tell a changed output from a restarted measurement. The fixture's
// m_position ties the pieces together: it is the frame at which the next sine block starts and the
// number of frames from which the expected record counts are worked out.
constexpr double kRate = 44100.0;
// Not a divisor of the usual 1470-frame reading period, so readings fall inside blocks and not on
// their edges.
constexpr int32_t kBlock = 512;

// The ten keys with their values in seconds and factors; overrides by name.
std::vector<ModuleParam> meterParams(const std::map<std::string, const char*>& overrides = {})
{
    // Each row is name, key and default; the other key/value pairs of the definition go through
    // Attrs instead.
    static const ModuleParam kParams[] = {
        {"peak-time", "0", "1"}, {"rms-time", "1", "0.15"}, {"gain", "2", "1"},     {"bias-time", "3", "1"},
        {"use-bias", "4", "0"},  {"release", "5", "0"},     {"peakgain", "6", "1"}, {"rms-time2", "7", "0.15"},
        {"release2", "8", "0"},  {"use-time2", "9", "0"},
    };
    std::vector<ModuleParam> params;
    // Copies each row, so an override changes this call's list and leaves the static table as it
    // was. The loop walks the table and not the overrides: a name takes effect only if it matches
    // a row exactly.
    for (ModuleParam p : kParams) {
        auto found = overrides.find(p.name);
        if (found != overrides.end())
            p.defaults = found->second;
        params.push_back(p);
    }
    return params;
}

// Builds meters and runs signals through them; records are found by the meter's name, so meters
// made in one test need different names.
class CModMeterModuleTest : public MeterTest {
protected:
    CModMeter* makeMeter(const char* name, const Attrs& attrs, const std::vector<ModuleParam>& params)
    {
        return makeModuleProcess<CModMeter>(makeModuleDef<CModMeterDef>(name, attrs, params));
    }
    // Runs blocks of kBlock frames until frames have passed; channel c carries signal(c, start, n).
    template <class Signal>
    void run(CAudioProcessBase* process, CTestSource* src, int64_t frames, Signal signal)
    {
        // Rounds up to whole blocks: 0.2 s is 8820 frames, which takes 18 blocks or 9216 frames.
        // Expected counts must therefore come from m_position and not from the seconds asked for.
        for (int64_t done = 0; done < frames; done += kBlock) {
            std::vector<std::vector<double>> values;
            // Every channel gets the same start position, and that position carries on across
            // calls, so a sine continues without a jump in phase between two runs.
            for (int32_t c = 0; c < src->outputChannelCount; ++c)
                values.push_back(signal(c, m_position, kBlock));
            src->emit(kBlock, values);
            m_position += kBlock;
            process->process();
        }
    }
    void runSine(CAudioProcessBase* process, CTestSource* src, double seconds, std::vector<double> amplitudes)
    {
        run(process, src, static_cast<int64_t>(seconds * kRate), [&](int32_t c, int64_t start, int32_t n) {
            // The amplitudes repeat over the channels, so a single entry serves a source of any
            // width.
            return sineBlock(amplitudes[static_cast<size_t>(c) % amplitudes.size()], 1000.0, kRate, start, n);
        });
    }
    void runSilence(CAudioProcessBase* process, CTestSource* src, double seconds)
    {
        // A sine of amplitude zero, so silence also advances m_position like sound does.
        runSine(process, src, seconds, {0.0});
    }
    static CModMeterModule* meterOf(const CAudioProcessTerminalBase* process, int index = 0)
    {
        // An unchecked cast: the process must be one whose module is a CModMeterModule.
        return static_cast<CModMeterModule*>(moduleOf(process, index));
    }
    const CQUELMMeterState& stateOf(const CModMeterModule* module)
    {
        // The module holds a handle, not a pointer. It is resolved at each call, so the result
        // belongs to the state in use at that moment.
        return *static_cast<const CQUELMMeterState*>(context->address(module->state));
    }

    // Reset to 0 by tests that start a new meter in a loop, since the sine phase and the expected
    // record count both start from it.
    int64_t m_position = 0;
};

TEST_F(CModMeterModuleTest, ReadingScheduleBySampleRateAndRefreshRate)
{
    // The period is the sample rate over the refresh rate, cut to whole frames: 44100 / 25.5 =
    // 1729.4 gives 1729. The update interval equals it except in the 900 Hz row, where 30 is
    // raised to 32. The hold is the one-second peak time in periods, rounded: 25.5 gives 26.
    const struct {
        double rate;
        const char* fps; // the definition's "fps", null for none
        double envFps;
        int32_t period;
        int32_t update;
        int32_t holdPeriods; // peak time 1 s (the unbound default)
    } cases[] = {
        {44100.0, nullptr, 30.0, 1470, 1470, 30},
        {48000.0, nullptr, 30.0, 1600, 1600, 30},
        {96000.0, nullptr, 30.0, 3200, 3200, 30},
        {900.0, nullptr, 30.0, 30, 32, 30},       // readings every 32 frames, periods stay 30 long
        {44100.0, "25,5", 30.0, 1729, 1729, 26},  // comma as decimal separator
        {44100.0, "60", 0.0, 735, 735, 60},       // the definition's rate wins
        {44100.0, "fast", 30.0, 1470, 1470, 30},  // not a number: 30
        {44100.0, nullptr, 0.0, 44100, 44100, 1}, // no rate: held at one reading per second
        {44100.0, "-30", 30.0, 44100, 44100, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Set before the meter is made and fed, so that it is in place whenever the schedule is
        // worked out.
        env->vizFps = c.envFps;
        const std::string name = "m" + std::to_string(n++);
        Attrs attrs;
        if (c.fps != nullptr)
            attrs.push_back({"fps", c.fps});
        CModMeter* meter = nullptr;
        {
            // Scoped to the construction alone, so that messages logged later, while the meter
            // runs, are not swallowed.
            CLogCapture log; // every key unbound: logged, defaults apply
            meter = makeMeter(name.c_str(), attrs, {});
        }
        CTestSource* src = feed(meter, c.rate, {0}, 0, ("src" + name).c_str());
        // Enough blocks for three readings and at least 100 frames more. For 1470 this is 4510 /
        // 512 + 1 = 9 blocks, 4608 frames and 3 readings; for 32 it is a single block with 16
        // readings.
        const int32_t blocks = (3 * c.update + 100) / kBlock + 1;
        for (int32_t b = 0; b < blocks; ++b) {
            src->emitConstant(kBlock, 0.25);
            meter->process();
        }
        const CModMeterModule* module = meterOf(meter);
        EXPECT_EQ(c.update, module->updateFrames);
        // The block length in the kernel state is the period and not the update interval; the 900
        // Hz row is the one that tells them apart.
        EXPECT_EQ(c.period, stateOf(module).blockLength);
        EXPECT_EQ(c.holdPeriods, stateOf(module).N);
        EXPECT_EQ(static_cast<size_t>(blocks * kBlock / c.update), records(name.c_str()).size());
    }
}

TEST_F(CModMeterModuleTest, SineReadsItsLevelAndHoldsItsPeakForThePeakTime)
{
    // The two gains differ so that their reach shows: gain scales both values, peakgain the second
    // alone.
    CModMeter* meter = makeMeter("m", {}, meterParams({{"gain", "2"}, {"peakgain", "0.5"}}));
    CTestSource* src = feed(meter, kRate, {0});
    runSine(meter, src, 1.0, {0.8});
    auto got = records("m");
    // One second becomes 87 blocks or 44544 frames, which hold 30 complete periods of 1470.
    ASSERT_EQ(static_cast<size_t>(m_position / 1470), got.size());
    // Each record carries the time at the end of the sub-block in which it was taken.
    for (const CAudioVizDataMeter* r : got) {
        const double blocks = r->time * kRate / kBlock;
        EXPECT_NEAR(std::round(blocks), blocks, 1e-9);
    }
    // The first value is the RMS of the sine times gain, 0.566 * 2 = 1.13; the second is the peak
    // times both gains, 0.8 * 2 * 0.5 = 0.8.
    EXPECT_NEAR(0.8 / std::sqrt(2.0) * 2.0, got.back()->firstValue, 0.01);
    EXPECT_NEAR(0.8 * 2.0 * 0.5, got.back()->secondValue, 0.004);
    EXPECT_EQ(0, got.back()->channel);
    EXPECT_EQ(0, got.back()->group);

    clearRecords("m");
    // 0.6 s is shorter than the one-second peak time, so the level has fallen while the peak still
    // stands. The second run brings the silence to about 1.2 s, past the hold.
    runSilence(meter, src, 0.6);
    got = records("m");
    EXPECT_LT(got.back()->firstValue, 0.01);
    EXPECT_NEAR(0.8, got.back()->secondValue, 0.004); // still held
    runSilence(meter, src, 0.6);
    EXPECT_LT(records("m").back()->secondValue, 0.1); // the window has passed: it follows the level
}

TEST_F(CModMeterModuleTest, RecordsByChannelAndTheDifferenceKind)
{
    // One instance per channel: a record per channel and reading, with the channel's group.
    CModMeter* plain = makeMeter("p", {}, meterParams());
    CTestSource* src = feed(plain, kRate, {0, 1}, 0, "s0");
    runSine(plain, src, 0.2, {0.5, 0.25});
    auto got = records("p");
    // Two records per reading: 9216 frames hold 6 periods, hence 12 records.
    ASSERT_EQ(2 * static_cast<size_t>(m_position / 1470), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Records of one reading come in channel order, so the parity of the index gives the
        // channel, and the group too because the source was wired with groups 0 and 1.
        EXPECT_EQ(static_cast<int32_t>(i % 2), got[i]->channel);
        EXPECT_EQ(static_cast<int32_t>(i % 2), got[i]->group);
    }
    // The last record belongs to channel 1, whose amplitude is 0.25.
    EXPECT_NEAR(0.25 / std::sqrt(2.0), got.back()->firstValue, 0.005);

    // The difference kind, one instance for the process, inverted: RMS(second) / RMS(first).
    const struct {
        const char* name;
        std::vector<int32_t> groups;
        // When set, the port 1 channel takes the second place in the ratio ahead of the main
        // input's channel 1: 0.25 / 1 is expected and not 0.5 / 1.
        bool port1; // a second source on input port 1 carrying 0.25
        double expected;
    } cases[] = {
        {"d2", {0, 0}, false, 0.5},
        {"d1", {0}, false, 1.0}, // one channel against itself
        {"dp", {0, 0}, true, 0.25},
    };
    const Attrs diff = {{"is-diff", "true"}, {"is-inverted", "true"}, {"is-terminal-whole", "true"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the count afresh for each meter, as the record check below divides m_position by
        // the period.
        m_position = 0;
        CModMeter* meter = makeMeter(c.name, diff, meterParams());
        CTestSource* a = feed(meter, kRate, c.groups, 0, (std::string(c.name) + "a").c_str());
        CTestSource* b = c.port1 ? feed(meter, kRate, {0}, 1, (std::string(c.name) + "b").c_str()) : nullptr;
        // Written out because run() feeds one source only. Both sources must hold the same frames
        // before process() is called, and m_position may advance only after both have emitted.
        for (int32_t block = 0; block < 80; ++block) {
            std::vector<std::vector<double>> values = {sineBlock(1.0, 1000.0, kRate, m_position, kBlock)};
            if (c.groups.size() > 1)
                values.push_back(sineBlock(0.5, 1000.0, kRate, m_position, kBlock));
            a->emit(kBlock, values);
            if (b != nullptr)
                b->emit(kBlock, {sineBlock(0.25, 1000.0, kRate, m_position, kBlock)});
            m_position += kBlock;
            meter->process();
        }
        got = records(c.name);
        // One record per reading, whatever the number of channels: 80 blocks are 40960 frames, or
        // 27 periods.
        ASSERT_EQ(static_cast<size_t>(m_position / 1470), got.size());
        EXPECT_EQ(0, got.back()->channel);
        EXPECT_NEAR(c.expected, got.back()->firstValue, 0.01 * c.expected);
        EXPECT_NEAR(c.expected, got.back()->secondValue, 0.01 * c.expected);
    }
}

TEST_F(CModMeterModuleTest, GainsChangeTheNextReadingOtherKeysRestartTheMeasurement)
{
    // The ratios are used only by rows that do not restart; for the others the zeros are
    // placeholders and the test asks merely for a clear drop.
    const struct {
        const char* param;
        double value;
        double firstRatio;  // next record / last record before the change
        double secondRatio; // ... of secondValue
        bool restarts;
    } cases[] = {
        {"peakgain", 2.0, 1.0, 2.0, false},
        {"gain", 3.0, 3.0, 3.0, false},
        {"release", 0.5, 0.0, 0.0, true},
        {"use-time2", 1.0, 0.0, 0.0, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        m_position = 0;
        const std::string name = "g" + std::to_string(n++);
        // One second for both times makes the mean square climb slowly, so the first reading after
        // a restart is still far below the steady one.
        CModMeter* meter = makeMeter(name.c_str(), {}, meterParams({{"rms-time", "1"}, {"rms-time2", "1"}}));
        CTestSource* src = feed(meter, kRate, {0}, 0, ("src" + name).c_str());
        // Two seconds bring the level close to steady, so a reading taken after a mere gain change
        // differs from the last one by the gain alone.
        runSine(meter, src, 2.0, {0.5});
        const double first = records(name.c_str()).back()->firstValue;
        const double second = records(name.c_str()).back()->secondValue;
        // The handle of the state; finding it unchanged afterwards shows that the measurement kept
        // its memory.
        const int32_t stateBefore = meterOf(meter)->state;
        // Due at the meter's present clock, so it applies from the start of the next block.
        change(("plugin." + name + "." + c.param).c_str(), 0, c.value, meter->clock);
        clearRecords(name.c_str());
        // 0.05 s is rounded up to 5 blocks or 2560 frames, more than one period, so at least one
        // new reading is there.
        runSine(meter, src, 0.05, {0.5});
        const auto got = records(name.c_str());
        ASSERT_FALSE(got.empty());
        if (c.restarts) {
            // A restarted mean square with a one-second time is far from the steady level after one
            // period.
            EXPECT_LT(got.front()->firstValue, 0.5 * first);
        } else {
            EXPECT_NEAR(c.firstRatio * first, got.front()->firstValue, 0.01 * c.firstRatio * first);
            EXPECT_NEAR(c.secondRatio * second, got.front()->secondValue, 0.01 * c.secondRatio * second);
            EXPECT_EQ(stateBefore, meterOf(meter)->state);
            // The steady mean square of amplitude 0.5 is 0.5 * 0.5 / 2 = 0.125; a measurement
            // begun anew would still be well under 0.1.
            EXPECT_GT(stateOf(meterOf(meter)).ms1, 0.1); // the running mean square went on
        }
    }
}

TEST_F(CModMeterModuleTest, SilenceReadsZeroOrInfinityInvertedAndRatioOne)
{
    // Silence divides by zero in two of the kinds: inverted, the reading is infinity, while the
    // difference of two silent channels reads as 1, meaning equal.
    const struct {
        Attrs attrs;
        double expected;
    } cases[] = {
        {{}, 0.0},
        {{{"is-inverted", "true"}}, std::numeric_limits<double>::infinity()},
        {{{"is-diff", "true"}, {"is-terminal-whole", "true"}}, 1.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string name = "z" + std::to_string(n++);
        CModMeter* meter = makeMeter(name.c_str(), c.attrs, meterParams());
        CTestSource* src = feed(meter, kRate, {0, 0}, 0, ("src" + name).c_str());
        runSilence(meter, src, 0.1);
        const auto got = records(name.c_str());
        ASSERT_FALSE(got.empty());
        // Compared exactly, because a tolerance would subtract infinity from infinity and give
        // NaN.
        EXPECT_EQ(c.expected, got.back()->firstValue);
        EXPECT_EQ(c.expected, got.back()->secondValue);
    }
}

TEST_F(CModMeterModuleTest, FlushRestartsTheScheduleFromTheEnvironmentClock)
{
    CModMeter* meter = makeMeter("f", {}, meterParams());
    // The source reports a latency of 441 frames, 10 ms at this rate, which the clock of the
    // records has to take off.
    CTestSource* src = makeSource("src", kRate, {0}, 441);
    src->connectTo(meter, 0, 0);
    runSine(meter, src, 0.1, {0.5});
    CModMeterModule* module = meterOf(meter);
    // A precondition: 9 blocks are 4608 frames, 198 past the third reading, so the countdown is
    // part way. If it stood at the full interval, the check after the flush would prove nothing.
    ASSERT_NE(module->framesToUpdate, module->updateFrames);
    // Must come before flush(), which takes its new start time from here.
    env->time = 2.0;
    meter->flush();
    EXPECT_EQ(module->updateFrames, module->framesToUpdate);
    EXPECT_DOUBLE_EQ(2.0 - 441.0 / kRate, module->vizClock);
    EXPECT_EQ(0.0, stateOf(module).level);
    clearRecords("f");
    // Exactly one period, so exactly one reading falls due, at its last frame: 2 - 0.01 + 0.0333 =
    // 2.0233 s.
    src->emitConstant(1470, 0.0);
    meter->process();
    ASSERT_EQ(1u, records("f").size());
    EXPECT_DOUBLE_EQ(2.0 - 441.0 / kRate + 1470.0 / kRate, records("f")[0]->time);
}

} // namespace
} // namespace qor::test
