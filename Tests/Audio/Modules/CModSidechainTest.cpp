// The sidechain pair: routing by source channel with the mute marks, noise in place of a missing
// source or of nothing left, the rounding of sources and the threshold of marks, the empty port,
// and the seeds of their noise states.
#include "LayoutSink.h"
#include "ModuleTestSupport.h"

#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModSidechain.h"
#include "Audio/Modules/CModSidechainMute.h"
#include "Audio/Modules/NoiseSeed.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 32;
constexpr double kNoise = 1.0000000000000041e-11; // the larger of the two noise magnitudes

bool isNoise(double value)
{
    return std::fabs(value) > 0.0 && std::fabs(value) <= kNoise;
}

class CModSidechainTest : public ModuleTest {
protected:
    // Input channels 0 .. count - 1 (channel k in group k % 2, carrying 10 (k + 1)) into a
    // sidechain and a sidechain mute process, each into a layout sink. Without source and mute
    // texts the processes have no bound parameters.
    void wirePair(const std::string& name, int32_t count, const char* sourceValues, const char* muteValues)
    {
        std::vector<ModuleParam> routing;
        std::vector<ModuleParam> marks;
        if (sourceValues != nullptr) {
            routing = {{"source", "0", sourceValues}, {"mute", "1", muteValues}};
            marks = {{"enable", "0", muteValues}};
        }
        auto* routingDef = makeModuleDef<CModSidechainDef>(("sc" + name).c_str(), {}, routing);
        auto* markDef = makeModuleDef<CModSidechainMuteDef>(("scm" + name).c_str(), {}, marks);
        input = makeProcess<CTestSource>("src");
        std::vector<CAudioOutputChannel> channels;
        for (int32_t k = 0; k < count; ++k)
            channels.push_back({k, k % 2, 0});
        input->setOutputs(kRate, channels);
        sidechain = makeModuleProcess<CModSidechain>(routingDef);
        mute = makeModuleProcess<CModSidechainMute>(markDef);
        routedSink = makeProcess<CLayoutSink>("routed");
        keptSink = makeProcess<CLayoutSink>("kept");
        input->connectTo(sidechain, 0, 0);
        input->connectTo(mute, 0, 0);
        sidechain->connectTo(routedSink, 0, 0);
        mute->connectTo(keptSink, 0, 0);
    }
    void run()
    {
        std::vector<std::vector<double>> values;
        for (int32_t k = 0; k < input->outputChannelCount; ++k)
            values.push_back({10.0 * (k + 1)});
        input->emit(kBlock, values.empty() ? std::vector<std::vector<double>>{{0.0}} : values);
        sidechain->process();
        mute->process();
        routedSink->process();
        keptSink->process();
    }
    // Keys, groups and first samples received; a noise sample shows as 0.
    static std::vector<double> signature(const CLayoutSink* sink)
    {
        std::vector<double> out;
        for (const ReceivedChannel& c : sink->last()) {
            out.push_back(c.key);
            out.push_back(c.group);
            out.push_back(isNoise(c.first) ? 0.0 : c.first);
        }
        return out;
    }

    CTestSource* input = nullptr;
    CModSidechain* sidechain = nullptr;
    CModSidechainMute* mute = nullptr;
    CLayoutSink* routedSink = nullptr;
    CLayoutSink* keptSink = nullptr;
};

TEST_F(CModSidechainTest, RoutingByMarksAndSources)
{
    const struct {
        int32_t channels;
        const char* source;
        const char* mute;
        std::vector<double> routed; // per output: key, group, value (0: noise)
        std::vector<double> kept;
    } cases[] = {
        // The stereo sidechain preset: channels 2 and 3 leave the main path and become 0 and 1.
        {4, "2,3,2,3,4,5,6,7", "0,0,1,1,0,0,0,0", {0, 0, 30, 1, 1, 40}, {0, 0, 10, 1, 1, 20}},
        {2, "1,1,2,3", "0,1,0,0", {0, 0, 20}, {0, 0, 10}},
        // A source the input lacks gives noise (the sink's port orders channels by id).
        {2, "2,1", "0,0", {0, 0, 0, 1, 1, 20}, {0, 0, 10, 1, 1, 20}},
        // Sources round half away from zero; marks count from 0.5, not rounded.
        {4, "2.5,2.4,0,0", "0,0.49,0.5,1", {0, 0, 40, 1, 1, 30}, {0, 0, 10, 1, 1, 20}},
        // Rounded sources outside 0..31 are missing sources.
        {3, "31.6,-0.6,40", "0,0,0", {0, 0, 0, 1, 1, 0, 2, 0, 0}, {0, 0, 10, 1, 1, 20, 2, 0, 30}},
        // Every channel marked: one noise channel (0, group 0; the first input's for the mute).
        {2, "0,1", "1,1", {0, 0, 0}, {0, 0, 0}},
        // Without bound parameters every channel routes to itself and none is marked.
        {2, nullptr, nullptr, {0, 0, 10, 1, 1, 20}, {0, 0, 10, 1, 1, 20}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        wirePair(std::to_string(n++), c.channels, c.source, c.mute);
        run();
        EXPECT_EQ(c.routed, signature(routedSink));
        EXPECT_EQ(c.kept, signature(keptSink));
    }
    EXPECT_EQ(-1, CModSidechain::sourceChannel(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(-1, CModSidechain::sourceChannel(1e300));
    EXPECT_EQ(31, CModSidechain::sourceChannel(31.4));
}

TEST_F(CModSidechainTest, AllMarkedNoiseStandsOnTheFirstInputChannel)
{
    input = nullptr;
    wirePair("first", 0, "0", "1");
    // Channels 2 and 3 of group 1, both marked.
    input->setOutputs(kRate, {{2, 1, 0}, {3, 1, 0}});
    run();
    EXPECT_EQ((std::vector<double>{2, 1, 0}), signature(keptSink));
    EXPECT_EQ((std::vector<double>{0, 0, 0}), signature(routedSink));
}

TEST_F(CModSidechainTest, NoiseOutputsAdvanceOneStatePerProcess)
{
    seedNoiseCounter(700);
    wirePair("noise", 2, "5,6", "0,0");
    auto seedOf = [&](const CNoiseState& state) {
        int32_t seed = 0;
        std::memcpy(&seed, context->address(state.handle), sizeof(seed));
        return seed;
    };
    EXPECT_EQ(700, seedOf(sidechain->noise)) << "processes initialised one after the other";
    EXPECT_EQ(701, seedOf(mute->noise));
    CKernelCallLog log(*context);
    run();
    EXPECT_EQ((std::vector<std::string>{"denormn", "denormn"}), log.names());
    EXPECT_EQ(sidechain->noise.handle, log.calls[0].handles[1]);
    EXPECT_EQ(sidechain->noise.handle, log.calls[1].handles[1]) << "one state through both outputs";
    const std::vector<ReceivedChannel> got = routedSink->last();
    ASSERT_EQ(2u, got.size());
    EXPECT_TRUE(isNoise(got[0].first));
    EXPECT_TRUE(isNoise(got[1].first));
}

TEST_F(CModSidechainTest, EmptyPortLaysOutOnlyTheSidechainsNoiseAndLogsOnce)
{
    // No frames reach an empty port, so the layout is driven by hand as the clock would.
    LogCapture log;
    wirePair("empty", 0, "0", "0");
    for (int i = 0; i < 2; ++i) {
        sidechain->relinked = 1;
        sidechain->rebuild();
        mute->relinked = 1;
        mute->rebuild();
    }
    ASSERT_EQ(1, sidechain->outputChannelCount);
    EXPECT_EQ(0, sidechain->outputChannels[0].key);
    EXPECT_EQ(0, sidechain->outputChannels[0].ordinal);
    EXPECT_EQ(0, mute->outputChannelCount) << "no channel to stand for";
    EXPECT_EQ(0, mute->hasSilentOutput);
    EXPECT_EQ(std::vector<std::string>{"Routing config error in CModSidechainMute!"}, log.lines);
}

} // namespace
} // namespace qor::test
