// Composite processes: members and their processes, the graph update when bypass states change,
// nodes, the running order with its cycle report, members whose process cannot be made, running in
// sub-blocks, and a fixture with the structure of the product's processing chain.
#include "Audio/Processes/CAudioProcess.h"

#include "AllocationCounter.h"
#include "GraphTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qor::test {
namespace {

using Links = std::vector<std::tuple<std::string, int32_t, int32_t, int32_t>>; // source, ports, use

class CAudioProcessTest : public GraphTest {
protected:
    // A composite of the definition at path named "plugin.<name>" with parameters defined as given
    // (full names, one value for all groups), a stereo input on port 0 (and, with secondInput, on
    // port 1) and a sink on its output.
    CAudioProcess* makeComposite(const char* path, const char* processName,
                                 const std::vector<std::pair<const char*, double>>& params, bool secondInput = false)
    {
        for (const auto& [paramName, value] : params)
            defineParam(paramName, {{value}});
        collector->applyPending(0.0);
        CAudioProcess* composite = create<CAudioProcess>(path, processName);
        EXPECT_NE(nullptr, composite);
        input = openInput(composite, 0, {{0, 0}, {1, 1}});
        if (secondInput)
            sideInput = openInput(composite, 1, {{0, 0}, {1, 1}});
        sink = makeProcess<CTestSink>("sink");
        composite->connectTo(sink, 0, 0);
        return composite;
    }

    // One host block through the composite and into the sink.
    void runBlock(CAudioProcess* composite, int32_t frames, double value = 1.0)
    {
        collector->applyPending(0.0);
        feed(input, frames, value);
        if (sideInput != nullptr)
            feed(sideInput, frames, value);
        composite->process();
        sink->process();
    }

    static Links linksOf(const CAudioMemberLinkList& list)
    {
        Links out;
        for (const CAudioProcessMemberLink& link : list) {
            std::string source = link.source == nullptr ? "*" : text8(link.source->name);
            const size_t dot = source.rfind('.');
            out.emplace_back(dot == std::string::npos ? source : source.substr(dot + 1), link.sourcePort, link.destPort,
                             link.useCount);
        }
        return out;
    }

    static CTestProcess* processOf(CAudioProcess* composite, const char* childName)
    {
        CAudioProcessMember* member = composite->findMember(CString(childName));
        return member != nullptr ? dynamic_cast<CTestProcess*>(member->process) : nullptr;
    }

    CAudioLinkGeneration* input = nullptr;
    CAudioLinkGeneration* sideInput = nullptr;
    CTestSink* sink = nullptr;
};

TEST_F(CAudioProcessTest, InitMakesMembersWithoutProcesses)
{
    CAudioProcess* composite = makeComposite("shared::modLYR305", "plugin.c", {});
    ASSERT_NE(nullptr, composite);
    EXPECT_EQ(15, composite->memberOrder.count());
    EXPECT_EQ(8, composite->bypassStates.count());
    EXPECT_EQ(1, composite->graphDirty);
    for (void* entry : composite->memberOrder) {
        auto* member = static_cast<CAudioProcessMember*>(entry);
        EXPECT_EQ(nullptr, member->process);
        EXPECT_EQ("plugin.c.", text8(member->name).substr(0, 9));
    }
    CAudioProcessMember* node = composite->findMember(CString("modNodeCorr"));
    ASSERT_NE(nullptr, node);
    EXPECT_TRUE(node->isNode);
    EXPECT_EQ(7, node->index);
    EXPECT_FALSE(composite->findMember(CString("modOutGain"))->isNode);

    // Without input nothing happens: no update, no process.
    composite->process();
    EXPECT_EQ(1, composite->graphDirty);
    EXPECT_TRUE(composite->sequence.isEmpty());
}

TEST_F(CAudioProcessTest, InitFailures)
{
    // A definition of another class.
    CTestProcessDef* plain = makeDefinition("plain", {});
    auto* composite = new CAudioProcess();
    processes.emplace_back(composite);
    CAudioProcessSetup setup;
    setup.name = CString("plugin.x");
    setup.definition = plain;
    setup.services = &services;
    composite->configure(setup);
    EXPECT_EQ("Audio process def of invalid class supplied.", takeMessage(composite->init()));

    // Two children of one name: the members before stay, the process stays in its slot.
    auto* chain = def<CAudioProcessDef>("shared::chain");
    chain->childDefs.getAs<CObject>(1)->attributes[CString("name")].setText(CString("A"));
    std::string failure;
    auto* made = create<CAudioProcess>("shared::chain", "plugin.chain", &failure);
    EXPECT_EQ("Duplicate audio process name 'A'.", failure);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(1, made->memberOrder.count());
}

TEST_F(CAudioProcessTest, ABypassedMemberLeavesAndComesBack)
{
    CAudioProcess* composite =
        makeComposite("shared::chain", "plugin.chain", {{"plugin.chain.skip", 0.0}, {"plugin.chain.again-off", 0.0}});
    runBlock(composite, 64);
    // The first call built the graph and ran it: A and B, the link A -> B made twice, connected once.
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), namesOf(composite->sequence, "plugin.chain."));
    CTestProcess* a = processOf(composite, "A");
    CTestProcess* b = processOf(composite, "B");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ((Links{{"A", 0, 0, 2}}), linksOf(composite->findMember(CString("B"))->inputLinks));
    EXPECT_EQ(1, a->consumerCount);
    EXPECT_EQ(1, composite->outputDelegates.count());
    EXPECT_EQ(b, composite->outputDelegates.get(0));
    ASSERT_EQ(2u, sink->received.size());
    EXPECT_EQ(std::vector<double>(64, 1.0), sink->received[0]);
    EXPECT_EQ(std::vector<double>(64, 2.0), sink->received[1]);

    // Dropping one of the two keeps the link as it is.
    CAudioLinkOutput* linkAB = a->consumers[0].link;
    setParam("plugin.chain.again-off", 1.0, composite->clock);
    runBlock(composite, 64);
    EXPECT_EQ((Links{{"A", 0, 0, 1}}), linksOf(composite->findMember(CString("B"))->inputLinks));
    EXPECT_EQ(linkAB, a->consumers[0].link);
    EXPECT_EQ(b, processOf(composite, "B"));

    // B bypassed in the middle of a block: the first half goes through B (doubled here), the
    // second through A alone, which becomes the output delegate.
    b->gain = 2.0;
    setParam("plugin.chain.skip", 1.0, composite->clock + 32 / kRate);
    runBlock(composite, 64);
    EXPECT_EQ(nullptr, composite->findMember(CString("B"))->process);
    EXPECT_EQ(0, composite->findMember(CString("B"))->refs);
    EXPECT_EQ((std::vector<std::string>{"A"}), namesOf(composite->sequence, "plugin.chain."));
    EXPECT_EQ(a, composite->outputDelegates.get(0));
    EXPECT_EQ((std::vector<int32_t>{64, 64, 32, 32}), a->subBlocks);
    std::vector<double> expected(128, 1.0);
    expected.resize(160, 2.0);
    expected.resize(192, 1.0);
    EXPECT_EQ(expected, sink->received[0]);

    // Back again: a fresh B at the composite's clock, the old links in force.
    setParam("plugin.chain.skip", 0.0, composite->clock);
    runBlock(composite, 64);
    CTestProcess* fresh = processOf(composite, "B");
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ((std::vector<int32_t>{64}), fresh->subBlocks);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), namesOf(composite->sequence, "plugin.chain."));
    EXPECT_EQ(256u, sink->received[0].size());
    EXPECT_EQ(1.0, sink->received[0].back());
}

TEST_F(CAudioProcessTest, ACycleIsReportedAndItsMembersNeitherRunNorPileUp)
{
    LogCapture log;
    CAudioProcess* composite = makeComposite("shared::cycle", "plugin.cycle", {});
    runBlock(composite, 32);
    EXPECT_EQ((std::vector<std::string>{"process seq err"}), log.lines);
    EXPECT_EQ((std::vector<std::string>{"C"}), namesOf(composite->sequence, "plugin.cycle."));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), namesOf(composite->unsequenced, "plugin.cycle."));
    CTestProcess* a = processOf(composite, "A");
    CTestProcess* b = processOf(composite, "B");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(std::vector<double>(32, 1.0), sink->received[0]) << "C runs";
    // D and E only feed each other: the walk back to the input ends where it began, and both lose
    // their links.
    EXPECT_EQ(nullptr, composite->findMember(CString("D"))->process);
    EXPECT_TRUE(composite->findMember(CString("E"))->inputLinks.isEmpty());

    // 10 000 sub-blocks: the members on the cycle never run, their links hold nothing after a
    // block, the slots in use stay where they are.
    const int32_t slots = context->usedSlotCount();
    for (int block = 0; block < 10000; ++block) {
        runBlock(composite, 16);
        for (int p = 0; p < a->ports.count(); ++p) {
            for (int l = 0; l < a->ports.at(p)->linkCount(); ++l)
                ASSERT_TRUE(a->ports.at(p)->link(l)->readFifo->isEmpty());
        }
    }
    EXPECT_EQ(slots, context->usedSlotCount());
    EXPECT_EQ(0, a->rebuilds + b->rebuilds);
    EXPECT_EQ(1u, log.lines.size()) << "one line per graph update";

    // Flushing leaves them out; disconnecting does not.
    composite->flush();
    EXPECT_EQ(1, processOf(composite, "C")->flushes);
    EXPECT_EQ(0, a->flushes + b->flushes);
    composite->disconnectOutputs();
    EXPECT_EQ(0, a->consumerCount);
    EXPECT_EQ(0, b->consumerCount);
}

TEST_F(CAudioProcessTest, HostBlocksRunInSubBlocksOfAtMost512Frames)
{
    CAudioProcess* composite = makeComposite("shared::order", "plugin.order", {});
    for (int32_t frames : {1200, 512, 100}) {
        for (int32_t done = 0; done < frames; done += 512)
            runBlock(composite, std::min(512, frames - done));
    }
    EXPECT_EQ((std::vector<int32_t>{512, 512, 176, 512, 100}), sink->subBlocks);
    EXPECT_EQ((std::vector<int32_t>{512, 512, 176, 512, 100}), processOf(composite, "A")->subBlocks);
    EXPECT_DOUBLE_EQ(1812.0 / kRate, composite->clock);
}

TEST_F(CAudioProcessTest, SourcesRunFirst)
{
    CAudioProcess* composite = makeComposite("shared::order", "plugin.order", {});
    runBlock(composite, 32);
    EXPECT_EQ((std::vector<std::string>{"C", "B", "A"}), namesOf(composite->sequence, "plugin.order."));
    EXPECT_EQ(std::vector<double>(32, 1.0), sink->received[0]);
}

TEST_F(CAudioProcessTest, AMemberWhoseProcessCannotBeMadeIsNeitherLinkedNorRun)
{
    LogCapture log;
    CAudioProcess* composite = makeComposite("shared::failing", "plugin.failing", {});
    runBlock(composite, 32);
    CAudioProcessMember* f = composite->findMember(CString("F"));
    EXPECT_EQ(nullptr, f->process);
    EXPECT_TRUE(f->failed);
    EXPECT_EQ(2, f->refs);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ("Init of a test process failed.", log.lines[0]);
    CTestProcess* a = processOf(composite, "A");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(1, a->consumerCount) << "the sink only";
    CTestProcess* g = processOf(composite, "G");
    ASSERT_NE(nullptr, g);
    EXPECT_TRUE(g->subBlocks.empty());
    EXPECT_EQ(std::vector<double>(32, 1.0), sink->received[0]);
    runBlock(composite, 32);
    EXPECT_EQ(64u, sink->received[0].size());
}

TEST_F(CAudioProcessTest, NodesPassOnTheirSources)
{
    CAudioProcess* composite = makeComposite("shared::nodes", "plugin.nodes", {}, true);
    runBlock(composite, 32);
    // N1 stands between A and B; N2 takes N1's source and the input's port 1, passed on from port 0.
    EXPECT_EQ((Links{{"A", 0, 0, 1}}), linksOf(composite->findMember(CString("B"))->inputLinks));
    EXPECT_EQ((Links{{"A", 0, 0, 1}, {"*", 0, 0, 1}}), linksOf(composite->findMember(CString("X"))->inputLinks));
    EXPECT_EQ((Links{{"A", 0, 0, 1}, {"*", 1, 0, 1}}), linksOf(composite->findMember(CString("N2"))->inputLinks));
    EXPECT_EQ((Links{{"B", 0, 0, 1}, {"A", 0, 0, 1}}), linksOf(composite->outputLinks));
    // Y is fed on port 2 only: it loses its links. Nodes and the prototype have no process.
    EXPECT_TRUE(composite->findMember(CString("Y"))->inputLinks.isEmpty());
    EXPECT_EQ(nullptr, composite->findMember(CString("P")));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "X"}), namesOf(composite->sequence, "plugin.nodes."));
    EXPECT_EQ(nullptr, composite->findMember(CString("N1"))->process);
    EXPECT_EQ(nullptr, composite->findMember(CString("Y"))->process);
    // Two output delegates: the sink sums A and B.
    EXPECT_EQ(std::vector<double>(32, 2.0), sink->received[0]);
}

TEST_F(CAudioProcessTest, TheProductChainFollowsItsBypassStates)
{
    const char* const paramNames[] = {"plugin.p.forcemono",
                                      "plugin.p.monomix",
                                      "plugin.p.shift-enable",
                                      "plugin.p.delay-enable",
                                      "plugin.p.modMeterRLDiff-enable",
                                      "plugin.p.modMeterOut-enable",
                                      "plugin.p.modCorr.mod-enable"};
    std::vector<std::pair<const char*, double>> defaults;
    for (const char* paramName : paramNames)
        defaults.emplace_back(paramName, 0.0);
    CAudioProcess* composite = makeComposite("shared::modLYR305", "plugin.p", defaults, true);

    const struct {
        const char* name;
        std::vector<double> values; // in the order of paramNames
        std::vector<std::string> sequence;
    } cases[] = {
        {"everything off",
         {0, 0, 0, 0, 1, 1, 1},
         {"modForceMono", "modPhaseInv", "modDualMono", "modMSMod", "modOutGain", "modMeterRLDiff", "modMeterOut",
          "modCorrRemap", "modCorrDenorm", "modCorr"}},
        {"phase shift, delay and mono mix",
         {0, 1, 1, 1, 1, 1, 1},
         {"modForceMono", "modHilb", "modHilbertMix", "modDelay", "modDualMono", "modMSMod", "modMono", "modOutGain",
          "modMeterRLDiff", "modMeterOut", "modCorrRemap", "modCorrDenorm", "modCorr"}},
        {"force mono, meters and correlation off",
         {1, 1, 0, 1, 0, 0, 0},
         {"modForceMono", "modPhaseInv", "modDelay", "modDualMono", "modOutGain"}},
        {"the level meters only",
         {0, 0, 0, 0, 1, 0, 0},
         {"modForceMono", "modPhaseInv", "modDualMono", "modMSMod", "modOutGain", "modMeterRLDiff"}},
    };
    int32_t received = 0;
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.values.size(); ++i)
            setParam(paramNames[i], c.values[i], composite->clock);
        runBlock(composite, 64, 0.25);
        received += 64;
        EXPECT_EQ(c.sequence, namesOf(composite->sequence, "plugin.p.")) << c.name;
        ASSERT_EQ(1, composite->outputDelegates.count()) << c.name;
        EXPECT_EQ("plugin.p.modOutGain", text8(composite->outputDelegates.getAs<CAudioProcessBase>(0)->name));
        ASSERT_EQ(2u, sink->received.size());
        EXPECT_EQ(static_cast<size_t>(received), sink->received[1].size()) << c.name;
        EXPECT_EQ(1.25, sink->received[1].back()) << c.name;
    }

    // The links of the second setting: the Hilbert branch on port 1, the correlation feed from the
    // node's source and from the input's port 1.
    for (size_t i = 0; i < cases[1].values.size(); ++i)
        setParam(paramNames[i], cases[1].values[i], composite->clock);
    runBlock(composite, 64);
    EXPECT_EQ((Links{{"modForceMono", 0, 0, 1}, {"modHilb", 0, 1, 1}}),
              linksOf(composite->findMember(CString("modHilbertMix"))->inputLinks));
    EXPECT_EQ((Links{{"modMSMod", 0, 0, 1}, {"*", 1, 1, 1}}),
              linksOf(composite->findMember(CString("modCorrRemap"))->inputLinks));
    EXPECT_EQ((Links{{"modMSMod", 0, 0, 1}}), linksOf(composite->findMember(CString("modMono"))->inputLinks));
    CTestProcess* corr = processOf(composite, "modCorr");
    ASSERT_NE(nullptr, corr);
    EXPECT_FALSE(corr->subBlocks.empty()) << "the correlation branch runs";

    // Processing without a change allocates nothing.
    for (void* entry : composite->sequence)
        static_cast<CTestProcess*>(entry)->recording = false;
    sink->recording = false;
    for (int warm = 0; warm < 4; ++warm)
        runBlock(composite, 64);
    const int32_t slots = context->usedSlotCount();
    {
        CAllocationCounter counter;
        for (int block = 0; block < 50; ++block)
            runBlock(composite, 64);
        EXPECT_EQ(0, counter.count()) << counter.bytes() << " bytes";
    }
    EXPECT_EQ(slots, context->usedSlotCount());
}

TEST_F(CAudioProcessTest, CreateProcessEntersRemapsAndDefinesParameters)
{
    makeConverters();
    CTestProcessDef* definition = makeDefinition("remapping", {{"use-time-shift", "true"}}, [&](CTestProcessDef* d) {
        make<CAudioParamDef>(d, "audio:param", "gain",
                             {{"element-size", "1"},
                              {"converter", "cvt-real"},
                              {"min-values", "-10"},
                              {"max-values", "10"},
                              {"def-values", "0.5"},
                              {"is-global", "true"}});
        make<CAudioParamAllocDef>(d, "audio:param-alloc", "a", {{"param-name", "gain"}, {"index", "0"}});
        make<CAudioParamRemapDef>(d, "audio:param-remap", "r", {{"orig", "x"}, {"new", "^y"}});
    });
    CAudioProcessBase* slot = nullptr;
    ASSERT_EQ(nullptr, definition->createProcess(slot, CString("plugin.ts"), &services, 0.0, 1, 2, false, true, false));
    processes.emplace_back(slot);
    auto* process = dynamic_cast<CTestProcess*>(slot);
    ASSERT_NE(nullptr, process);
    EXPECT_EQ(1, process->groupIndex);
    EXPECT_EQ(2, process->elementIndex);
    EXPECT_TRUE(collector->isRemapped(CString("plugin.ts.x")));
    EXPECT_EQ("plugin.y", text8(collector->remaps.find(CString("plugin.ts.x"))->value.target));
    EXPECT_TRUE(collector->getParam(CString("plugin.ts.gain"))->info.isDefined);

    // With "use-time-shift" and a latency of 0.1 s, the definition's value is there from the start,
    // not only once the latency has passed.
    auto* source = makeStereoSource("src", kRate, 4800);
    source->connectTo(process, 0, 0);
    source->emitRamp(16, 0);
    process->process();
    ASSERT_FALSE(process->valuesSeen.empty());
    EXPECT_EQ(0.5, process->valuesSeen[0]);
    EXPECT_EQ(0.1, process->latencySeconds);
}

} // namespace
} // namespace qor::test
