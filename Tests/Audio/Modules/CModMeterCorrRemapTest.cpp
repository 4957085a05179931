// The correlation remap: which channels the two selectors pick from the main and the side input,
// the fallback to the main input's first channel, a change falling due, and the buffer references
// of forwarding.
#include "ModuleTestSupport.h"

#include "Audio/Modules/CModMeterCorrRemap.h"
#include "Audio/KernelCallLog.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 64;

class CModMeterCorrRemapTest : public ModuleTest {
protected:
    // The remap "plugin.<name>" between a main source of mainChannels channels (channel c carries
    // 1 + c) and, with sideChannels > 0, a side source on port 1 (channel c carries 10 + c), its
    // outputs going to the sink.
    CModMeterCorrRemap* makeRemap(const std::string& name, const char* primary, const char* secondary,
                                  int32_t mainChannels, int32_t sideChannels)
    {
        std::vector<ModuleParam> params;
        params.push_back({"primary", "0", primary});
        params.push_back({"secondary", "1", secondary});
        auto* definition = makeModuleDef<CModMeterCorrRemapDef>(name.c_str(), {}, params);
        auto* remap = makeModuleProcess<CModMeterCorrRemap>(definition);
        main = makeSource(("main" + name).c_str(), kRate, std::vector<int32_t>(static_cast<size_t>(mainChannels), 0));
        main->connectTo(remap, 0, 0);
        side = nullptr;
        if (sideChannels > 0) {
            side =
                makeSource(("side" + name).c_str(), kRate, std::vector<int32_t>(static_cast<size_t>(sideChannels), 0));
            side->connectTo(remap, 1, 0);
        }
        sink = makeProcess<CTestSink>(("sink" + name).c_str());
        remap->connectTo(sink, 0, 0);
        return remap;
    }
    void run(CModMeterCorrRemap* remap)
    {
        std::vector<std::vector<double>> values;
        for (int32_t c = 0; c < main->outputChannelCount; ++c)
            values.push_back({1.0 + c});
        main->emit(kBlock, values);
        if (side != nullptr) {
            values.clear();
            for (int32_t c = 0; c < side->outputChannelCount; ++c)
                values.push_back({10.0 + c});
            side->emit(kBlock, values);
        }
        pass(remap);
    }
    // What the sink's channel k received last.
    double last(size_t k) const { return sink->received.at(k).back(); }

    CTestSource* main = nullptr;
    CTestSource* side = nullptr;
};

TEST_F(CModMeterCorrRemapTest, SelectorsPickChannelsOfTheMainAndTheSideInput)
{
    const struct {
        const char* primary;
        const char* secondary;
        int32_t mainChannels;
        int32_t sideChannels;
        double out0; // the value of the chosen channel (main: 1 + c, side: 10 + c)
        double out1;
    } cases[] = {
        {"0", "1", 2, 4, 1, 2},      // defaults: Left, Right
        {"0.5", "2.5", 2, 4, 2, 13}, // rounded half away: Right, S Right
        {"2", "3", 2, 4, 12, 13},    // S Left, S Right
        {"1", "1", 2, 4, 2, 2},      // one channel on both outputs
        {"0", "3", 2, 0, 1, 1},      // S Right without side input: main channel 0 on both
        {"2", "0", 2, 2, 2, 1},      // S Left, side input of two channels: as Right
        {"2", "1", 2, 0, 1, 1},      // S Left without side input: nothing found, the fallback
        {"1", "0", 1, 2, 11, 1},     // Right missing on the main input: the side input's
        {"-1", "1", 2, 4, 1, 1},     // negative: never found
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* remap = makeRemap("r" + std::to_string(n++), c.primary, c.secondary, c.mainChannels, c.sideChannels);
        CKernelCallLog log(*context);
        run(remap);
        EXPECT_TRUE(log.names().empty());
        ASSERT_EQ(2u, sink->received.size());
        EXPECT_EQ(c.out0, last(0));
        EXPECT_EQ(c.out1, last(1));
        EXPECT_EQ(0, remap->outputChannels[0].key);
        EXPECT_EQ(1, remap->outputChannels[1].key);
    }
}

TEST_F(CModMeterCorrRemapTest, ChangeFallsDueAndReferencesBalance)
{
    auto* remap = makeRemap("c", "0", "1", 2, 4);
    run(remap);
    EXPECT_EQ(2.0, last(1));
    change("plugin.c.secondary", 0, 3.0, remap->clock + kBlock / kRate);
    run(remap);
    EXPECT_EQ(2.0, last(1)); // not yet due
    run(remap);
    EXPECT_EQ(13.0, last(1));

    // Without consumers the references taken are given back at once.
    remap->disconnectOutputs();
    const int32_t before = context->usedSlotCount();
    run(remap);
    EXPECT_EQ(before, context->usedSlotCount());
}

} // namespace
} // namespace qor::test
