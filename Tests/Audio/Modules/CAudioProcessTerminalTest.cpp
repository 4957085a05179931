// The terminal-process template, shown through the gain module: cross-fade lengths and where fades
// end, which instances a change reaches and how, deferred renewals, full rebuilds and flushes
// during a fade, instances following the channels of port 0, whole-process instances, keys the
// definition does not allocate, and steady processing without allocation.
#include "ModuleTestSupport.h"

#include "AllocationCounter.h"
#include "Audio/Modules/CModDelayModule.h"
#include "Audio/Modules/CModGainModule.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Feeds 512-frame blocks of constant 1.0 from a test source through one process into a sink, so an
// output sample equals the factor applied to that frame. Tests queue parameter changes at absolute
// times, written as frame / rate, then run the blocks in which those times fall. The outcome is
// read both from the samples and from the process state: instances, fading instances, spare
// modules and sub-block lengths. Module pointers taken before and after a change tell an update in
// place from a renewal, which swaps the module.
constexpr int32_t kBlock = 512;

class CAudioProcessTerminalTest : public ModuleTest {
protected:
    // "plugin.<name>": gain (key 0), mute (key 1), phaseinvert (key 2).
    CModGainDef* makeGainDef(const char* defName, const Attrs& attrs, bool gainScopedToGroup0 = false)
    {
        // The defaults (gain 1, mute 0, phaseinvert 0) pass the input unchanged, so a deviation
        // from 1.0 in the output comes from a queued change.
        return makeModuleDef<CModGainDef>(
            defName, attrs, {{"gain", "0", "1", gainScopedToGroup0}, {"mute", "1", "0"}, {"phaseinvert", "2", "0"}});
    }

    // Host blocks of a constant 1.0 on every channel through the chain.
    void run(CAudioProcessBase* process, int blocks, int32_t frames = kBlock)
    {
        for (int b = 0; b < blocks; ++b) {
            source->emitConstant(frames, 1.0);
            pass(process);
        }
    }
};

TEST_F(CAudioProcessTerminalTest, CrossfadeLengthFollowsTheAttributeAndTheSampleRate)
{
    // Lengths round to the nearest frame: 0.015 * 44100 = 661.5 gives 662. An absent, zero or
    // negative attribute gives a short fade instead of none; the expected 4, 5 and 10 frames match
    // 0.1 ms at the three rates (4.41, 4.8 and 9.6 rounded).
    const struct {
        const char* xfade; // null: absent
        double rate;
        int32_t frames;
    } cases[] = {{"0.015", 44100.0, 662}, {"0.015", 48000.0, 720}, {nullptr, 44100.0, 4},
                 {nullptr, 48000.0, 5},   {"0", 48000.0, 5},       {"-1", 96000.0, 10}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        Attrs attrs;
        if (c.xfade != nullptr)
            attrs.emplace_back("xfade-length", c.xfade);
        const std::string name = "g" + std::to_string(n++);
        auto* process = wire<CModGain>(makeGainDef(name.c_str(), attrs), c.rate, {0});
        run(process, 1);
        EXPECT_EQ(c.frames, process->xfadeFrames);
    }
}

TEST_F(CAudioProcessTerminalTest, AFadeMixesTheSubBlocksItSpansAndEndsOnItsFrame)
{
    // A change at frame 100 of 512-frame host blocks: the fade starts with 412 frames left in its
    // sub-block and ends (frames - 412) frames into the next one, where the clock cuts a sub-block.
    const struct {
        double rate;
        int32_t frames;
        std::vector<int32_t> subBlocks;
    } cases[] = {{48000.0, 720, {100, 412, 308, 204, 512}}, {44100.0, 662, {100, 412, 250, 262, 512}}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string name = "g" + std::to_string(n++);
        auto* process = wire<CModGain>(
            makeGainDef(name.c_str(), {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}}), c.rate, {0});
        change(("plugin." + name + ".gain").c_str(), 0, 0.5, 100 / c.rate);
        run(process, 1);
        // At 48 kHz 412 of the 720 fade frames have run by the end of this block, so the old
        // module is still needed for the mix.
        EXPECT_EQ(1, process->fadingInstances.count());
        EXPECT_EQ(2, process->terminals.count()) << "both modules run while the fade lasts";
        // The fade ends inside the second block, and the sub-block that follows retires the old
        // module. The third block then runs uncut, which shows that the clock has no further stop
        // left over from the fade.
        run(process, 2);
        EXPECT_EQ(c.frames, process->xfadeFrames);
        EXPECT_EQ(c.subBlocks, sink->subBlocks);
        EXPECT_EQ(0, process->fadingInstances.count());
        EXPECT_EQ(1, process->terminals.count()) << "retired at the sub-block after the fade";
        EXPECT_EQ(1, process->spareModules.count());

        const std::vector<double>& out = sink->received[0];
        ASSERT_EQ(3u * kBlock, out.size());
        for (int32_t i = 0; i < 3 * kBlock; ++i) {
            // k counts frames since the change. The old gain 1.0 is weighted by 0.5 + w and the
            // new gain 0.5 by 0.5 - w, so the weights sum to 1; where w is 0 the output is 0.75.
            const int32_t k = i - 100;
            double expected = 1.0;
            if (k >= c.frames)
                expected = 0.5;
            else if (k >= 0)
                expected = (0.5 + fadeWeight(k, c.frames)) * 1.0 + (0.5 - fadeWeight(k, c.frames)) * 0.5;
            ASSERT_NEAR(expected, out[static_cast<size_t>(i)], 1e-12) << "frame " << i;
        }
        // Compared exactly, unlike the loop above: at 48 kHz this is frame 820, the first one past
        // the fade, and even a tiny remainder of the old module would show here.
        EXPECT_EQ(0.5, out[100 + static_cast<size_t>(c.frames)]) << "exactly the new gain from the fade's end";
    }
}

TEST_F(CAudioProcessTerminalTest, AChangeReachesTheInstancesOfItsGroup)
{
    // Four channels of groups 0 to 3; a change of group 3 at frame 600.
    const struct {
        // The renewed column expects a new module pointer, the factors column the gain the module
        // holds afterwards. The two differ in the in-place case, where channel 3 takes 0.5 but
        // keeps its module. With is-group0 a change of group 3 reaches no instance, since none of
        // them reads that row.
        const char* what;
        Attrs attrs;
        bool scoped; // the gain copy is scoped to group 0 (a change of group 0 then)
        std::vector<bool> renewed;
        std::vector<double> factors;
    } cases[] = {
        {"smooth", {{"is-smooth-update", "true"}}, false, {false, false, false, true}, {1, 1, 1, 0.5}},
        {"in place", {}, false, {false, false, false, false}, {1, 1, 1, 0.5}},
        {"single-group copy", {{"is-smooth-update", "true"}}, true, {true, true, true, true}, {0.5, 0.5, 0.5, 0.5}},
        {"is-group0 definition", {{"is-group0", "true"}}, false, {false, false, false, false}, {1, 1, 1, 1}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "g" + std::to_string(n++);
        auto* process = wire<CModGain>(makeGainDef(name.c_str(), c.attrs, c.scoped), 48000.0, {0, 1, 2, 3});
        run(process, 1);
        ASSERT_EQ(4, process->instances.count());
        // The pointers must be taken after a first block has created the instances and before the
        // change is queued. A renewed instance cannot show its old pointer again here, because
        // both modules are in use during the fade.
        std::vector<CAudioModule*> before;
        for (int i = 0; i < 4; ++i)
            before.push_back(moduleOf(process, i));
        // Frame 600 is frame 88 of the second block, so the block run next applies the change.
        change(("plugin." + name + ".gain").c_str(), c.scoped ? 0 : 3, 0.5, 600 / 48000.0);
        run(process, 1);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            auto* module = static_cast<CModGainModule*>(moduleOf(process, i));
            EXPECT_EQ(c.renewed[static_cast<size_t>(i)], module != before[static_cast<size_t>(i)]);
            EXPECT_EQ(c.factors[static_cast<size_t>(i)], module->factor);
        }
    }
}

TEST_F(CAudioProcessTerminalTest, OnlySmoothParametersFadeWithoutSmoothUpdate)
{
    auto* process =
        wire<CModGain>(makeGainDef("g", {{"smooth-update-params", "mute"}, {"xfade-length", "0.015"}}), 48000.0, {0});
    run(process, 1);
    CAudioModule* first = moduleOf(process, 0);
    // Gain is not listed in smooth-update-params, so the new value applies as a step: frame 600
    // already carries exactly 0.5.
    change("plugin.g.gain", 0, 0.5, 600 / 48000.0);
    run(process, 1);
    EXPECT_EQ(first, moduleOf(process, 0)) << "updated in place";
    EXPECT_EQ(0, process->fadingInstances.count());
    EXPECT_EQ(0.5, sink->received[0][600]);
    // Frame 1100 is frame 76 of the third block. Just 436 of the 720 fade frames fit before that
    // block ends, so the instance still counts as fading below.
    change("plugin.g.mute", 0, 1.0, 1100 / 48000.0);
    run(process, 1);
    EXPECT_NE(first, moduleOf(process, 0)) << "renewed";
    EXPECT_EQ(1, process->fadingInstances.count());
}

TEST_F(CAudioProcessTerminalTest, ASecondSmoothChangeStartsWhenTheFirstFadeEnds)
{
    // Changes 1 ms apart with a 15 ms fade at 48 kHz: 1.0 -> 0.5 from frame 600, then 0.5 -> 0.25
    // from frame 1320, from the values current then.
    auto* process =
        wire<CModGain>(makeGainDef("g", {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}}), 48000.0, {0});
    change("plugin.g.gain", 0, 0.5, 600 / 48000.0);
    // This arrives 48 frames into the first fade and has to wait, because an instance mixes two
    // modules at most. The fades therefore run over frames 600 to 1319 and 1320 to 2039.
    change("plugin.g.gain", 0, 0.25, 648 / 48000.0);
    // Five blocks reach frame 2560, well past the second fade's end at 2040, so its old module has
    // been retired before the counts are checked.
    run(process, 5);
    const std::vector<double>& out = sink->received[0];
    for (int32_t i = 0; i < 5 * kBlock; ++i) {
        double expected = 1.0;
        if (i >= 2040)
            expected = 0.25;
        else if (i >= 1320)
            expected = (0.5 + fadeWeight(i - 1320, 720)) * 0.5 + (0.5 - fadeWeight(i - 1320, 720)) * 0.25;
        else if (i >= 600)
            expected = (0.5 + fadeWeight(i - 600, 720)) * 1.0 + (0.5 - fadeWeight(i - 600, 720)) * 0.5;
        ASSERT_NEAR(expected, out[static_cast<size_t>(i)], 1e-12) << "frame " << i;
    }
    EXPECT_EQ(0, process->fadingInstances.count());
    EXPECT_EQ(1, process->spareModules.count()) << "the second renewal took the first fade's old module";
}

TEST_F(CAudioProcessTerminalTest, AFullRebuildOrAFlushEndsAFadeAtOnce)
{
    const struct {
        const char* what;
        bool flush;
    } cases[] = {{"full rebuild", false}, {"flush", true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "g" + std::to_string(n++);
        const std::string gain = "plugin." + name + ".gain";
        auto* process = wire<CModGain>(
            makeGainDef(name.c_str(), {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}}), 48000.0, {0});
        // A fade from frame 600 and a second change waiting for its end.
        change(gain.c_str(), 0, 0.5, 600 / 48000.0);
        change(gain.c_str(), 0, 0.25, 700 / 48000.0);
        // Two blocks stop at frame 1024, before the first fade would end at 1320. The instance is
        // thus caught mid-fade with the second renewal pending, which the two assertions confirm
        // before the interruption.
        run(process, 2);
        ASSERT_EQ(1, process->fadingInstances.count());
        ASSERT_TRUE(process->instanceAt(0)->isRenewPending);
        if (c.flush) {
            process->flush();
            sink->flush();
        } else {
            // Each triple is channel key, group and latency. Key and group stay as they were, so
            // the latency alone triggers the relink.
            source->setOutputs(48000.0, {{0, 0, 10}}); // a new latency relinks the process
        }
        run(process, 1);
        EXPECT_EQ(0, process->fadingInstances.count());
        EXPECT_EQ(1, process->terminals.count());
        EXPECT_EQ(0.25, static_cast<CModGainModule*>(moduleOf(process, 0))->factor) << "the waiting change is not lost";
        const std::vector<double>& out = sink->received[0];
        // Left alone, the first fade would run on to frame 1320 and the second would start there,
        // so no frame of this block would be at 0.25. Checking the whole last block from its first
        // sample therefore proves that both were cut short.
        for (size_t i = out.size() - kBlock; i < out.size(); ++i)
            ASSERT_EQ(0.25, out[i]) << "no mix of the two modules afterwards, frame " << i;
    }
}

TEST_F(CAudioProcessTerminalTest, InstancesFollowTheChannelsOfPortZero)
{
    auto* process = wire<CModGain>(makeGainDef("g", {}), 48000.0, {0, 1});
    run(process, 1);
    ASSERT_EQ(2, process->instances.count());
    CAudioModule* second = moduleOf(process, 1);
    EXPECT_EQ(1, second->slot);

    source->setOutputs(48000.0, {{0, 0, 0}});
    run(process, 1);
    ASSERT_EQ(1, process->instances.count());
    ASSERT_EQ(1, process->spareModules.count());
    EXPECT_EQ(second, process->spareModules.get(0)) << "the retired module waits among the spares";

    // The channel comes back with another group: the spare serves it, configured anew.
    source->setOutputs(48000.0, {{0, 0, 0}, {1, 5, 0}});
    run(process, 1);
    ASSERT_EQ(2, process->instances.count());
    EXPECT_EQ(second, moduleOf(process, 1));
    // The spare last served group 1, so its own group and that of its entry must both be rewritten
    // on reuse, or it would go on reading the old group's parameters.
    EXPECT_EQ(5, second->group);
    EXPECT_EQ(5, second->entries[0].group);
    EXPECT_EQ(0, process->spareModules.count());
    ASSERT_EQ(2, process->outputChannelCount);
    EXPECT_EQ(5, process->outputChannels[1].ordinal);
}

TEST_F(CAudioProcessTerminalTest, AWholeProcessKeepsOneInstanceForEveryChannel)
{
    auto* process = wire<CModGain>(
        makeModuleDef<CModGainDef>("g", {{"is-terminal-whole", "true"}}, {{"gain", "0", "0.5"}}), 48000.0, {0, 1, 2});
    run(process, 1);
    ASSERT_EQ(1, process->instances.count());
    CAudioModule* module = moduleOf(process, 0);
    // A slot of -1 marks a module that is not tied to a single channel; the per-channel module in
    // the previous test had slot 1.
    EXPECT_EQ(-1, module->slot);
    EXPECT_EQ(3, module->entryCount);
    ASSERT_EQ(3u, sink->received.size());
    for (const std::vector<double>& channel : sink->received)
        EXPECT_EQ(0.5, channel.back()) << "every entry is scaled";

    // The channel set changes at the same count: the entries follow.
    source->setOutputs(48000.0, {{0, 0, 0}, {2, 2, 0}, {3, 3, 0}});
    // The count stays at three while the keys change from 0, 1, 2 to 0, 2, 3, so comparing counts
    // alone would leave stale entries in the module.
    run(process, 1);
    EXPECT_EQ(module, moduleOf(process, 0));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}),
              (std::vector<int32_t>{module->entries[0].key, module->entries[1].key, module->entries[2].key}));
    source->setOutputs(48000.0, {{0, 0, 0}, {1, 1, 0}});
    run(process, 1);
    EXPECT_EQ(2, module->entryCount);
}

TEST_F(CAudioProcessTerminalTest, AWholeModuleServingOnePortPublishesOneChannel)
{
    // The delay module writes only its first entry: a whole-process definition publishes that one
    // and no stale handle for the other channels.
    auto* process =
        wire<CModDelay>(makeModuleDef<CModDelayDef>("d", {{"is-terminal-whole", "true"}}, {}), 48000.0, {0, 1});
    run(process, 3);
    ASSERT_EQ(1, process->instances.count());
    EXPECT_EQ(2, moduleOf(process, 0)->portCount);
    EXPECT_EQ(1, moduleOf(process, 0)->entryCount);
    EXPECT_EQ(1, process->outputChannelCount);
    ASSERT_EQ(1u, sink->received.size());
    // With no latency and no delay the line passes its input straight through, so all 1536 frames
    // are 1.0.
    EXPECT_EQ(std::vector<double>(3 * kBlock, 1.0), sink->received[0]);
}

TEST_F(CAudioProcessTerminalTest, AKeyWithoutAllocationIsLoggedAndReadsTheDefault)
{
    // The capture has to exist before the process is wired and run, so that the messages logged
    // while binding are caught.
    LogCapture logCapture;
    // Only "gain" is allocated: keys 1 and 2 are reported at every binding and read as 0.
    auto* process = wire<CModGain>(makeModuleDef<CModGainDef>("g", {}, {{"gain", "0", "-0.5"}}), 48000.0, {0, 1});
    run(process, 1);
    // Two channels make two instances, and each binds its own keys: 2 instances times 2
    // unallocated keys gives four lines, grouped by instance.
    EXPECT_EQ((std::vector<std::string>{"regModuleParam error 1 plugin.g", "regModuleParam error 2 plugin.g",
                                        "regModuleParam error 1 plugin.g", "regModuleParam error 2 plugin.g"}),
              logCapture.lines);
    auto* module = static_cast<CModGainModule*>(moduleOf(process, 0));
    // A null value pointer is how an unbound key shows. Mute and phase inversion then count as
    // off, and the factor is the plain gain default, sign included.
    EXPECT_EQ(nullptr, module->mute.value);
    EXPECT_EQ(nullptr, module->phaseInvert.value);
    EXPECT_EQ(-0.5, module->factor);
    EXPECT_EQ(-0.5, sink->received[1].back());
}

TEST_F(CAudioProcessTerminalTest, SteadyProcessingWithFadesAllocatesNothing)
{
    auto* process =
        wire<CModGain>(makeGainDef("g", {{"is-smooth-update", "true"}, {"xfade-length", "0.015"}}), 48000.0, {0, 1});
    // Recording would grow the sink's sample vectors and so add allocations of its own to the
    // count.
    sink->recording = false;
    double time = 0.0;
    auto fadeBlocks = [&](double gain) {
        // A change in this block, a fade over the next two.
        change("plugin.g.gain", 0, gain, time + 200 / 48000.0);
        // The two groups change 100 frames apart, so their fades overlap, over frames 200 to 919
        // and 300 to 1019 of the round. Both instances need a second module at the same time, and
        // both fades are over before the round's 1536 frames end.
        change("plugin.g.gain", 1, gain, time + 300 / 48000.0);
        time += 3 * kBlock / 48000.0;
    };
    // The warm-up rounds create the extra modules that later serve as spares. The gain alternates
    // between 0.5 and 1.0 so that every round really changes it; the last one leaves 1.0, and the
    // measured rounds start with 0.5.
    for (int warm = 0; warm < 4; ++warm) {
        fadeBlocks(warm % 2 == 0 ? 0.5 : 1.0);
        run(process, 3);
    }
    const int32_t slotsBefore = context->usedSlotCount();
    for (int round = 0; round < 4; ++round) {
        fadeBlocks(round % 2 == 0 ? 0.5 : 1.0);
        // Created after the changes are queued, so that just the processing is measured and not
        // the queuing.
        CAllocationCounter counter;
        run(process, 3);
        EXPECT_EQ(0, counter.count()) << counter.bytes() << " bytes";
    }
    // An unchanged slot count shows that repeated renewals do not pile up slots in the context.
    EXPECT_EQ(slotsBefore, context->usedSlotCount());
    // Overlapping fades needed four modules: two are in use again and the other two wait here.
    EXPECT_EQ(2, process->spareModules.count()) << "renewals take retired modules";
}

} // namespace
} // namespace qor::test
