// Sub-block scheduling: sub-blocks bounded by every link and by due changes and timed entries,
// time shifts as leading frames, latency alignment by delay lines, port mixing, and processing
// that allocates nothing once it runs.
#include "Audio/Processes/CAudioProcessBase.h"

#include "AllocationCounter.h"
#include "ProcessTestSupport.h"

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/KernelCallLog.h"
#include "Audio/Processes/CAudioLinkDelay.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

// Change times are written as frames divided by this rate, and expected latencies use the same
// division, so they can be compared exactly.
constexpr double kRate = 48000.0;

// Rises by one per frame, so a lost, repeated or shifted frame shows up: ramp(10, 3) is 10, 11,
// 12.
std::vector<double> ramp(double start, int frames)
{
    std::vector<double> v;
    for (int i = 0; i < frames; ++i)
        v.push_back(start + i);
    return v;
}

std::vector<double> repeated(double value, int frames)
{
    return std::vector<double>(static_cast<size_t>(frames), value);
}

// The first list is taken by value because it is extended and returned; the caller's list stays as
// it was.
std::vector<double> joined(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CAudioProcessScheduleTest : public ProcessGraphTest {
protected:
    // One output channel, described by key, ordinal and latency. The latency counts frames (480 is
    // 0.01 s at 48 kHz), while startTime is in seconds.
    CTestSource* makeMonoSource(const char* sourceName, int32_t key = 0, int32_t ordinal = 0, int32_t latency = 0,
                                double startTime = 0.0)
    {
        auto* source = makeProcess<CTestSource>(sourceName, nullptr, 0, startTime);
        source->setOutputs(kRate, {{key, ordinal, latency}});
        return source;
    }

    // A definition with the global parameter "gain" (defaults 0.5 for group 0, 0.75 for group 1)
    // allocated as index 0; its process is named "plugin.p" and the parameter is defined.
    CTestProcessDef* makeGainDefinition(const Attrs& attrs)
    {
        makeConverters();
        CTestProcessDef* definition = makeDefinition("gainDef", attrs, [&](CTestProcessDef* d) {
            make<CAudioParamDef>(d, "audio:param", "gain",
                                 {{"element-size", "1"},
                                  {"converter", "cvt-real"},
                                  {"min-values", "-10"},
                                  {"max-values", "10"},
                                  {"def-values", "0.5;0.75"},
                                  {"is-global", "true"}});
            make<CAudioParamAllocDef>(d, "audio:param-alloc", "a", {{"param-name", "gain"}, {"index", "0"}});
        });
        definition->defineParams(CString("plugin.p"), collector, 0.0);
        // Folded into the audio values, as at the start of a block: bindings are seeded from them.
        collector->applyPending(0.0);
        return definition;
    }

    // A change of "plugin.p.gain" group 0 stamped at time, handed to the consumers at once.
    void changeGain(double value, double time)
    {
        CAudioParam* param = collector->getParam(CString("plugin.p.gain"));
        CAudioParamChangeContext changeContext;
        changeContext.immediate = true;
        changeContext.time = time;
        param->setValues(makeChange(0, 0, {value}, param->values.format()), nullptr, changeContext);
    }
};

TEST_F(CAudioProcessScheduleTest, SubBlocksEndWhereTheShortestLinkEnds)
{
    // Different keys put the two sources into separate channels, yet both links belong to one port
    // and limit the same sub-block.
    CTestSource* a = makeMonoSource("a", 0);
    CTestSource* b = makeMonoSource("b", 1);
    auto* process = makeProcess<CTestProcess>("p");
    a->connectTo(process, 0, 0);
    b->connectTo(process, 0, 0);
    a->emitRamp(300, 0);
    b->emitRamp(200, 0);
    // The shorter of 300 and 200 frames wins, which leaves 100 of a and nothing of b. After b's
    // next 200 frames the limit is a's remaining 100.
    process->process();
    EXPECT_EQ((std::vector<int32_t>{200}), process->subBlocks) << "then b has nothing: wait";
    b->emitRamp(200, 200);
    process->process();
    EXPECT_EQ((std::vector<int32_t>{200, 100}), process->subBlocks);
}

TEST_F(CAudioProcessScheduleTest, ADueChangeCutsTheSubBlockAtItsFrame)
{
    // The cut falls on the frame nearest to the change: 1.5 periods give 2 frames, 1.4 give 1 and
    // 4.0 give 4. What is left of the ten frames forms the second sub-block.
    const struct {
        double periods;
        std::vector<int32_t> subBlocks;
    } cases[] = {{1.5, {2, 8}}, {1.4, {1, 9}}, {4.0, {4, 6}}};
    CTestProcessDef* definition = makeGainDefinition({});
    for (const auto& c : cases) {
        CTestSource* source = makeStereoSource("src");
        auto* process = makeProcess<CTestProcess>("plugin.p", definition);
        process->bindParams();
        ASSERT_NE(nullptr, process->param);
        source->connectTo(process, 0, 0);
        // Sent after binding, so it arrives as a queued change with a time. Made earlier and
        // folded in, it would already be part of the values the copy is seeded with.
        changeGain(2.0, c.periods / kRate);
        source->emitRamp(10, 0);
        process->process();
        EXPECT_EQ(c.subBlocks, process->subBlocks) << c.periods;
        // The change is applied at the begin of the sub-block that starts after its time.
        EXPECT_EQ((std::vector<double>{0.5, 2.0}), process->valuesSeen) << c.periods;
        EXPECT_EQ(2.0, process->getParamValue(process->param, -1.0));
        // Back to the default for the next case, folded into the parameter's audio values.
        changeGain(0.5, -1.0);
        collector->applyPending(0.0);
    }
}

TEST_F(CAudioProcessScheduleTest, ATimedEntryFiresOnlyAfterItsTime)
{
    CTestSource* source = makeStereoSource("src");
    auto* process = makeProcess<CTestProcess>("p");
    source->connectTo(process, 0, 0);
    source->emitRamp(10, 0);
    // Each entry reports through a pointer to its flag, so the flags must outlive the entries;
    // those still waiting are cancelled at the end.
    uint8_t exact = 0;
    uint8_t later = 0;
    // One period after the clock exactly: not due in this sub-block (strict comparison).
    ASSERT_TRUE(process->addTimedEntry(1.0 / kRate, &exact));
    ASSERT_TRUE(process->addTimedEntry(3.0 / kRate, &later));
    // The steps that process() would run are called one by one here, so the flags and lengths can
    // be checked between them.
    ASSERT_TRUE(process->beginSubBlock());
    EXPECT_EQ(0, exact);
    // Although it does not fire yet, the entry at one period still bounds this sub-block to one
    // frame.
    EXPECT_EQ(1, process->subBlockFrames);
    // The clock has to move before the sub-block is ended; the next begin measures the entries
    // against the new time.
    process->advanceClock();
    ASSERT_FALSE(process->endSubBlock());
    ASSERT_TRUE(process->beginSubBlock());
    EXPECT_EQ(1, exact);
    EXPECT_EQ(0, later);
    // One of the three periods has passed, so two frames remain until the later entry.
    EXPECT_EQ(2, process->subBlockFrames);
    // The fired entry has left the list; the later one still waits.
    EXPECT_EQ(1, process->timedEntryCount());
    process->cancelTimedEntries();
    EXPECT_EQ(0, process->timedEntryCount());
    EXPECT_FALSE(process->changesPending);
}

TEST_F(CAudioProcessScheduleTest, UseTimeShiftAppliesChangesLaterByTheLatency)
{
    CTestProcessDef* definition = makeGainDefinition({{"use-time-shift", "true"}});
    auto* source = makeProcess<CTestSource>("src");
    source->setOutputs(kRate, {{0, 0, 480}}); // 0.01 s
    auto* process = makeProcess<CTestProcess>("plugin.p", definition);
    process->bindParams();
    source->connectTo(process, 0, 0);
    // Time 0 would be due in the very first sub-block. Shifted by the input latency of 480 frames
    // it cuts there instead, and 520 of the 1000 frames remain.
    changeGain(3.0, 0.0);
    source->emitRamp(1000, 0);
    process->process();
    EXPECT_EQ(480, process->maxInputLatency);
    EXPECT_EQ(480 / kRate, process->latencySeconds);
    EXPECT_EQ((std::vector<int32_t>{480, 520}), process->subBlocks);
    EXPECT_EQ((std::vector<double>{0.5, 3.0}), process->valuesSeen);
}

TEST_F(CAudioProcessScheduleTest, ATimeShiftBecomesLeadingFrames)
{
    // 0.001 s at 48 kHz: 48 frames; zeros for as long as another link of the port holds audio of
    // the key, then the link's first value.
    const struct {
        int32_t heldByOther; // -1: no other link
        std::vector<double> lead;
    } cases[] = {{-1, repeated(100, 48)}, {30, joined(repeated(0, 30), repeated(100, 18))}, {200, repeated(0, 48)}};
    for (const auto& c : cases) {
        // The source starts 0.001 s after the sink, and connecting them records that difference as
        // a pending time shift on the link.
        CTestSource* early = makeMonoSource("early", 0, 0, 0, 0.001);
        auto* sink = makeProcess<CTestSink>("sink");
        early->connectTo(sink, 0, 0);
        EXPECT_EQ(1, sink->timeShiftPending);
        CTestSource* other = nullptr;
        if (c.heldByOther >= 0) {
            other = makeMonoSource("other");
            other->connectTo(sink, 0, 0);
            // The other link carries zeros, so the sum in the shared channel equals early's signal
            // and the lead can be read off directly.
            other->emit(c.heldByOther, {{0.0}});
        }
        // Starting at 100 keeps the link's first value apart from the zeros. With 30 frames held
        // by the other link, the lead is 30 zeros and then 18 times 100.
        early->emitRamp(100, 100);
        sink->process();
        if (other != nullptr) {
            // The other link would otherwise limit the output to the frames it held. With 400
            // more, the 48 leading and 100 real frames can all pass.
            other->emit(400, {{0.0}});
            sink->process();
        }
        ASSERT_EQ(1u, sink->received.size());
        ASSERT_LE(148u, sink->received[0].size());
        const std::vector<double> got(sink->received[0].begin(), sink->received[0].begin() + 148);
        EXPECT_EQ(joined(c.lead, ramp(100, 100)), got) << c.heldByOther;
        // Once turned into frames the shift is back to zero, so it is not inserted a second time.
        EXPECT_EQ(0.0, sink->defaultPort->link(0)->timeShift);
    }
}

TEST_F(CAudioProcessScheduleTest, LowerLatencyChannelsGetADelayLine)
{
    CTestProcessDef* definition = makeDefinition("shifted", {{"use-time-shift", "true"}});
    // summed: both sources feed channel 0, and the delayed signal is summed with the late one.
    const struct {
        bool constant;
        bool summed;
    } cases[] = {{true, false}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        CTestSource* early = makeMonoSource("early", 0, 0, 0);
        // With the same key and ordinal, late joins early's channel; with key and ordinal 1 it
        // gets a channel of its own. Its latency of 64 frames is the highest in both layouts.
        CTestSource* late = c.summed ? makeMonoSource("late", 0, 0, 64) : makeMonoSource("late", 1, 1, 64);
        auto* sink = makeProcess<CTestSink>("sink", definition);
        // A second reader of early's blocks: the delay line must leave its view alone.
        auto* witness = makeProcess<CTestSink>("witness");
        early->connectTo(sink, 0, 0);
        early->connectTo(witness, 0, 0);
        late->connectTo(sink, 0, 0);
        // The ramps run on from block to block, early from 10 to 309 and late from 0 to 299, so a
        // delay line that lost its contents between blocks would show a jump.
        for (int block = 0; block < 3; ++block) {
            if (c.constant)
                early->emit(100, {{0.5}});
            else
                early->emitRamp(100, 10 + 100.0 * block);
            late->emitRamp(100, 100.0 * block);
            sink->process();
            witness->process();
        }
        ASSERT_EQ(1u, witness->received.size());
        EXPECT_EQ(c.constant ? repeated(0.5, 300) : ramp(10, 300), witness->received[0]);
        EXPECT_EQ(64, sink->maxInputLatency);
        EXPECT_EQ(64 / kRate, sink->latencySeconds);
        ASSERT_EQ(1, sink->linkDelays.count());
        // The delay is the highest latency minus the channel's own: 64 - 0.
        EXPECT_EQ(64, static_cast<CAudioLinkDelay*>(sink->linkDelays.get(0))->ring.delay);
        // Before the delayed signal arrives the line holds its first input frame.
        const std::vector<double> expected = c.constant ? repeated(0.5, 300) : joined(repeated(10, 64), ramp(10, 236));
        if (c.summed) {
            ASSERT_EQ(1u, sink->received.size());
            std::vector<double> sum = expected;
            // Late's value at frame i is i itself. Frame 0 sums to 10 + 0, and frame 64, where
            // early's ramp begins, to 10 + 64 = 74.
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += static_cast<double>(i);
            EXPECT_EQ(sum, sink->received[0]);
            continue;
        }
        EXPECT_EQ(nullptr, sink->defaultPort->link(1)->delays[1]) << "the channel at the highest latency";
        ASSERT_EQ(2u, sink->received.size());
        EXPECT_EQ(expected, sink->received[0]) << c.constant;
        EXPECT_EQ(ramp(0, 300), sink->received[1]);
    }
}

TEST_F(CAudioProcessScheduleTest, ASampleRateChangeResetsTheDelayLines)
{
    CTestSource* early = makeMonoSource("early", 0, 0, 0);
    CTestSource* late = makeMonoSource("late", 1, 1, 64);
    // This sink has no definition, so the delay line is made without use-time-shift.
    auto* sink = makeProcess<CTestSink>("sink");
    early->connectTo(sink, 0, 0);
    late->connectTo(sink, 0, 0);
    early->emitRamp(100, 0);
    late->emitRamp(100, 0);
    sink->process();
    // Both sources move to the new rate before the next process call, and late's latency falls
    // from 64 to 32 frames, so the reset line needs a different length too.
    early->setOutputs(44100.0, {{0, 0, 0}});
    late->setOutputs(44100.0, {{1, 1, 32}});
    early->emitRamp(100, 500);
    late->emitRamp(100, 500);
    // Opened after the first block, so the kernels counted belong to the block at the new rate.
    CKernelCallLog log(*context);
    sink->process();
    EXPECT_EQ(44100.0, sink->sampleRate);
    ASSERT_EQ(1, sink->linkDelays.count());
    EXPECT_EQ(32, static_cast<CAudioLinkDelay*>(sink->linkDelays.get(0))->ring.delay);
    EXPECT_EQ(0, log.count("xfadei")) << "a reset line takes its new delay at once";
    // The last 100 frames are the second block: 32 times its first value 500, then 500 to 567.
    // Nothing of the first ramp, which ended at 99, may come out of the reset line.
    const std::vector<double> tail(sink->received[0].end() - 100, sink->received[0].end());
    EXPECT_EQ(joined(repeated(500, 32), ramp(500, 68)), tail);
}

// Two blocks each: the second one runs after the links settled (the steady sums of two links).
TEST_F(CAudioProcessScheduleTest, SeveralLinksIntoOneChannelAreSummed)
{
    // A first step sums up to four links, and each later one adds up to three more to the running
    // sum. Seven links are 4 + 3, hence add4 twice; nine are 4 + 3 + 2, ending in add3. The weight
    // is part of the last kernel where that is add2 or add3, while four links need a separate
    // mulc.
    const struct {
        int links;
        bool weighted;
        std::vector<std::string> kernels;
    } cases[] = {
        {2, false, {"add2"}},         {2, true, {"add2mul"}},       {3, false, {"add3"}},
        {3, true, {"add3mul"}},       {4, false, {"add4"}},         {4, true, {"add4", "mulc"}},
        {5, false, {"add4", "add2"}}, {7, false, {"add4", "add4"}}, {9, true, {"add4", "add4", "add3mul"}},
    };
    CTestProcessDef* weightedDef = makeDefinition("weighted", {{"is-weighted-input", "true"}});
    for (const auto& c : cases) {
        auto* sink = makeProcess<CTestSink>("sink", c.weighted ? weightedDef : nullptr);
        double sum = 0.0;
        for (int i = 0; i < c.links; ++i) {
            CTestSource* source = makeMonoSource("s");
            source->connectTo(sink, 0, 0);
            // Source i sends the constant i + 1, so three links sum to 6, or to 2 when weighted by
            // the number of links.
            source->emit(16, {{double(i + 1)}});
            source->emit(16, {{double(i + 1)}});
            sum += i + 1;
        }
        CKernelCallLog log(*context);
        sink->process();
        // The same kernels are expected once per block, so the second block must not fall back to
        // another way of summing.
        std::vector<std::string> twice = c.kernels;
        twice.insert(twice.end(), c.kernels.begin(), c.kernels.end());
        EXPECT_EQ(twice, log.names()) << c.links << (c.weighted ? " weighted" : "");
        EXPECT_FALSE(sink->fastPathValid);
        ASSERT_EQ(1u, sink->received.size());
        EXPECT_EQ(repeated(c.weighted ? sum / c.links : sum, 32), sink->received[0]);
        EXPECT_EQ(0, context->usedSlotCount()) << "intermediate sums released";
    }
}

// Both sources use key 0, but the second has ordinal 1. The channel keeps the first link's
// ordinal, so 1.0 comes out rather than the sum 6.0.
TEST_F(CAudioProcessScheduleTest, ALinkWithAnotherOrdinalIsLeftOutOfTheChannel)
{
    CTestSource* first = makeMonoSource("first", 0, 0);
    CTestSource* second = makeMonoSource("second", 0, 1);
    auto* sink = makeProcess<CTestSink>("sink");
    first->connectTo(sink, 0, 0);
    second->connectTo(sink, 0, 0);
    first->emit(8, {{1.0}});
    second->emit(8, {{5.0}});
    sink->process();
    EXPECT_EQ(1, sink->defaultPort->channelCount);
    EXPECT_EQ(1, sink->defaultPort->channels[0].linkCount);
    ASSERT_EQ(1u, sink->received.size());
    EXPECT_EQ(repeated(1.0, 8), sink->received[0]);
}

// A link whose source was removed and which has drained ends the process's work; the fast begin
// must not turn the missing frames into an unbounded sub-block.
TEST_F(CAudioProcessScheduleTest, NoFramesFromDrainedDeadLinksMeansNoSubBlock)
{
    CTestSource* source = makeStereoSource("src");
    auto* process = makeProcess<CTestProcess>("p");
    source->connectTo(process, 0, 0);
    source->emitRamp(10, 0);
    process->process();
    ASSERT_TRUE(process->fastPathValid);
    // The source goes while the fast path is still marked valid and the link is empty, which is
    // the state in which the begin has no frame count to go by.
    source->disconnectFrom(process, 0, 0);
    EXPECT_FALSE(process->beginSubBlock());
    // The mixed begin is called directly as well, since the first call may have been answered by
    // the fast path.
    EXPECT_FALSE(process->beginSubBlockMixed());
    // A new source: the dead link goes at the next update.
    CTestSource* next = makeStereoSource("next");
    next->connectTo(process, 0, 0);
    next->emitRamp(20, 0);
    process->process();
    EXPECT_EQ(1, process->defaultPort->linkCount());
    // Just the two real blocks were recorded; the refused begins in between left no entry.
    EXPECT_EQ((std::vector<int32_t>{10, 20}), process->subBlocks);
}

// Once running, processing allocates nothing: neither the fast path nor mixing, delay lines,
// forwards or publishing to several consumers (heap allocations counted on this thread; buffer
// memory by the context's slot capacities).
TEST_F(CAudioProcessScheduleTest, SteadyProcessingAllocatesNothing)
{
    CTestSource* a = makeStereoSource("a", kRate, 0);
    CTestSource* b = makeStereoSource("b", kRate, 40);
    auto* composite = makeComposite("comp");
    auto* first = makeProcess<CTestProcess>("comp.first");
    auto* second = makeProcess<CTestProcess>("second");
    second->gain = 0.5;
    auto* third = makeProcess<CTestProcess>("third");
    third->passThrough = true;
    auto* sink1 = makeProcess<CTestSink>("sink1");
    auto* sink2 = makeProcess<CTestSink>("sink2");
    // Recording appends to vectors, which would allocate during the counted blocks, so it is
    // switched off here and for both sinks.
    for (CAudioProcessBase* p : std::vector<CAudioProcessBase*>{first, second, third})
        static_cast<CTestProcess*>(p)->recording = false;
    sink1->recording = false;
    sink2->recording = false;
    // The graph runs from a through the composite's port to first, whose output leaves as the
    // composite's own. Second mixes that with b and with a directly, and third passes the result
    // to two sinks.
    a->connectTo(composite, 0, 0);
    composite->connectPort(0, first, 0);
    composite->addOutputDelegate(first);
    composite->connectTo(second, 0, 0);
    b->connectTo(second, 0, 0);
    a->connectTo(second, 0, 0);
    second->connectTo(third, 0, 0);
    third->connectTo(sink1, 0, 0);
    third->connectTo(sink2, 0, 0);

    auto hostBlock = [&] {
        // Four small blocks of 128 frames make one host block of 512, so several blocks are
        // waiting on each link when processing starts.
        for (int part = 0; part < 4; ++part) {
            a->emitConstant(128, 0.25);
            b->emitConstant(128, -0.5);
        }
        // The composite is stepped by hand. The loop ends when there is nothing to begin or when
        // endSubBlock returns true.
        auto runComposite = [&] {
            while (composite->beginSubBlock()) {
                composite->advanceClock();
                if (composite->endSubBlock())
                    break;
            }
        };
        // Producers run before their consumers: the composite feeds first, and the sinks come
        // last. In another order a process would find its input frames only in the next host
        // block.
        runComposite();
        first->process();
        second->process();
        third->process();
        sink1->process();
        sink2->process();
    };
    // These blocks may allocate: buffers and delay lines grow to their working size before the
    // counting starts.
    for (int warm = 0; warm < 8; ++warm)
        hostBlock();
    // Two stereo links need aligning to b's 40 frames of latency, the one from a and the one from
    // the composite, with one line for each of their two channels.
    ASSERT_EQ(4, second->linkDelays.count()) << "the channels of a and first are aligned to b's latency";
    // These two checks make sure the counted blocks cover both ways of working: second mixes,
    // while third stays on the fast path.
    ASSERT_FALSE(second->fastPathValid);
    ASSERT_TRUE(third->fastPathValid);
    // Adds up the capacity of each slot, in use or not, so growth in a slot that was released
    // again is still noticed.
    auto slotBytes = [&] {
        int64_t bytes = 0;
        for (int32_t i = 0; i < CQUELMContext::kSlotCount; ++i)
            bytes += context->slot(i).capacity;
        return bytes;
    };
    const int64_t bytesBefore = slotBytes();
    const int32_t slotsBefore = context->usedSlotCount();
    {
        // The counter lives just for the 50 blocks, which keeps the warm-up and the slot sums
        // around it out of the count.
        CAllocationCounter counter;
        for (int block = 0; block < 50; ++block)
            hostBlock();
        EXPECT_EQ(0, counter.count()) << counter.bytes() << " bytes";
    }
    EXPECT_EQ(bytesBefore, slotBytes());
    // An equal slot count shows that each block gives back the slots it takes; one left over per
    // block would add up to 50.
    EXPECT_EQ(slotsBefore, context->usedSlotCount());
}

} // namespace
} // namespace qor::test
