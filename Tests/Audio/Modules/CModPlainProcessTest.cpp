// The plain processes that lay out channels: dual mono (swap, one channel made two, never two ids
// alike), force mono (the groups, the state that only a flip rebuilds, the empty port), mono (the
// sums four at a time, one buffer for every output), the node's fan-out and the output process
// with a stand-in for the instance's pull.
#include "LayoutSink.h"
#include "ModuleTestSupport.h"

#include "Audio/CAudioEnv.h"
#include "Audio/KernelCallLog.h"
#include "Audio/Modules/CModDualMono.h"
#include "Audio/Modules/CModForceMono.h"
#include "Audio/Modules/CModMono.h"
#include "Audio/Modules/CModNode.h"
#include "Audio/Modules/CModOutput.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qor::test {
namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 64;

// The constant that input position k carries.
double valueOf(int32_t k)
{
    // Gives 10, 20, 30 and so on, different for each position, so a received value names the input
    // it came from.
    return 10.0 * (k + 1);
}

// Holds the wiring of the latest wireLayout() call; calling it again replaces input and sinks, and
// run() then drives only the new ones.
class CModPlainProcessTest : public ModuleTest {
protected:
    // A source with the given channels -> the definition's process -> consumers layout sinks.
    template <class Process>
    Process* wireLayout(CAudioProcessDefBase* definition, const std::vector<CAudioOutputChannel>& channels,
                        int consumers = 1)
    {
        // Channels are set before connecting, so the process meets its input layout complete.
        input = makeProcess<CTestSource>("src");
        input->setOutputs(kRate, channels);
        auto* process = makeModuleProcess<Process>(definition);
        input->connectTo(process, 0, 0);
        // Drops the sinks of an earlier case, which run() would otherwise go on processing.
        sinks.clear();
        // Zero consumers leaves the process without any connection on its output.
        for (int i = 0; i < consumers; ++i) {
            sinks.push_back(makeProcess<CLayoutSink>(("sink" + std::to_string(i)).c_str()));
            process->connectTo(sinks.back(), 0, 0);
        }
        return process;
    }
    // Channels 0 .. count - 1, channel k in group k.
    static std::vector<CAudioOutputChannel> channels(int32_t count)
    {
        std::vector<CAudioOutputChannel> out;
        // Key, group and latency, in that order.
        for (int32_t k = 0; k < count; ++k)
            out.push_back({k, k, 0});
        return out;
    }
    // One block: input position k carries valueOf(k).
    void run(CAudioProcessBase* process)
    {
        std::vector<std::vector<double>> values;
        for (int32_t k = 0; k < input->outputChannelCount; ++k)
            values.push_back({valueOf(k)});
        // A source without channels still hands over one column with a zero in it, so emit() does
        // not get an empty list.
        input->emit(kBlock, values.empty() ? std::vector<std::vector<double>>{{0.0}} : values);
        // The process goes first: the sinks take in what it has just passed on.
        process->process();
        for (CLayoutSink* sink : sinks)
            sink->process();
    }
    template <class Def>
    Def* switchDef(const char* name, const char* param, const char* value)
    {
        // The switch sits at key 0 and value is its default, so it holds from the first block
        // without a change being sent.
        return makeModuleDef<Def>(name, {}, {{param, "0", value}});
    }

    CTestSource* input = nullptr;
    std::vector<CLayoutSink*> sinks;
};

TEST_F(CModPlainProcessTest, DualMonoSwapsAndDuplicates)
{
    // Only keys 0 and 1 trade places; a third channel stays where it is. With a single input both
    // outputs carry it, so the swap makes no audible difference.
    const struct {
        const char* lrswap;
        std::vector<CAudioOutputChannel> inputs;
        std::vector<int32_t> keys;
        std::vector<double> values;
    } cases[] = {
        {"0", channels(2), {0, 1}, {10, 20}},
        {"1", channels(2), {0, 1}, {20, 10}},
        {"1", channels(3), {0, 1, 2}, {20, 10, 30}},
        {"1", {{0, 0, 0}}, {0, 1}, {10, 10}},
        // A single channel 1 gets its twin on id 0, never a second id 1.
        {"0", {{1, 1, 0}}, {0, 1}, {10, 10}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        auto* process = wireLayout<CModDualMono>(
            switchDef<CModDualMonoDef>(("dm" + std::to_string(n++)).c_str(), "lrswap", c.lrswap), c.inputs);
        run(process);
        EXPECT_EQ(c.keys, sinks[0]->keys());
        EXPECT_EQ(c.values, sinks[0]->firsts());
        // All outputs land in group 0, although channels() puts input k in group k.
        for (int32_t group : sinks[0]->groups())
            EXPECT_EQ(0, group);
        if (c.inputs.size() == 1) {
            const std::vector<ReceivedChannel> got = sinks[0]->last();
            EXPECT_EQ(got[0].handle, got[1].handle) << "the twin is the same buffer";
        }
    }
}

TEST_F(CModPlainProcessTest, DualMonoSwapActsFromTheSubBlockOfItsChange)
{
    // The first run is one uncut block, so subBlocks[0] belongs to it. The change falls 16 frames
    // into the second block and splits it in 16 and 48 frames: subBlocks[1] still has 10 first,
    // subBlocks[2] has 20.
    auto* process = wireLayout<CModDualMono>(switchDef<CModDualMonoDef>("dm", "lrswap", "0"), channels(2));
    run(process);
    change("plugin.dm.lrswap", CAudioParamChange::kAllGroups, 1.0, kBlock / kRate + 16 / kRate);
    run(process);
    ASSERT_EQ(3u, sinks[0]->subBlocks.size()) << "the change cuts the block";
    EXPECT_EQ(10.0, sinks[0]->subBlocks[1][0].first);
    EXPECT_EQ(20.0, sinks[0]->subBlocks[2][0].first);
}

TEST_F(CModPlainProcessTest, ForceMonoLayoutAndGroups)
{
    // Switched on, one output remains; switched off there are two, even with four inputs. 0.5
    // rounds up to on, 0.49 down to off.
    const struct {
        const char* enable;
        int32_t inputs;
        std::vector<int32_t> keys;
        std::vector<int32_t> groups;
    } cases[] = {
        {"1", 2, {0}, {0}},          {"0", 2, {0, 1}, {0, 1}}, {"0", 4, {0, 1}, {0, 1}},
        {"0.49", 2, {0, 1}, {0, 1}}, {"0.5", 2, {0}, {0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        std::vector<CAudioOutputChannel> inputs;
        for (int32_t k = 0; k < c.inputs; ++k)
            inputs.push_back({k, 3, 0}); // the input's groups do not carry over
        auto* process = wireLayout<CModForceMono>(
            switchDef<CModForceMonoDef>(("fm" + std::to_string(n++)).c_str(), "enable", c.enable), inputs);
        run(process);
        EXPECT_EQ(c.keys, sinks[0]->keys());
        EXPECT_EQ(c.groups, sinks[0]->groups());
    }
}

TEST_F(CModPlainProcessTest, ForceMonoRebuildsOnlyWhenTheStateFlips)
{
    auto* process = wireLayout<CModForceMono>(switchDef<CModForceMonoDef>("fm", "enable", "0"), channels(2));
    // A second consumer that counts how often its input layout is renewed. It is not among sinks,
    // so each run() must be followed by its own process() call.
    auto* follower = makeProcess<CTestProcess>("follower");
    process->connectTo(follower, 0, 0);
    follower->passThrough = true;
    run(process);
    follower->process();
    // Taken after the first block, so the initial linking is not counted.
    const int relinks = follower->relinks;
    // Due at the start of the second block; the next change is due at the start of the third, so
    // each run() meets exactly one.
    change("plugin.fm.enable", CAudioParamChange::kAllGroups, 0.3, kBlock / kRate);
    run(process);
    follower->process();
    EXPECT_EQ(relinks, follower->relinks) << "0.3 leaves force mono off: the outputs go on";
    change("plugin.fm.enable", CAudioParamChange::kAllGroups, 0.5, 2 * kBlock / kRate);
    run(process);
    follower->process();
    // 0.5 rounds to on and flips the state, which costs one relink and leaves a single output.
    EXPECT_EQ(relinks + 1, follower->relinks);
    EXPECT_EQ(std::vector<int32_t>{0}, sinks[0]->keys());
}

TEST_F(CModPlainProcessTest, MonoSumsFourAtATimeIntoOneSharedBuffer)
{
    // Inputs are summed in fours, and from the second sum on the partial result takes one of the
    // four places. The last kernel applies 1 / n. Nine inputs: add4 takes 0 to 3, add4 the partial
    // sum with 4 to 6, add3mul the partial sum with 7 and 8, scaled by 1 / 9.
    const struct {
        int32_t inputs;
        std::vector<std::string> kernels;
        double constant;
    } cases[] = {
        {1, {"mulc"}, 1.0},
        {2, {"add2mul"}, 0.5},
        {3, {"add3mul"}, 1.0 / 3},
        {4, {"add4", "mulc"}, 0.25},
        {5, {"add4", "add2mul"}, 0.2},
        {7, {"add4", "add4", "mulc"}, 1.0 / 7},
        {9, {"add4", "add4", "add3mul"}, 1.0 / 9},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputs);
        auto* process = wireLayout<CModMono>(makeModuleDef<CModMonoDef>(("mono" + std::to_string(n++)).c_str(), {}, {}),
                                             channels(c.inputs));
        // Opened after the wiring, so it holds the kernels of this one block.
        CKernelCallLog log(*context);
        const int32_t used = context->usedSlotCount();
        run(process);
        EXPECT_EQ(used, context->usedSlotCount()) << "every buffer given back";
        EXPECT_EQ(c.kernels, log.names());
        // Stops here when nothing was logged, since back() on an empty list is undefined.
        ASSERT_FALSE(log.calls.empty());
        EXPECT_EQ(c.constant, log.calls.back().constant);
        // The first handle of a call is the buffer it writes, here the finished mean.
        const int32_t mean = log.calls.back().handles[0];
        if (c.inputs == 7) {
            // The second sum reads the first partial sum.
            EXPECT_EQ(log.calls[0].handles[0], log.calls[1].handles[1]);
            EXPECT_EQ(log.calls[1].handles[0], log.calls[2].handles[1]);
        }
        double sum = 0.0;
        for (int32_t k = 0; k < c.inputs; ++k)
            sum += valueOf(k);
        const std::vector<ReceivedChannel> got = sinks[0]->last();
        ASSERT_EQ(static_cast<size_t>(c.inputs), got.size());
        for (int32_t k = 0; k < c.inputs; ++k) {
            EXPECT_EQ(k, got[k].key);
            EXPECT_EQ(k, got[k].group);
            // Each output refers to the buffer of the mean itself, with no copy per channel, while
            // key and group stay those of the input.
            EXPECT_EQ(mean, got[k].handle);
            EXPECT_DOUBLE_EQ(sum / c.inputs, got[k].first);
        }
    }
}

TEST_F(CModPlainProcessTest, EmptyPortsLayOutNothing)
{
    // No frames reach an empty port, so the layouts are driven by hand as the clock would.
    auto* dual = wireLayout<CModDualMono>(switchDef<CModDualMonoDef>("dm", "lrswap", "1"), {});
    auto* force = wireLayout<CModForceMono>(switchDef<CModForceMonoDef>("fm", "enable", "1"), {});
    auto* mono = wireLayout<CModMono>(makeModuleDef<CModMonoDef>("mono", {}, {}), {});
    auto* node = wireLayout<CModNode>(makeModuleDef<CModNodeDef>("node", {}, {}), {});
    // The clock would mark the switch values as changed; set by hand here, so that rebuild() takes
    // them in.
    dual->lrswapChanged = -1;
    force->enableChanged = -1; // force mono on: its one output would read input 0
    for (CAudioProcessBase* process : std::vector<CAudioProcessBase*>{dual, force, mono, node}) {
        process->relinked = 1;
        process->rebuild();
        EXPECT_EQ(0, process->outputChannelCount);
    }
    // Shows that the switch did take effect: the missing output comes from the empty port and not
    // from force mono being off.
    EXPECT_EQ(1, force->isMono);
    EXPECT_EQ(0, force->outputCount);
    EXPECT_EQ(0, dual->outputCount);
    EXPECT_EQ(0, mono->outputCount);
    EXPECT_EQ(0, node->outputCount);
}

TEST_F(CModPlainProcessTest, MonoWithoutConsumersGivesEveryBufferBack)
{
    // Five inputs need a partial sum as well as the mean, so both kinds of buffer have to be
    // released although nobody takes the result.
    auto* alone = wireLayout<CModMono>(makeModuleDef<CModMonoDef>("alone", {}, {}), channels(5), 0);
    const int32_t used = context->usedSlotCount();
    run(alone);
    EXPECT_EQ(used, context->usedSlotCount());
}

TEST_F(CModPlainProcessTest, NodeFansOutByReference)
{
    // With no consumer the inner loop is skipped, and the case checks just that no kernel runs and
    // no slot stays in use.
    for (int consumers : {0, 1, 3}) {
        SCOPED_TRACE(consumers);
        const std::string name = "node" + std::to_string(consumers);
        // Both channels carry latency 7, which has to arrive unchanged at each consumer.
        auto* node =
            wireLayout<CModNode>(makeModuleDef<CModNodeDef>(name.c_str(), {}, {}), {{0, 0, 7}, {1, 1, 7}}, consumers);
        CKernelCallLog log(*context);
        const int32_t used = context->usedSlotCount();
        run(node);
        EXPECT_TRUE(log.names().empty());
        EXPECT_EQ(used, context->usedSlotCount());
        for (CLayoutSink* sink : sinks) {
            const std::vector<ReceivedChannel> got = sink->last();
            ASSERT_EQ(2u, got.size());
            for (int32_t k = 0; k < 2; ++k) {
                EXPECT_EQ(k, got[k].key);
                EXPECT_EQ(k, got[k].group);
                EXPECT_EQ(7, got[k].latency);
                EXPECT_EQ(valueOf(k), got[k].first);
                EXPECT_EQ(sinks[0]->last()[k].handle, got[k].handle) << "one buffer for every consumer";
            }
        }
    }
}

// The instance's pull of the output process into host buffers of 32-bit samples, one per channel,
// zero-filling what the graph did not deliver.
std::vector<std::vector<float>> pullOutput(CModOutput* output, CQUELMContext& context, int32_t hostChannels,
                                           int32_t frames)
{
    output->outputChannelCount = hostChannels;
    // Filled with -1, a value the graph does not deliver in these tests, so a sample that was
    // neither written nor zeroed shows up.
    std::vector<std::vector<float>> host(static_cast<size_t>(hostChannels), std::vector<float>(frames, -1.0f));
    // Each channel counts its own frames, so channels the graph leaves out end with 0 and are
    // zeroed in full.
    std::vector<int32_t> written(static_cast<size_t>(hostChannels), 0);
    // The order within a pass matters: the sub-block is opened, the context runs the queued
    // kernels, and only then do the input samples hold their results. The clock advances once they
    // are copied, and endSubBlock() tells whether to stop.
    while (output->beginSubBlock()) {
        context.run();
        for (int32_t k = 0; k < output->inputCount(); ++k) {
            const int32_t key = output->inputKey(k);
            // A key is an index into the host buffers, so one outside them is skipped: key 3 with
            // two host channels.
            if (key < 0 || key >= hostChannels)
                continue;
            const double* samples = output->inputSamples(k);
            // Limits the copy to the room left in the host buffer, so a longer sub-block cannot
            // write past its end.
            const int32_t count = std::min(frames - written[key], output->subBlockFrames);
            for (int32_t i = 0; i < count; ++i)
                host[key][written[key] + i] = static_cast<float>(samples[i]);
            written[key] += count;
        }
        output->advanceClock();
        if (output->endSubBlock())
            break;
    }
    for (int32_t c = 0; c < hostChannels; ++c)
        std::fill(host[c].begin() + written[c], host[c].end(), 0.0f);
    return host;
}

TEST_F(CModPlainProcessTest, OutputPublishesTheGraphLatencyAndFeedsThePull)
{
    // Wired without a sink, as the output process is the end of the graph and pullOutput()
    // collects from it.
    auto* output = wireLayout<CModOutput>(makeModuleDef<CModOutputDef>("out", {}, {}), {{0, 0, 2114}, {3, 1, 2114}}, 0);
    // Cleared first, so that the 2114 found later must have been written during this pull.
    env->outputLatency = 0;
    std::vector<std::vector<double>> values{{0.25}, {0.5}};
    input->emit(kBlock, values);
    // Asks for 16 frames more than were emitted, so the tail has to come from the zero fill.
    const std::vector<std::vector<float>> host = pullOutput(output, *context, 2, kBlock + 16);
    EXPECT_EQ(2114, env->outputLatency);
    // 0.25 has an exact 32-bit form, so plain equality holds after the conversion.
    EXPECT_EQ(0.25f, host[0][0]);
    EXPECT_EQ(0.25f, host[0][kBlock - 1]);
    EXPECT_EQ(0.0f, host[0][kBlock]) << "frames the graph did not deliver are zeros";
    EXPECT_EQ(std::vector<float>(kBlock + 16, 0.0f), host[1]) << "channel 3 goes nowhere";

    // Only a full rebuild writes the latency.
    env->outputLatency = 5;
    input->emit(kBlock, values);
    pullOutput(output, *context, 2, kBlock);
    EXPECT_EQ(5, env->outputLatency);
}

} // namespace
} // namespace qor::test
