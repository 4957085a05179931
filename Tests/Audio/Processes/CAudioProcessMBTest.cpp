// Multi-band processes: band counts from the count and frequency parameters, the chains of each
// band with and without a high-pass definition, changes of the band count and of the ports, and the
// signal through every band.
#include "Audio/Processes/CAudioProcessMB.h"

#include "GraphTestSupport.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qor::test {
namespace {

class CAudioProcessMBTest : public GraphTest {
protected:
    // A multi-band process named "plugin.<name>" of the definition at path, its parameters defined
    // when given ("bands": one value, "freqs": one row), a stereo input on port 0 and a sink; one
    // block run through it.
    CAudioProcessMB* makeMB(const char* path, const std::string& processName, std::optional<double> count,
                            std::optional<std::vector<double>> freqs)
    {
        if (count)
            defineParam((processName + ".bands").c_str(), {{*count}});
        if (freqs)
            defineParam((processName + ".freqs").c_str(), {*freqs});
        collector->applyPending(0.0);
        CAudioProcessMB* mb = create<CAudioProcessMB>(path, processName.c_str());
        EXPECT_NE(nullptr, mb);
        input = openInput(mb, 0, {{0, 0}, {1, 1}});
        sink = makeProcess<CTestSink>("sink");
        mb->connectTo(sink, 0, 0);
        runBlock(mb);
        return mb;
    }

    void runBlock(CAudioProcessMB* mb, double value = 1.0)
    {
        collector->applyPending(0.0);
        feed(input, 32, value);
        if (second != nullptr)
            feed(second, 32, value);
        mb->process();
        sink->process();
    }

    // What a band holds: per chain "port:kind" with kind "direct" or the filters ("lp", "lp+hp",
    // "lp+hp+pre"), then "mod".
    static std::vector<std::string> shapeOf(const CAudioProcessMBBand* band)
    {
        std::vector<std::string> out;
        for (const CAudioProcessMBChain& chain : band->chains) {
            std::string kind = chain.direct ? "direct" : "lp";
            if (!chain.direct && chain.lowPass == nullptr)
                kind = "none";
            if (chain.highPass != nullptr)
                kind += "+hp";
            if (chain.pre != nullptr)
                kind += "+pre";
            out.push_back(std::to_string(chain.port) + ":" + kind);
        }
        if (band->module != nullptr)
            out.push_back("mod");
        return out;
    }

    CAudioLinkGeneration* input = nullptr;
    CAudioLinkGeneration* second = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(CAudioProcessMBTest, BandCountsFromCountAndFrequencies)
{
    std::vector<double> ascending;
    for (int i = 1; i <= 100; ++i)
        ascending.push_back(100.0 * i);
    const struct {
        std::optional<double> count;
        std::optional<std::vector<double>> freqs;
        int32_t bands;
    } cases[] = {
        {2.5, std::vector<double>{100, 200, 300}, 3},
        {2.49, std::vector<double>{100, 200, 300}, 2},
        {3, std::vector<double>{100, 200, 300}, 3},
        {0, std::vector<double>{100, 200}, 1},
        {-2, std::vector<double>{100}, 1},
        {std::nullopt, std::vector<double>{100, 200}, 1},
        {4, std::nullopt, 1},
        {4, std::vector<double>{100, 100, 200}, 4},
        {4, std::vector<double>{100, 50, 200}, 2},
        {4, std::vector<double>{-1, 100}, 1},
        {4, std::vector<double>{0, 0, 0}, 4},
        {2, std::vector<double>{24000}, 1},
        {2, std::vector<double>{23999.99}, 2},
        {3, std::vector<double>{100, 30000, 200}, 2},
        {1e12, ascending, CAudioProcessMB::kMaxBands},
        {1e300, std::vector<double>{100, 200}, 3},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string name = "plugin.mb" + std::to_string(index++);
        CAudioProcessMB* mb = makeMB("shared::mb", name, c.count, c.freqs);
        ASSERT_NE(nullptr, mb);
        EXPECT_EQ(c.bands, mb->bands.count()) << name;
        EXPECT_EQ(c.bands, mb->computeBandCount()) << name;
        EXPECT_EQ(c.bands == 1 ? 1 : 2 * c.bands, mb->children.count()) << name;
        ASSERT_EQ(2u, sink->received.size());
        EXPECT_EQ(static_cast<double>(c.bands), sink->received[0].back()) << name << ": every band reaches the sink";
    }
}

TEST_F(CAudioProcessMBTest, ParallelBandsWithoutAHighPass)
{
    CAudioProcessMB* mb = makeMB("shared::mb", "plugin.m", 2, std::vector<double>{100, 1000, 5000});
    ASSERT_NE(nullptr, mb);
    second = openInput(mb, 1, {{0, 0}, {1, 1}});
    runBlock(mb);
    // Two bands, ports 0 and 1, no pre process without a high-pass definition.
    std::vector<std::string> names;
    std::vector<int32_t> elements;
    for (void* entry : mb->children) {
        names.push_back(text8(static_cast<CAudioProcessBase*>(entry)->name));
        elements.push_back(static_cast<CAudioProcessBase*>(entry)->elementIndex);
    }
    EXPECT_EQ((std::vector<std::string>{"plugin.m.lp", "plugin.m.lp", "plugin.m.mod", "plugin.m.lp", "plugin.m.lp",
                                        "plugin.m.mod"}),
              names);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 1, 1, 1}), elements);
    EXPECT_EQ(2, mb->outputDelegates.count());

    // 2 -> 3 adds band 2; 3 -> 2 deletes it only; 2 -> 1 leaves one band without a filter; 1 -> 2
    // filters band 0 again.
    CAudioProcessBase* lp0 = mb->bands.at(0)->chains[0].lowPass;
    CAudioProcessBase* module1 = mb->bands.at(1)->module;
    const struct {
        double count;
        std::vector<std::vector<std::string>> shapes;
        bool keepsBand0;
    } steps[] = {
        {3, {{"0:lp", "1:lp", "mod"}, {"0:lp", "1:lp", "mod"}, {"0:lp", "1:lp", "mod"}}, true},
        {2, {{"0:lp", "1:lp", "mod"}, {"0:lp", "1:lp", "mod"}}, true},
        {1, {{"0:direct", "1:direct", "mod"}}, false},
        {2, {{"0:lp", "1:lp", "mod"}, {"0:lp", "1:lp", "mod"}}, false},
    };
    for (const auto& step : steps) {
        setParam("plugin.m.bands", step.count, mb->clock);
        runBlock(mb);
        ASSERT_EQ(static_cast<int>(step.shapes.size()), mb->bands.count()) << step.count;
        for (int b = 0; b < mb->bands.count(); ++b)
            EXPECT_EQ(step.shapes[static_cast<size_t>(b)], shapeOf(mb->bands.at(b))) << step.count << " band " << b;
        if (step.keepsBand0) {
            EXPECT_EQ(lp0, mb->bands.at(0)->chains[0].lowPass);
            EXPECT_EQ(module1, mb->bands.at(1)->module);
        }
        EXPECT_EQ(static_cast<int>(step.shapes.size()), mb->outputDelegates.count());
        EXPECT_EQ(static_cast<double>(step.shapes.size()), sink->received[0].back()) << step.count;
    }
    // The single band's module takes the process's ports straight.
    setParam("plugin.m.bands", 1, mb->clock);
    runBlock(mb);
    EXPECT_EQ(1, mb->defaultPort->forwardCount);
    EXPECT_EQ(mb->bands.at(0)->module, mb->defaultPort->forwards[0].target);
}

TEST_F(CAudioProcessMBTest, ACascadeWithAHighPass)
{
    CAudioProcessMB* mb = makeMB("shared::mbhp", "plugin.h", 3, std::vector<double>{100, 1000, 5000});
    ASSERT_NE(nullptr, mb);
    ASSERT_EQ(3, mb->bands.count());
    EXPECT_EQ((std::vector<std::string>{"0:lp+hp+pre", "mod"}), shapeOf(mb->bands.at(0)));
    EXPECT_EQ((std::vector<std::string>{"0:lp+hp+pre", "mod"}), shapeOf(mb->bands.at(1)));
    EXPECT_EQ((std::vector<std::string>{"0:direct", "mod"}), shapeOf(mb->bands.at(2)));
    // Band 0 filters the input, band 1 the high-pass of band 0, band 2 takes band 1's high-pass.
    CAudioProcessBase* hp0 = mb->bands.at(0)->chains[0].highPass;
    CAudioProcessBase* hp1 = mb->bands.at(1)->chains[0].highPass;
    EXPECT_EQ(2, hp0->consumerCount);
    EXPECT_EQ(mb->bands.at(1)->chains[0].lowPass, hp0->consumers[0].target);
    EXPECT_EQ(1, hp1->consumerCount);
    EXPECT_EQ(mb->bands.at(2)->module, hp1->consumers[0].target);
    EXPECT_EQ(3.0, sink->received[0].back());

    // 3 -> 2: band 1 becomes the unfiltered last band; band 0 stays as it is.
    CAudioProcessBase* lp0 = mb->bands.at(0)->chains[0].lowPass;
    setParam("plugin.h.bands", 2, mb->clock);
    runBlock(mb);
    ASSERT_EQ(2, mb->bands.count());
    EXPECT_EQ((std::vector<std::string>{"0:direct", "mod"}), shapeOf(mb->bands.at(1)));
    EXPECT_EQ(lp0, mb->bands.at(0)->chains[0].lowPass);
    EXPECT_EQ(hp0, mb->bands.at(0)->chains[0].highPass);
    EXPECT_EQ(2.0, sink->received[0].back());
    // 2 -> 3: band 1 filtered again, band 2 added.
    setParam("plugin.h.bands", 3, mb->clock);
    runBlock(mb);
    ASSERT_EQ(3, mb->bands.count());
    EXPECT_EQ((std::vector<std::string>{"0:lp+hp+pre", "mod"}), shapeOf(mb->bands.at(1)));
    EXPECT_EQ((std::vector<std::string>{"0:direct", "mod"}), shapeOf(mb->bands.at(2)));
    EXPECT_EQ(3.0, sink->received[0].back());

    // A new port gets its chain in every band, the cascade fed from the band below each time.
    second = openInput(mb, 1, {{0, 0}, {1, 1}});
    runBlock(mb);
    for (int b = 0; b < 3; ++b) {
        CAudioProcessBase* module = mb->bands.at(b)->module;
        ASSERT_NE(nullptr, module->findPort(1)) << b;
        EXPECT_EQ(1, module->findPort(1)->linkCount()) << b;
    }
    EXPECT_EQ((std::vector<std::string>{"0:lp+hp+pre", "1:lp+hp+pre", "mod"}), shapeOf(mb->bands.at(1)));
    EXPECT_EQ((std::vector<std::string>{"0:direct", "1:direct", "mod"}), shapeOf(mb->bands.at(2)));
    // Children: per band its low-passes, pres, high-passes, module.
    std::vector<std::string> names;
    for (void* entry : mb->children)
        names.push_back(text8(static_cast<CAudioProcessBase*>(entry)->name).substr(9));
    EXPECT_EQ((std::vector<std::string>{"lp", "lp", "pre", "pre", "hp", "hp", "mod", "lp", "lp", "pre", "pre", "hp",
                                        "hp", "mod", "mod"}),
              names);
}

TEST_F(CAudioProcessMBTest, InitFailures)
{
    std::string failure;
    EXPECT_NE(nullptr, create<CAudioProcessMB>("shared::mbNoFreq", "plugin.a", &failure));
    EXPECT_EQ("No 'multiband-freq-param' attribute defined.", failure);
    EXPECT_NE(nullptr, create<CAudioProcessMB>("shared::mbNoLP", "plugin.b", &failure));
    EXPECT_EQ(0u, failure.find("Name attribute 'multiband-lp' refers to a non-existent object '.missing'")) << failure;
}

} // namespace
} // namespace qor::test
