#include "AllocationCounter.h"
#include "InstanceTestSupport.h"

#include "Audio/Instance/CSettingsWriter.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/Link/CAudioInterfaceBase.h"
#include "Core/CStringArray.h"
#include "Audio/CAudioParamLock.h"
#include "Core/CApplicationData.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <thread>

namespace qor::test {
namespace {

constexpr int32_t kLatency = 64; // the fixture's delay

// A ramp channel: frame f of channel c holds c + 1 + f / 1000.
template <class T>
std::vector<T> ramp(int32_t channel, int32_t frames)
{
    std::vector<T> out(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f)
        out[static_cast<size_t>(f)] = static_cast<T>(channel + 1 + f / 1000.0);
    return out;
}

TEST_F(InstanceTest, InitReadsTheProjectAndBindsTheHostParameters)
{
    HostedInstance* instance = makeInstance();
    EXPECT_EQ(('Q' << 24 | 'T' << 16 | 's' << 8 | 'T'), static_cast<int>(instance->pluginCode));
    EXPECT_EQ(2, instance->versionMajor);
    EXPECT_EQ(3, instance->versionMinor);
    EXPECT_EQ(1, instance->versionThird);
    EXPECT_EQ(4, instance->internalChannelCount());
    EXPECT_EQ(1, instance->groupCount());
    EXPECT_EQ(400u, instance->windowWidth);
    EXPECT_EQ(300u, instance->windowHeight);
    ASSERT_EQ(2, instance->hostParamCount());
    EXPECT_EQ(instance, instance->hostParam(1)->hostBridge);
    EXPECT_EQ(1, instance->hostParam(1)->hostIndex);
    EXPECT_EQ(nullptr, instance->hostParam(2));
    // Realtime oversampling mode 1 - 1 is what was last sent: nothing written.
    EXPECT_EQ(0, instance->oversamplingModeSent);
    EXPECT_EQ(-1.0, instance->hostTempo);

    // Edit gestures reach the host for exposed elements only.
    CAudioParam* gain = instance->hostParam(1)->audioParam;
    instance->beginParamEdit(gain, 0, 0);
    instance->endParamEdit(gain, 0, 0);
    instance->beginParamEdit(gain, 0, 1);
    EXPECT_EQ((std::vector<int32_t>{1, -2}), instance->edits);
}

// The host's channel names become the input channels' labels as one undo step, and only when they
// differ from the labels.
TEST_F(InstanceTest, ChannelNamesImportAsOneUndoStep)
{
    HostedInstance* instance = makeInstance();
    instance->start();
    CAudioParam* labels = instance->collector->getParam(CString("plugin.modMain.io-params.in-channel-names"));

    const auto steps = [&] {
        CStringArray names;
        int32_t position = 0;
        instance->interfaceBase->getHistory(names, position);
        std::vector<std::string> out;
        for (int i = 1; i < names.count(); ++i)
            out.push_back(narrow(names[i]));
        return out;
    };
    instance->importChannelLabels(); // no names yet: nothing
    EXPECT_TRUE(steps().empty());
    instance->setChannelNames({CString("Kick"), CString("Snare")});
    instance->importChannelLabels();
    EXPECT_EQ("Kick", narrow(labels->getValueText(0, 0)));
    EXPECT_EQ("Snare", narrow(labels->getValueText(0, 1)));
    EXPECT_EQ((std::vector<std::string>{"Channel label import"}), steps());
    instance->importChannelLabels(); // equal now: no second step
    EXPECT_EQ(1u, steps().size());
}

TEST_F(InstanceTest, InitRefusesBadProjectAttributes)
{
    struct Case {
        const char* name;
        const char* value;
        const char* message; // "" for success
    };
    const Case cases[] = {
        {"plugin-intchannel-count", "0", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "33", "Invalid 'plugin-intchannel-count' attribute value."},
        {"plugin-intchannel-count", "32", ""},
        {"plugin-group-count", "9", "Invalid 'plugin-group-count' attribute value."},
        {"plugin-group-count", "8", ""},
        {"app-name", "", "Plug-in name is empty."},
        {"app-vendor", "", "Vendor name is empty."},
        {"plugin-code", "QTS", "Invalid plug-in code in string 'QTS'."},
        {"plugin-code", "QTsTT", "Invalid plug-in code in string 'QTsTT'."},
        {"app-version", "2", "Invalid version specification in string '2'."},
        {"app-version", "1.2.3.4", "Invalid version specification in string '1.2.3.4'."},
        {"app-version", "2.x", "Invalid version specification in string '2.x'."},
        {"app-version", "2.-1", "Invalid version specification in string '2.-1'."},
        {"app-version", "0x2.#A", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const std::string kept = narrow(project->getAttr(CString(c.name)));
        setProjectAttr(c.name, c.value);
        std::string failure;
        HostedInstance* instance = makeInstance(&failure);
        if (*c.message == 0)
            EXPECT_EQ("", failure);
        else
            EXPECT_NE(std::string::npos, failure.find(c.message)) << failure;
        // The destructor takes whatever the failed init left.
        instances.pop_back();
        (void)instance;
        setProjectAttr(c.name, kept.c_str());
    }
    setProjectAttr("app-version", "0x2.#A");
    HostedInstance* instance = makeInstance();
    EXPECT_EQ(2, instance->versionMajor);
    EXPECT_EQ(10, instance->versionMinor);
    EXPECT_EQ(0, instance->versionThird);
}

TEST_F(InstanceTest, StartPrimesTheGraphOncePerTransition)
{
    HostedInstance* instance = makeInstance();
    instance->setSampleRate(kRate);
    instance->start();
    EXPECT_TRUE(instance->isStarted());
    // Resume and suspend: one silent frame each.
    EXPECT_DOUBLE_EQ(2.0 / kRate, instance->env->time);
    // The first priming run built the graph: its latency is pending, without an I/O-changed call.
    EXPECT_EQ(kLatency, instance->latency());
    EXPECT_EQ(1.0, instance->paramValue("plugin.modMain.host-latency-change"));
    EXPECT_EQ(0, instance->ioChangedCalls);

    instance->suspend(); // inactive already: nothing
    EXPECT_DOUBLE_EQ(2.0 / kRate, instance->env->time);
    instance->resume();
    instance->resume(); // active already: nothing
    EXPECT_DOUBLE_EQ(3.0 / kRate, instance->env->time);
    instance->clearLatencyChange();
    EXPECT_EQ(0.0, instance->paramValue("plugin.modMain.host-latency-change"));

    // A block after the resume reports nothing.
    instance->processBlock(nullptr, nullptr, 16);
    EXPECT_EQ(0, instance->ioChangedCalls);
}

// Host blocks of every size come out delayed by the latency, whatever the sub-blocks: 1300 frames
// are 512 + 512 + 276, and no kernel call of the graph covers more than 512 frames.
TEST_F(InstanceTest, BlocksRunInSubBlocksInBothPrecisions)
{
    for (const bool doubles : {false, true}) {
        SCOPED_TRACE(doubles ? "double" : "float");
        HostedInstance* instance = makeRunning(2, 2, doubles);
        int32_t largest = 0;
        instance->context->setCallObserver(
            [](void* user, const CQUELMKernelDesc&, int32_t frames, double, const int32_t*) {
                int32_t& most = *static_cast<int32_t*>(user);
                most = frames > most ? frames : most;
            },
            &largest);
        instance->hasTimeInfo = true;
        instance->timeInfo.tempo = 140.0;
        instance->timeInfo.flags = CHostTimeInfo::kTempoValid | CHostTimeInfo::kRecording;

        constexpr int32_t kFrames = 1300;
        const auto check = [&](auto sample) {
            using T = decltype(sample);
            std::vector<T> in0 = ramp<T>(0, kFrames), in1 = ramp<T>(1, kFrames);
            std::vector<T> out0(kFrames, T(-7)), out1(kFrames, T(-7));
            const void* inputs[] = {in0.data(), in1.data()};
            void* outputs[] = {out0.data(), out1.data()};
            instance->processBlock(inputs, outputs, kFrames);
            for (int32_t f = 0; f < kFrames; ++f) {
                const T expected0 = f < kLatency ? T(0) : in0[static_cast<size_t>(f - kLatency)];
                const T expected1 = f < kLatency ? T(0) : in1[static_cast<size_t>(f - kLatency)];
                ASSERT_EQ(expected0, out0[static_cast<size_t>(f)]) << "frame " << f;
                ASSERT_EQ(expected1, out1[static_cast<size_t>(f)]) << "frame " << f;
            }
        };
        if (doubles)
            check(0.0);
        else
            check(0.0f);
        EXPECT_LE(largest, CAudioWrapper::kMaxSubBlockFrames);
        EXPECT_GT(largest, 0);
        instance->context->setCallObserver(nullptr, nullptr);
        // Tempo and recording were asked for with both filters and reached their parameters.
        EXPECT_EQ((std::vector<int32_t>{1024 + 14}), instance->timeFilters);
        EXPECT_EQ(140.0, instance->paramValue("plugin.modMain.host-bpm"));
        EXPECT_EQ(1.0, instance->paramValue("plugin.modMain.host-rec"));
        // Start primed twice at the default rate, the resume once at kRate.
        EXPECT_DOUBLE_EQ(2.0 / 44100.0 + 1.0 / kRate + kFrames / kRate, instance->env->time);
        EXPECT_EQ(0, instance->ioChangedCalls);
        instances.clear();
    }
}

TEST_F(InstanceTest, MissingChannelsReadAsSilenceAndUndeliveredOutputIsZero)
{
    // Two host inputs, the second missing; four host outputs, the first missing and the last two
    // beyond what the graph delivers.
    HostedInstance* instance = makeRunning(2, 4);
    constexpr int32_t kFrames = 300;
    std::vector<float> in0 = ramp<float>(0, kFrames);
    std::vector<float> out1(kFrames, 5.0f), out2(kFrames, 5.0f), out3(kFrames, 5.0f);
    const void* inputs[] = {in0.data(), nullptr};
    void* outputs[] = {nullptr, out1.data(), out2.data(), out3.data()};
    instance->processBlock(inputs, outputs, kFrames);
    for (int32_t f = 0; f < kFrames; ++f) {
        ASSERT_EQ(0.0f, out1[static_cast<size_t>(f)]) << f;
        ASSERT_EQ(0.0f, out2[static_cast<size_t>(f)]) << f;
        ASSERT_EQ(0.0f, out3[static_cast<size_t>(f)]) << f;
    }

    // The missing first output did not keep the second from its data.
    std::vector<float> in1 = ramp<float>(1, kFrames);
    const void* both[] = {in0.data(), in1.data()};
    instance->processBlock(both, outputs, kFrames);
    EXPECT_EQ(in1[0], out1[kLatency]);
    EXPECT_EQ(in1[kFrames - 1 - kLatency], out1[kFrames - 1]);
}

// A host thread that does not flush subnormal floats must not get any from the instance: values
// below the smallest normal float come out as zero.
TEST_F(InstanceTest, FloatOutputsCarryNoSubnormals)
{
    HostedInstance* instance = makeRunning(2, 2);
    constexpr int32_t kFrames = 300;
    const float tiny = FLT_MIN / 4.0f;
    ASSERT_EQ(FP_SUBNORMAL, std::fpclassify(tiny));
    std::vector<float> in0(kFrames, tiny), in1(kFrames, -tiny);
    std::vector<float> out0(kFrames, 5.0f), out1(kFrames, 5.0f);
    const void* inputs[] = {in0.data(), in1.data()};
    void* outputs[] = {out0.data(), out1.data()};
    instance->processBlock(inputs, outputs, kFrames);
    for (int32_t f = kLatency; f < kFrames; ++f) {
        ASSERT_EQ(0.0f, out0[static_cast<size_t>(f)]) << f;
        ASSERT_EQ(0.0f, out1[static_cast<size_t>(f)]) << f;
    }
}

// "lat-off" takes the delay out of the chain: the latency drops inside the next block, which ends
// with exactly one I/O-changed call and leaves the latency notice set until the next resume.
TEST_F(InstanceTest, LatencyChangeInsideABlockEndsItWithIOChanged)
{
    HostedInstance* instance = makeRunning();
    instance->processBlock(nullptr, nullptr, 256);
    ASSERT_EQ(kLatency, instance->latency());
    ASSERT_EQ(0, instance->ioChangedCalls);

    instance->hostParam(0)->setNormalizedValue(1.0);
    instance->processBlock(nullptr, nullptr, 256);
    EXPECT_EQ(0, instance->latency());
    EXPECT_EQ(1, instance->ioChangedCalls);
    EXPECT_EQ(1.0, instance->paramValue("plugin.modMain.host-latency-change"));
    instance->processBlock(nullptr, nullptr, 256);
    EXPECT_EQ(1, instance->ioChangedCalls);

    instance->suspend();
    instance->resume();
    instance->clearLatencyChange();
    EXPECT_EQ(0.0, instance->paramValue("plugin.modMain.host-latency-change"));
    EXPECT_EQ(1, instance->ioChangedCalls);
}

TEST_F(InstanceTest, HostRatesAndTemposThatAreNotPositiveAndFiniteAreIgnored)
{
    HostedInstance* instance = makeRunning();
    const double bad[] = {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (const double value : bad) {
        instance->setSampleRate(value);
        instance->setHostTempo(value);
    }
    EXPECT_EQ(kRate, instance->sampleRate());
    EXPECT_EQ(-1.0, instance->hostTempo);
    EXPECT_EQ(120.0, instance->paramValue("plugin.modMain.host-bpm"));
    instance->setHostTempo(90.0);
    EXPECT_EQ(90.0, instance->paramValue("plugin.modMain.host-bpm"));
}

TEST_F(InstanceTest, OversamplingModeFollowsLevelRateAndOfflineState)
{
    struct Case {
        const char* level;
        double rate;
        int32_t mode;
    };
    const Case cases[] = {
        {"1", 44100.0, 2},   {"0", 192000.0, 0},  {"5", 96000.0, 3},
        {"0x2", 96000.0, 2}, {"abc", 96000.0, 1}, {"-1", 96000.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " at " + std::to_string(c.rate));
        CGlobalData.writeStringValue(CString("oversampling-level"), CString(c.level), nullptr);
        HostedInstance* instance = makeInstance();
        instance->setSampleRate(c.rate);
        instance->setOffline(true);
        EXPECT_EQ(c.mode, instance->oversamplingModeSent);
        EXPECT_EQ(static_cast<double>(c.mode), instance->paramValue("plugin.modMain.host-oversampling-mode"));
        EXPECT_EQ(1.0, instance->paramValue("plugin.modMain.host-offline"));
        instance->setOffline(false);
        EXPECT_EQ(0, instance->oversamplingModeSent);
        instances.clear();
    }
}

// The host's process level is checked at the start of every block; without time information the
// tempo stays as it was.
TEST_F(InstanceTest, BlocksFollowTheHostsOfflineState)
{
    HostedInstance* instance = makeRunning();
    instance->processBlock(nullptr, nullptr, 64);
    EXPECT_EQ(0.0, instance->paramValue("plugin.modMain.host-offline"));
    instance->hostOffline = true;
    instance->processBlock(nullptr, nullptr, 64);
    EXPECT_EQ(1.0, instance->paramValue("plugin.modMain.host-offline"));
    EXPECT_EQ(2, instance->oversamplingModeSent); // level 1 below 72 kHz
    EXPECT_EQ(-1.0, instance->hostTempo);
}

TEST_F(InstanceTest, SettingsBoundParametersFollowTheStoresAcrossInstances)
{
    CLocalData.writeStringValue(CString("release-time"), CString("2.500"), nullptr);
    HostedInstance* a = makeInstance();
    HostedInstance* b = makeInstance();
    // The stored text wins over the definition's default; an absent one keeps the default.
    EXPECT_EQ(2.5, a->paramValue("plugin.modMain.meter-releasetime"));
    EXPECT_EQ(0.3, b->paramValue("plugin.modMain.meter-rmstime"));

    setFromEditor(a->collector->getParam(CString("plugin.modMain.meter-rmstime")), 0.75);
    EXPECT_EQ(0.75, b->paramValue("plugin.modMain.meter-rmstime"));
    CString stored;
    CLocalData.readStringValue(stored, CString("integration-time"), CString("none"));
    EXPECT_EQ("0.750", narrow(stored));
    // The file is on disk: a store that forgets its cache reads it back.
    settings.forgetCaches();
    CLocalData.readStringValue(stored, CString("integration-time"), CString("none"));
    EXPECT_EQ("0.750", narrow(stored));

    // A global key reaches an instance made later.
    setFromEditor(b->collector->getParam(CString("plugin.modMain.denorm-enable")), 0.0);
    HostedInstance* c = makeInstance();
    EXPECT_EQ(0.0, c->paramValue("plugin.modMain.denorm-enable"));
}

// Two threads changing the same key through two instances at once: the file is written after
// each change has left its parameter's lock, so neither waits for the other's lock while holding
// its own.
TEST_F(InstanceTest, SettingsBoundParametersWriteOutsideTheParameterLock)
{
    HostedInstance* a = makeInstance();
    HostedInstance* b = makeInstance();
    CAudioParam* pa = a->collector->getParam(CString("plugin.modMain.meter-peaktime"));
    CAudioParam* pb = b->collector->getParam(CString("plugin.modMain.meter-peaktime"));
    std::thread first([&] {
        for (int i = 0; i < 20; ++i)
            setOnThread(pa, 1.0 + i);
    });
    std::thread second([&] {
        for (int i = 0; i < 20; ++i)
            setOnThread(pb, 3.0 + i);
    });
    first.join();
    second.join();
    // Both ended on the store's last text.
    CString stored;
    CLocalData.readStringValue(stored, CString("peak-level-hold-time"), CString("none"));
    EXPECT_EQ(narrow(stored), narrow(CString::fromDouble(a->paramValue("plugin.modMain.meter-peaktime"), 3)));
    EXPECT_EQ(a->paramValue("plugin.modMain.meter-peaktime"), b->paramValue("plugin.modMain.meter-peaktime"));
}

// Two instances changing one key at once, round after round: after each round both parameters hold
// the text the store holds last. Many short rounds look at many end states of the race.
TEST_F(InstanceTest, SettingsBoundParametersEndOnTheLastWriteEverywhere)
{
    HostedInstance* a = makeInstance();
    HostedInstance* b = makeInstance();
    CAudioParam* pa = a->collector->getParam(CString("plugin.modMain.meter-peaktime"));
    CAudioParam* pb = b->collector->getParam(CString("plugin.modMain.meter-peaktime"));
    for (int round = 0; round < 100; ++round) {
        const double base = 0.5 + round % 25;
        std::thread first([&] {
            for (int i = 0; i < 3; ++i)
                setOnThread(pa, base + 0.01 * i);
        });
        std::thread second([&] {
            for (int i = 0; i < 3; ++i)
                setOnThread(pb, base + 0.5 + 0.01 * i);
        });
        first.join();
        second.join();
        CString stored;
        CLocalData.readStringValue(stored, CString("peak-level-hold-time"), CString("none"));
        const std::string textA = narrow(CString::fromDouble(a->paramValue("plugin.modMain.meter-peaktime"), 3));
        const std::string textB = narrow(CString::fromDouble(b->paramValue("plugin.modMain.meter-peaktime"), 3));
        if (textA != narrow(stored) || textB != narrow(stored)) {
            ADD_FAILURE() << "round " << round << ": store " << narrow(stored) << ", a " << textA << ", b " << textB;
            break;
        }
    }
}

// A change made on a thread that processes audio leaves the file to the settings writer.
TEST_F(InstanceTest, SettingsWritesLeaveTheAudioThread)
{
    HostedInstance* a = makeRunning();
    HostedInstance* b = makeInstance();
    std::thread audio([&] {
        a->processBlock(nullptr, nullptr, 32);
        setOnThread(a->collector->getParam(CString("plugin.modMain.lp-oversampling-enable")), 1.0);
    });
    audio.join();
    settingsWriter::flush();
    EXPECT_EQ(1.0, b->paramValue("plugin.modMain.lp-oversampling-enable"));
    CString stored;
    CLocalData.readStringValue(stored, CString("lp-oversampling-enable"), CString("none"));
    EXPECT_EQ("1", narrow(stored));
}

TEST_F(InstanceTest, BlocksAllocateNothingAfterWarmUp)
{
    HostedInstance* instance = makeRunning(2, 2);
    constexpr int32_t kFrames = 1300;
    std::vector<float> in0 = ramp<float>(0, kFrames), in1 = ramp<float>(1, kFrames);
    std::vector<float> out0(kFrames), out1(kFrames);
    const void* inputs[] = {in0.data(), in1.data()};
    void* outputs[] = {out0.data(), out1.data()};
    for (int i = 0; i < 8; ++i)
        instance->processBlock(inputs, outputs, kFrames);
    instance->timeFilters.reserve(instance->timeFilters.size() + 16); // the stand-in's own record
    CAllocationCounter counter;
    for (int i = 0; i < 16; ++i)
        instance->processBlock(inputs, outputs, kFrames);
    EXPECT_EQ(0, counter.count());
}

} // namespace
} // namespace qor::test
