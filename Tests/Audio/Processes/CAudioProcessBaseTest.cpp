// The process node: links and their generations, flushing, ports that die, forwards and output
// delegates, the fixed limits, and buffer references across a whole graph's life.
#include "Audio/Processes/CAudioProcessBase.h"

#include "ProcessTestSupport.h"

#include "Audio/Processes/CAudioLinkDelay.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

std::vector<double> ramp(double start, int frames)
{
    std::vector<double> v;
    for (int i = 0; i < frames; ++i)
        v.push_back(start + i);
    return v;
}

// A composite's share of a host block: it only moves blocks through its forwards.
void runComposite(CAudioProcessBase* composite)
{
    while (composite->beginSubBlock()) {
        composite->advanceClock();
        if (composite->endSubBlock())
            break;
    }
}

using CAudioProcessBaseTest = ProcessGraphTest;

TEST_F(CAudioProcessBaseTest, ANewLinkRestartsAtTheFirstBegin)
{
    CTestSource* source = makeStereoSource("src");
    auto* process = makeProcess<CTestProcess>("p");
    auto* sink = makeProcess<CTestSink>("sink");
    source->connectTo(process, 0, 0);
    process->connectTo(sink, 0, 0);
    CAudioInputLink* link = process->defaultPort->link(0);
    EXPECT_EQ(1, link->bias);
    EXPECT_EQ(-1, link->flip);
    // The process had no outputs when it connected: its link to the sink holds a generation
    // without channels.
    CAudioInputLink* sinkLink = sink->defaultPort->link(0);
    EXPECT_EQ(0, sinkLink->readGeneration()->channelCount);

    EXPECT_FALSE(process->beginSubBlock()) << "an alive link without frames";
    source->emitRamp(100, 0);
    process->process();
    EXPECT_EQ(1, process->relinks);
    EXPECT_EQ(48000.0, process->sampleRate);
    EXPECT_EQ(2, process->defaultPort->channelCount);
    EXPECT_TRUE(process->fastPathValid);
    EXPECT_EQ((std::vector<int32_t>{100}), process->subBlocks);
    EXPECT_EQ(0, link->bias);
    // The restart of its outputs replaced the empty generation.
    EXPECT_EQ(1, sinkLink->output.generations.count());
    EXPECT_EQ(2, sinkLink->readGeneration()->channelCount);

    sink->process();
    ASSERT_EQ(2u, sink->received.size());
    EXPECT_EQ(ramp(0, 100), sink->received[0]);
    EXPECT_EQ(ramp(1000, 100), sink->received[1]);
    process->process();
    EXPECT_EQ(1u, process->subBlocks.size()) << "nothing more to read";
}

TEST_F(CAudioProcessBaseTest, FlushLeavesTheLastGenerationEmptyWithARestartMarker)
{
    CTestSource* source = makeStereoSource("src");
    auto* sink = makeProcess<CTestSink>("sink");
    source->connectTo(sink, 0, 0);
    for (int g = 0; g < 3; ++g) {
        if (g > 0)
            source->setOutputs(48000.0, {{0, 0, 0}, {1, 1, 0}});
        source->emitRamp(10, 10.0 * g);
    }
    CAudioInputLink* link = sink->defaultPort->link(0);
    ASSERT_EQ(3, link->output.generations.count());
    EXPECT_EQ(6, context->usedSlotCount());

    sink->flush();
    EXPECT_EQ(1, link->output.generations.count());
    EXPECT_FALSE(link->readGeneration()->hasQueuedBlock());
    EXPECT_EQ(1, link->bias);
    EXPECT_EQ(-1, link->flip);
    EXPECT_EQ(source->outputGenerations[0], link->output.lastGeneration()) << "the source writes on";
    EXPECT_EQ(0, context->usedSlotCount());

    source->emitRamp(10, 30);
    sink->process();
    ASSERT_EQ(2u, sink->received.size());
    EXPECT_EQ(ramp(30, 10), sink->received[0]);
}

TEST_F(CAudioProcessBaseTest, AGenerationIsReadToItsEndBeforeTheNext)
{
    CTestSource* source = makeStereoSource("src");
    auto* process = makeProcess<CTestProcess>("p");
    source->connectTo(process, 0, 0);
    source->emitRamp(10, 0);
    // A new format while a block waits: the old generation is kept.
    source->setOutputs(44100.0, {{0, 0, 0}});
    CAudioInputLink* link = process->defaultPort->link(0);
    EXPECT_EQ(2, link->output.generations.count());
    source->emitRamp(5, 100);
    process->process();
    EXPECT_EQ((std::vector<int32_t>{10, 5}), process->subBlocks);
    EXPECT_EQ(2, process->relinks) << "a restart at the generation boundary";
    EXPECT_EQ(44100.0, process->sampleRate);
    EXPECT_EQ(1, process->defaultPort->channelCount);
    EXPECT_EQ(1, link->output.generations.count());
}

// Each port channel reads its own link channel while sub-blocks run without restarts, also when
// the source added its channels in another order than the port's table (ascending channel
// numbers), and again after generations replace one another: one that took the place of a
// generation without blocks, then one that waited behind a block with the channels swapped.
TEST_F(CAudioProcessBaseTest, EveryChannelReadsItsOwnFifoAcrossGenerations)
{
    auto* source = makeProcess<CTestSource>("src");
    source->setOutputs(48000.0, {{1, 0, 0}, {0, 0, 0}}); // output 0 is channel 1
    auto* sink = makeProcess<CTestSink>("sink");
    source->connectTo(sink, 0, 0);
    CAudioInputLink* link = sink->defaultPort->link(0);
    source->emitRamp(10, 0);
    sink->process();
    source->emitRamp(10, 10);
    sink->process();
    ASSERT_TRUE(sink->fastPathValid);
    // Nothing queued: the new generation replaces the one being read.
    source->setOutputs(48000.0, {{1, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(1, link->output.generations.count());
    source->emitRamp(10, 20);
    sink->process();
    // A block waits: the next generation, with output 0 now channel 0, comes after it.
    source->emitRamp(10, 30);
    source->setOutputs(48000.0, {{0, 0, 0}, {1, 0, 0}});
    EXPECT_EQ(2, link->output.generations.count());
    source->emitRamp(10, 40);
    sink->process();
    EXPECT_EQ((std::vector<int32_t>{10, 10, 10, 10, 10}), sink->subBlocks);
    ASSERT_EQ(2u, sink->received.size());
    std::vector<double> channel0 = ramp(1000, 40);
    std::vector<double> channel1 = ramp(0, 40);
    for (double v : ramp(40, 10))
        channel0.push_back(v);
    for (double v : ramp(1040, 10))
        channel1.push_back(v);
    EXPECT_EQ(channel0, sink->received[0]);
    EXPECT_EQ(channel1, sink->received[1]);
}

// Once a process reads its links without restarts, its sub-blocks go by the FIFOs it noted at the
// last link update, without visiting the links: every change of what a link reads must end that.
// Each case starts from a sink that read two plain blocks, through one link per channel or through
// two summed, then changes its input: a new link that offers nothing yet (the sink must wait for
// it), a generation queued behind two waiting blocks before it has channels, a channel added to the
// generation being read (its blocks must still be consumed), a timed entry that splits a block, and
// a second source delivering shorter blocks.
TEST_F(CAudioProcessBaseTest, ASteadyInputFollowsEveryChangeOfItsLinks)
{
    auto times = [](std::vector<double> v, double factor) {
        for (double& x : v)
            x *= factor;
        return v;
    };
    auto plus = [](std::vector<double> v, const std::vector<double>& w) {
        for (size_t i = 0; i < v.size(); ++i)
            v[i] += w[i];
        return v;
    };
    for (int links : {1, 2}) {
        SCOPED_TRACE(links == 1 ? "one link per channel" : "two links summed per channel");
        const double n = links;
        CTestSource* source = nullptr;
        auto steadySink = [&]() {
            source = makeStereoSource("src");
            auto* sink = makeProcess<CTestSink>("sink");
            for (int l = 0; l < links; ++l)
                source->connectTo(sink, 0, 0);
            for (int block = 0; block < 2; ++block) {
                source->emitRamp(8, 8 * block);
                sink->process();
            }
            EXPECT_TRUE(sink->linksSteady);
            return sink;
        };
        {
            SCOPED_TRACE("a new link without frames");
            CTestSink* sink = steadySink();
            sink->getInputPort(0, 0, sink->clock);
            source->emitRamp(8, 16);
            sink->process();
            EXPECT_EQ((std::vector<int32_t>{8, 8}), sink->subBlocks) << "the new link holds the sink back";
        }
        {
            SCOPED_TRACE("a generation queued behind a block, its channels added later");
            CTestSink* sink = steadySink();
            source->emitRamp(8, 16);
            source->emitRamp(8, 24);
            source->restartOutputLinks(48000.0);
            sink->process();
            sink->process();
            source->addOutputChannel(0, 0, 0);
            source->addOutputChannel(1, 1, 0);
            source->emitRamp(8, 32);
            sink->process();
            EXPECT_EQ((std::vector<int32_t>{8, 8, 8, 8, 8}), sink->subBlocks);
            ASSERT_EQ(2u, sink->received.size());
            EXPECT_EQ(times(ramp(0, 40), n), sink->received[0]);
            EXPECT_EQ(times(ramp(1000, 40), n), sink->received[1]);
        }
        {
            SCOPED_TRACE("a channel added to the generation being read");
            CTestSink* sink = steadySink();
            const int32_t held = context->usedSlotCount();
            source->addOutputChannel(2, 2, 0);
            for (int block = 2; block < 5; ++block) {
                source->emitRamp(8, 8 * block);
                sink->process();
            }
            EXPECT_EQ(2, sink->defaultPort->channelCount) << "no restart: the port reads its two channels on";
            EXPECT_EQ(times(ramp(1000, 40), n), sink->received[1]);
            EXPECT_EQ(held, context->usedSlotCount()) << "the new channel's blocks were consumed too";
        }
        {
            SCOPED_TRACE("a timed entry within a block");
            CTestSink* sink = steadySink();
            uint8_t woken = 0;
            ASSERT_TRUE(sink->addTimedEntry(sink->clock + 3.0 / 48000.0, &woken));
            source->emitRamp(8, 16);
            sink->process();
            EXPECT_EQ(1, woken);
            EXPECT_EQ((std::vector<int32_t>{8, 8, 3, 5}), sink->subBlocks);
            EXPECT_EQ(times(ramp(0, 24), n), sink->received[0]);
        }
        {
            // One link: a mono source on a third channel; two: a second stereo source summed in.
            SCOPED_TRACE("a second source with shorter blocks");
            auto* other = makeProcess<CTestSource>("other");
            if (links == 1)
                other->setOutputs(48000.0, {{2, 2, 0}});
            else
                other->setOutputs(48000.0, {{0, 0, 0}, {1, 1, 0}});
            CTestSink* sink = makeProcess<CTestSink>("sink");
            source = makeStereoSource("src");
            source->connectTo(sink, 0, 0);
            other->connectTo(sink, 0, 0);
            for (int block = 0; block < 2; ++block) {
                source->emitRamp(8, 8 * block);
                other->emitRamp(8, 100 + 8 * block);
                sink->process();
            }
            ASSERT_TRUE(sink->linksSteady);
            source->emitRamp(8, 16);
            other->emitRamp(4, 116);
            other->emitRamp(4, 120);
            sink->process();
            source->emitRamp(8, 24);
            other->emitRamp(8, 124);
            sink->process();
            EXPECT_EQ((std::vector<int32_t>{8, 8, 4, 4, 8}), sink->subBlocks);
            const std::vector<double> others = ramp(100, 32);
            if (links == 1) {
                ASSERT_EQ(3u, sink->received.size());
                EXPECT_EQ(ramp(0, 32), sink->received[0]);
                EXPECT_EQ(others, sink->received[2]);
            } else {
                ASSERT_EQ(2u, sink->received.size());
                EXPECT_EQ(plus(ramp(0, 32), others), sink->received[0]);
                EXPECT_EQ(plus(ramp(1000, 32), ramp(1100, 32)), sink->received[1]);
            }
        }
    }
}

// A source with one consumer publishes straight into the FIFO it noted for each key; every change
// of its consumers, their generations or its output channels must renew that note: a second
// consumer, the first one leaving, a new generation waiting behind a block (keys swapped), and one
// that replaces a generation without blocks with fewer channels.
TEST_F(CAudioProcessBaseTest, OutputsReachTheCurrentConsumersFifoAfterEveryChange)
{
    CTestSource* source = makeStereoSource("src");
    auto* first = makeProcess<CTestSink>("first");
    auto* second = makeProcess<CTestSink>("second");
    source->connectTo(first, 0, 0);
    source->setOutputs(48000.0, {{0, 0, 0}, {1, 1, 0}}); // the outputs made while connected
    source->emitRamp(4, 0);
    second->clock = source->clock; // no time shift
    source->connectTo(second, 0, 0);
    source->emitRamp(4, 10);
    first->process();
    second->process();
    ASSERT_EQ(2u, first->received.size());
    ASSERT_EQ(2u, second->received.size());
    EXPECT_EQ((std::vector<double>{0, 1, 2, 3, 10, 11, 12, 13}), first->received[0]);
    EXPECT_EQ((std::vector<double>{10, 11, 12, 13}), second->received[0]);
    EXPECT_EQ((std::vector<double>{1010, 1011, 1012, 1013}), second->received[1]);

    source->disconnectFrom(first, 0, 0);
    source->emitRamp(4, 20);
    // The same format again while a block waits: the next generation comes after it, with the
    // output keys swapped.
    source->setOutputs(48000.0, {{1, 1, 0}, {0, 0, 0}});
    source->emitRamp(4, 30);
    first->process();
    second->process();
    EXPECT_EQ(8u, first->received[0].size()) << "nothing after the disconnection";
    EXPECT_EQ((std::vector<double>{10, 11, 12, 13, 20, 21, 22, 23, 1030, 1031, 1032, 1033}), second->received[0]);
    EXPECT_EQ((std::vector<double>{1010, 1011, 1012, 1013, 1020, 1021, 1022, 1023, 30, 31, 32, 33}),
              second->received[1]);

    // Nothing queued: a generation of channel 1 only replaces the one being read.
    source->setOutputs(48000.0, {{1, 1, 0}});
    source->emitRamp(4, 40);
    second->process();
    EXPECT_EQ(1, second->defaultPort->channelCount);
    EXPECT_EQ((std::vector<double>{40, 41, 42, 43}),
              std::vector<double>(second->received[0].end() - 4, second->received[0].end()));

    // The sole consumer leaving, by disconnectFrom and by disconnectOutputs: the blocks published
    // after it are released, not queued on the dead link.
    source->disconnectFrom(second, 0, 0);
    source->emitRamp(4, 50);
    second->process();
    EXPECT_EQ(16u, second->received[0].size());
    first->clock = source->clock;
    source->connectTo(first, 0, 0);
    source->emitRamp(4, 60);
    source->disconnectOutputs();
    source->emitRamp(4, 70);
    first->process();
    EXPECT_EQ((std::vector<double>{60, 61, 62, 63}),
              std::vector<double>(first->received[0].end() - 4, first->received[0].end()));
    EXPECT_EQ(0, context->usedSlotCount()) << "every block was delivered and released";
}

// The noted FIFOs of one and of two consumers must follow a restart of the outputs that replaces
// the consumers' generations (nothing queued) before any channel is added: a block for a key
// without a channel is then refused at every consumer (released, one log line each).
TEST_F(CAudioProcessBaseTest, AKeyWithoutAChannelAfterARestartIsRefused)
{
    for (int consumers : {1, 2}) {
        SCOPED_TRACE(consumers);
        CTestSource* source = makeStereoSource("src");
        std::vector<CTestSink*> sinks;
        for (int i = 0; i < consumers; ++i) {
            sinks.push_back(makeProcess<CTestSink>("sink"));
            source->connectTo(sinks.back(), 0, 0);
        }
        source->emitRamp(4, 0);
        for (CTestSink* sink : sinks)
            sink->process();
        const int32_t held = context->usedSlotCount();
        source->restartOutputLinks(48000.0);
        LogCapture log;
        source->subBlockFrames = 4;
        source->publishOutput(0, context->allocBuffer(32));
        EXPECT_EQ(static_cast<size_t>(consumers), log.lines.size());
        EXPECT_EQ(held, context->usedSlotCount()) << "the block was released";
        for (CTestSink* sink : sinks) {
            sink->process();
            EXPECT_EQ(4u, sink->received[0].size());
        }
    }
}

TEST_F(CAudioProcessBaseTest, DisconnectNeedsTheExactConsumerAndClocksDifferByMoreThanAnUlp)
{
    CTestSource* source = makeStereoSource("src");
    auto* sink = makeProcess<CTestSink>("sink");
    source->connectTo(sink, 0, 0);
    source->disconnectFrom(sink, 0, 1);
    EXPECT_EQ(1, source->consumerCount);
    EXPECT_TRUE(sink->defaultPort->link(0)->alive);
    source->disconnectFrom(sink, 0, 0);
    EXPECT_EQ(0, source->consumerCount);
    EXPECT_FALSE(sink->defaultPort->link(0)->alive);

    const struct {
        double startTime;
        int32_t pending;
    } cases[] = {{1e-17, 0}, {1e-15, 1}, {0.001, 1}};
    for (const auto& c : cases) {
        auto* early = makeProcess<CTestSource>("early", nullptr, 0, c.startTime);
        auto* target = makeProcess<CTestSink>("target");
        early->connectTo(target, 0, 0);
        EXPECT_EQ(c.pending, target->timeShiftPending) << c.startTime;
    }
}

TEST_F(CAudioProcessBaseTest, DeadLinksAndUnusedPortsGoAtTheNextUpdate)
{
    CTestSource* main = makeStereoSource("main");
    CTestSource* side = makeStereoSource("side");
    auto* sink = makeProcess<CTestSink>("sink");
    main->connectTo(sink, 0, 0);
    side->connectTo(sink, 3, 0);
    main->emitRamp(8, 0);
    side->emitRamp(8, 0);
    sink->process();
    ASSERT_NE(nullptr, sink->findPort(3));
    EXPECT_TRUE(sink->fastPathValid) << "every channel of both ports has one link";

    side->disconnectFrom(sink, 3, 0);
    main->emitRamp(8, 8);
    sink->process();
    EXPECT_EQ(nullptr, sink->findPort(3));
    EXPECT_EQ(1, sink->ports.count());
    // Port 0 stays even when its only link dies and drains.
    main->disconnectFrom(sink, 0, 0);
    EXPECT_FALSE(sink->beginSubBlock());
    EXPECT_EQ(sink->defaultPort, sink->findPort(0));
}

// The steady begin keeps its list of port channels in the process: 32 in all; a process with
// more reads through the general begin, with the same result.
TEST_F(CAudioProcessBaseTest, ManyPortChannelsTakeTheGeneralBegin)
{
    struct Case {
        int32_t ports;
        int32_t channels;
        bool fast;
    };
    for (const Case& c : {Case{2, 16, true}, Case{3, 11, false}}) {
        SCOPED_TRACE(c.ports);
        auto* sink = makeProcess<CTestSink>("sink");
        std::vector<CTestSource*> sources;
        for (int32_t p = 0; p < c.ports; ++p) {
            auto* source = makeProcess<CTestSource>("src");
            std::vector<CAudioOutputChannel> outputs;
            for (int32_t k = 0; k < c.channels; ++k)
                outputs.push_back({k, k, 0});
            source->setOutputs(48000.0, outputs);
            source->connectTo(sink, p, 0);
            sources.push_back(source);
        }
        for (int block = 0; block < 3; ++block) {
            for (CTestSource* source : sources)
                source->emitRamp(8, 8 * block);
            sink->process();
        }
        EXPECT_EQ(c.fast, static_cast<bool>(sink->fastPathValid));
        ASSERT_EQ(static_cast<size_t>(c.channels), sink->received.size());
        EXPECT_EQ(ramp(0, 24), sink->received[0]);
        EXPECT_EQ(ramp(1000.0 * (c.channels - 1), 24), sink->received[static_cast<size_t>(c.channels - 1)]);
    }
}

TEST_F(CAudioProcessBaseTest, ForwardsAndOutputDelegates)
{
    CTestSource* source = makeStereoSource("src");
    auto* composite = makeComposite("comp");
    auto* member = makeProcess<CTestProcess>("comp.member");
    member->gain = 2.0;
    auto* sink = makeProcess<CTestSink>("sink");
    source->connectTo(composite, 0, 0);
    composite->connectPort(0, member, 0);
    // Without a delegate the composite serves its consumer from its own port 0.
    composite->connectTo(sink, 0, 0);
    EXPECT_EQ(2, composite->defaultPort->forwardCount);

    source->emitRamp(16, 0);
    runComposite(composite);
    member->process();
    sink->process();
    ASSERT_EQ(2u, sink->received.size());
    EXPECT_EQ(ramp(0, 16), sink->received[0]) << "forwarded unchanged";

    composite->addOutputDelegate(member);
    EXPECT_EQ(1, composite->defaultPort->forwardCount) << "the sink's forward moved to the delegate";
    EXPECT_EQ(1, member->consumerCount);
    source->emitRamp(16, 16);
    runComposite(composite);
    member->process();
    sink->process();
    std::vector<double> expected = ramp(0, 16);
    for (double v : ramp(16, 16))
        expected.push_back(2.0 * v);
    EXPECT_EQ(expected, sink->received[0]) << "served by the delegate";

    composite->removeOutputDelegate(member);
    EXPECT_EQ(0, member->consumerCount);
    EXPECT_EQ(2, composite->defaultPort->forwardCount);
    EXPECT_EQ(1, composite->consumerCount);
    source->emitRamp(4, 32);
    runComposite(composite);
    member->process();
    sink->process();
    for (double v : ramp(32, 4))
        expected.push_back(v);
    EXPECT_EQ(expected, sink->received[0]) << "back to the forward";
}

// A restart on a port that forwards travels on: the forwarded links begin a generation with the
// port's new channel table.
TEST_F(CAudioProcessBaseTest, APortRestartRestartsItsForwards)
{
    CTestSource* source = makeStereoSource("src");
    auto* composite = makeComposite("comp");
    auto* member = makeProcess<CTestSink>("comp.member");
    source->connectTo(composite, 1, 0);
    composite->connectPort(1, member, 0);
    source->emitRamp(8, 0);
    runComposite(composite);
    CAudioInputLink* forwarded = member->defaultPort->link(0);
    EXPECT_EQ(2, forwarded->output.lastGeneration()->channelCount);

    source->setOutputs(44100.0, {{0, 0, 12}});
    source->emitRamp(8, 8);
    runComposite(composite);
    CAudioLinkGeneration* latest = forwarded->output.lastGeneration();
    EXPECT_EQ(1, latest->channelCount);
    EXPECT_EQ(44100.0, latest->sourceRate);
    EXPECT_EQ(12, latest->fifos[0]->head->latency);
    member->process();
    ASSERT_EQ(2u, member->received.size());
    EXPECT_EQ(ramp(0, 16), member->received[0]);
    EXPECT_EQ(44100.0, member->sampleRate);
    EXPECT_EQ(12, member->maxInputLatency);
}

TEST_F(CAudioProcessBaseTest, FixedLimitsAreRefusedWithOneLogLine)
{
    // A FIFO's 16th block: refused and released; the 15 before it stay readable.
    {
        auto* source = makeProcess<CTestSource>("mono");
        source->setOutputs(48000.0, {{0, 0, 0}});
        auto* sink = makeProcess<CTestSink>("sink");
        source->connectTo(sink, 0, 0);
        LogCapture log;
        for (int b = 0; b < 16; ++b)
            source->emit(4, {{double(b)}});
        EXPECT_EQ(1u, log.lines.size());
        EXPECT_EQ(15, context->usedSlotCount());
        sink->process();
        ASSERT_EQ(1u, sink->received.size());
        EXPECT_EQ(60u, sink->received[0].size());
        EXPECT_EQ(14.0, sink->received[0].back());
        EXPECT_EQ(0, context->usedSlotCount());
    }
    // A 17th consumer.
    {
        auto* source = makeProcess<CTestSource>("wide");
        std::vector<CTestSink*> sinks;
        for (int i = 0; i < 17; ++i)
            sinks.push_back(makeProcess<CTestSink>("s"));
        LogCapture log;
        for (CTestSink* s : sinks)
            source->connectTo(s, 0, 0);
        EXPECT_EQ(1u, log.lines.size());
        EXPECT_EQ(16, source->consumerCount);
        EXPECT_EQ(0, sinks.back()->defaultPort->linkCount());
    }
    // A 33rd output channel.
    {
        auto* source = makeProcess<CTestSource>("many");
        auto* sink = makeProcess<CTestSink>("sink");
        source->connectTo(sink, 0, 0);
        LogCapture log;
        for (int32_t key = 0; key < 32; ++key)
            EXPECT_TRUE(source->addOutputChannel(key, key, 0));
        EXPECT_FALSE(source->addOutputChannel(5, 5, 0));
        EXPECT_EQ(1u, log.lines.size());
        EXPECT_EQ(32, source->outputChannelCount);
        EXPECT_EQ(32, sink->defaultPort->link(0)->output.lastGeneration()->channelCount);
    }
    // A 65th forward of one port.
    {
        auto* composite = makeComposite("comp");
        auto* target = makeProcess<CTestSink>("target");
        LogCapture log;
        for (int32_t port = 0; port < 65; ++port)
            composite->connectPort(0, target, port);
        EXPECT_EQ(1u, log.lines.size());
        EXPECT_EQ(64, composite->defaultPort->forwardCount);
        EXPECT_EQ(nullptr, target->findPort(64));
    }
}

// A port forwards under the keys of source port 0 only: blocks of another source port find no
// channel in the forwarded generation and are dropped, never read past its key table.
TEST_F(CAudioProcessBaseTest, ForwardsOfOtherSourcePortsAreDropped)
{
    auto* source = makeProcess<CTestSource>("src");
    source->setOutputs(48000.0, {{16, 0, 0}, {17, 1, 0}});
    auto* composite = makeComposite("comp");
    auto* sink = makeProcess<CTestSink>("sink");
    source->connectTo(composite, 0, 1);
    composite->connectPort(0, sink, 0);
    source->emitRamp(8, 0);
    LogCapture log;
    runComposite(composite);
    EXPECT_EQ(2, composite->defaultPort->channelCount);
    EXPECT_EQ(2u, log.lines.size());
    sink->process();
    EXPECT_TRUE(sink->received.empty());
    EXPECT_EQ(0, context->usedSlotCount());
}

// Every buffer reference goes back when a graph with mixing, delay lines, time shifts, forwards,
// fan-out and several generations is torn down in the middle of its work.
TEST_F(CAudioProcessBaseTest, TearingDownAGraphReleasesEveryBuffer)
{
    CTestSource* a = makeStereoSource("a", 48000.0, 0);
    CTestSource* b = makeStereoSource("b", 48000.0, 32);
    auto* late = makeProcess<CTestSource>("late", nullptr, 0, 0.002);
    late->setOutputs(48000.0, {{0, 0, 0}});
    auto* composite = makeComposite("comp");
    auto* mix = makeProcess<CTestProcess>("comp.mix");
    auto* copy = makeProcess<CTestProcess>("copy");
    copy->passThrough = true;
    auto* sink1 = makeProcess<CTestSink>("sink1");
    auto* sink2 = makeProcess<CTestSink>("sink2");
    a->connectTo(composite, 0, 0);
    b->connectTo(composite, 0, 0);
    late->connectTo(composite, 0, 0);
    composite->connectPort(0, mix, 0);
    composite->addOutputDelegate(mix);
    composite->connectTo(copy, 0, 0);
    copy->connectTo(sink1, 0, 0);
    copy->connectTo(sink2, 0, 0);

    for (int block = 0; block < 6; ++block) {
        a->emitRamp(64, 64.0 * block);
        b->emitRamp(64, 64.0 * block);
        late->emitRamp(64, 64.0 * block);
        if (block == 3)
            a->setOutputs(48000.0, {{0, 0, 16}, {1, 1, 16}});
        runComposite(composite);
        mix->process();
        copy->process();
        sink1->process();
        if (block % 2 == 0)
            sink2->process();
    }
    EXPECT_FALSE(composite->linkDelays.isEmpty()) << "the channels of a were aligned to b's latency";
    EXPECT_LT(0, context->usedSlotCount());
    tearDownGraph();
    EXPECT_EQ(0, context->usedSlotCount());
}

} // namespace
} // namespace qor::test
