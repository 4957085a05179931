#include "MetersTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qor::test {
namespace {

using Heard = std::vector<std::string>;

class VizExchangeTest : public MetersTest {
protected:
    void SetUp() override
    {
        MetersTest::SetUp();
        editor = &openMeterEditor();
    }
    Editor* editor = nullptr;
};

TEST_F(VizExchangeTest, StartBecomesTheProcessorAsksForSlotNamesAndTicksRequestData)
{
    EXPECT_EQ(exchange, editor->client->vizProcessor);
    EXPECT_EQ(8, exchange->idleLimit);
    EXPECT_DOUBLE_EQ(30.0, exchange->getFrameRate());
    auto* timer = dynamic_cast<CTimer*>(exchange->findChild(CString("timer")));
    ASSERT_NE(nullptr, timer);
    EXPECT_NEAR(0.020, timer->period(), 1e-12);
    const Heard atStart = sentSince(*editor);
    ASSERT_FALSE(atStart.empty());
    EXPECT_EQ("request-export-slot-names", atStart.back());
    EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_EQ(Heard({"request-viz-data"}), sentSince(*editor));
}

TEST_F(VizExchangeTest, IdleLimitFollowsTheRate)
{
    struct Row {
        const char* fps;
        int32_t limit;
    };
    for (const Row& row : {Row{"1", 0}, Row{"2", 1}, Row{"", 0}, Row{"30.0", 8}, Row{"0.2", 0}}) {
        closeEditors();
        openMeterEditor(row.fps);
        EXPECT_EQ(row.limit, exchange->idleLimit) << row.fps;
        EXPECT_GE(exchange->getFrameRate(), 1.0);
    }
}

TEST_F(VizExchangeTest, RecordsComeInTimeOrderAcrossReplies)
{
    RecordingVizListener a;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    // Due at once (equal to the packet time), later ones wait.
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 1.0}, {.time = 3.0}, {.time = 2.0}, {.time = 2.0}}}})));
    EXPECT_EQ(Heard({"m@1"}), a.heard);
    EXPECT_EQ(3, exchange->pendingCount());
    // The reply that reaches 2.0 delivers the two queued records first, in arrival order.
    a.heard.clear();
    EXPECT_EQ("", feed(vizReply(2.5, {{"m", {{.time = 2.5}}}})));
    EXPECT_EQ(Heard({"m@2", "m@2", "m@2.5"}), a.heard);
    a.heard.clear();
    EXPECT_EQ("", feed(vizReply(3.0, {})));
    EXPECT_EQ(Heard({"m@3"}), a.heard);
    EXPECT_EQ(0, exchange->pendingCount());
}

TEST_F(VizExchangeTest, ClearDropsQueuedRecordsAndClearsEveryEntry)
{
    RecordingVizListener a;
    RecordingVizListener b;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    exchange->addVizListener(&b, CString("n"), -1, -1, -1);
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 2.0}}}})));
    editor->client->onClearClient();
    pumpPending();
    EXPECT_EQ(0, exchange->pendingCount());
    EXPECT_EQ("", feed(vizReply(5.0, {})));
    EXPECT_EQ(Heard({"clear"}), a.heard);
    EXPECT_EQ(Heard({"clear"}), b.heard);
}

TEST_F(VizExchangeTest, AListenerRegisteredTwiceHoldsOneEntry)
{
    RecordingVizListener a;
    sentSince(*editor);
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    exchange->addVizListener(&a, CString("m"), -1, 3, 3);
    EXPECT_EQ(Heard({"listen-viz"}), sentSince(*editor));
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.channel = 1, .group = 1, .time = 1.0}}}})));
    EXPECT_EQ(Heard({"m@1"}), a.heard);
    exchange->removeVizListener(&a, CString("m"));
    EXPECT_EQ(Heard({"unlisten-viz"}), sentSince(*editor));
    EXPECT_EQ(0, exchange->registry.count());
    exchange->removeVizListener(&a, CString("m"));
    EXPECT_TRUE(sentSince(*editor).empty());
}

TEST_F(VizExchangeTest, GroupCountsEndOrSkip)
{
    RecordingVizListener a;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    // A count of 0 ends the packet: the bytes after it are never read.
    ByteWriter ended;
    ended.f64(1.0).i32(0).i32(1).str("m").append(meterFrame({.time = 1.0}));
    EXPECT_EQ("", feed(ended.bytes));
    EXPECT_TRUE(a.heard.empty());
    // A negative count carries a name and no records; the next group is read.
    ByteWriter skipped;
    skipped.f64(1.0).i32(-4).str("m").i32(1).str("m").append(meterFrame({.time = 1.0})).i32(0);
    EXPECT_EQ("", feed(skipped.bytes));
    EXPECT_EQ(Heard({"m@1"}), a.heard);
}

TEST_F(VizExchangeTest, EntriesFilterBySlotGroupAndChannel)
{
    RecordingVizListener own;
    RecordingVizListener slot2;
    RecordingVizListener group1;
    RecordingVizListener channel1;
    exchange->addVizListener(&own, CString("m"), -1, -1, -1);
    exchange->addVizListener(&slot2, CString("m"), 2, 0, -1);
    exchange->addVizListener(&group1, CString("m"), -1, 1, -1);
    exchange->addVizListener(&channel1, CString("m"), -1, -1, 1);
    EXPECT_EQ("", feed(vizReply(9.0, {{"m",
                                       {{.channel = 0, .group = 0, .time = 1.0},
                                        {.channel = 1, .group = 1, .time = 2.0},
                                        {.channel = -1, .group = 0, .time = 3.0},
                                        {.channel = 0, .group = 5, .time = 4.0, .exportSlot = 2},
                                        {.channel = 0, .group = 0, .time = 5.0, .exportSlot = 3}}},
                                      {"other", {{.time = 6.0}}}})));
    EXPECT_EQ(Heard({"m@1", "m@2", "m@3"}), own.heard);
    // Export-slot records pass the group filter; own records never reach a slot entry.
    EXPECT_EQ(Heard({"m@4"}), slot2.heard);
    EXPECT_EQ(Heard({"m@2"}), group1.heard);
    // Channel -1 reaches every channel filter.
    EXPECT_EQ(Heard({"m@2", "m@3"}), channel1.heard);
}

TEST_F(VizExchangeTest, AnIdleEntryIsClearedOnceAtTheLimit)
{
    RecordingVizListener a;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    // A fresh entry is never cleared by the timer.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_TRUE(a.heard.empty());
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 1.0}}}})));
    a.heard.clear();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_TRUE(a.heard.empty());
    EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_EQ(Heard({"clear"}), a.heard);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_EQ(Heard({"clear"}), a.heard);
}

// Once more than the idle limit of replies in a row has changed nothing shown (they carried no
// record: the audio side is not processing; or their records changed nothing a listener shows:
// settled silence) and no entry waits to be cleared, the timer rests: it keeps asking, at the rest
// interval, so that the meters follow audio that returns whether or not the host makes idle calls.
// The first reply whose record changes what a listener shows brings the timer back to its rate.
TEST_F(VizExchangeTest, RepliesThatChangeNothingShownLetTheTimerRestAndStillAsk)
{
    struct Row {
        const char* what;
        bool records; // the quiet replies carry a record each
        Heard heard;  // what the listener got by the time the timer rests
    };
    const Row rows[] = {
        {"replies without records", false, {"m@1", "clear"}},
        {"records that change nothing shown",
         true,
         {"m@1", "m@2", "m@3", "m@4", "m@5", "m@6", "m@7", "m@8", "m@9", "m@10", "m@11"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        closeEditors();
        editor = &openMeterEditor();
        RecordingVizListener a;
        exchange->addVizListener(&a, CString("m"), -1, -1, -1);
        auto* timer = dynamic_cast<CTimer*>(exchange->findChild(CString("timer")));
        ASSERT_NE(nullptr, timer);
        const double rate = timer->period();
        EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 1.0}}}})));

        a.shows = false;
        int ticks = 0;
        for (; ticks < 40 && !exchange->isResting(); ++ticks) {
            EXPECT_EQ(nullptr, exchange->onTimer());
            const double t = 2.0 + ticks;
            EXPECT_EQ("", feed(row.records ? vizReply(t, {{"m", {{.time = t}}}}) : vizReply(t, {})));
        }
        EXPECT_TRUE(exchange->isResting());
        EXPECT_EQ(exchange->idleLimit + 2, ticks);
        EXPECT_EQ(row.heard, a.heard);
        EXPECT_FALSE(timer->isSleeping()) << "a resting timer still ticks";
        EXPECT_NEAR(CVizExchange::kRestInterval, timer->period(), 1e-12);

        sentSince(*editor);
        EXPECT_EQ(nullptr, exchange->onTimer());
        EXPECT_EQ(Heard({"request-viz-data"}), sentSince(*editor)) << "the resting tick asks";
        EXPECT_EQ("", feed(row.records ? vizReply(40.0, {{"m", {{.time = 40.0}}}}) : vizReply(40.0, {})));
        EXPECT_TRUE(exchange->isResting());

        a.shows = true;
        EXPECT_EQ("", feed(vizReply(41.0, {{"m", {{.time = 41.0}}}})));
        EXPECT_FALSE(exchange->isResting());
        EXPECT_NEAR(rate, timer->period(), 1e-12);
        EXPECT_FALSE(timer->isSleeping());
    }
}

// An entry that was fed and has stopped receiving is cleared at its rate before the timer rests,
// and nobody listening at all lets the timer sleep until a listener comes.
TEST_F(VizExchangeTest, TheTimerRestsOnlyOnceEveryEntryIsClearedAndSleepsWithoutListeners)
{
    RecordingVizListener a;
    RecordingVizListener b;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    exchange->addVizListener(&b, CString("n"), -1, -1, -1);
    auto* timer = dynamic_cast<CTimer*>(exchange->findChild(CString("timer")));
    ASSERT_NE(nullptr, timer);
    // Records that change nothing shown; b stops getting them after the first reply. By the last
    // tick of the loop more than the idle limit of replies was quiet: only b keeps the rate.
    a.shows = false;
    b.shows = false;
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 1.0}}}, {"n", {{.time = 1.0}}}})));
    for (int tick = 0; tick <= exchange->idleLimit; ++tick) {
        EXPECT_EQ(nullptr, exchange->onTimer());
        EXPECT_FALSE(exchange->isResting()) << "tick " << tick << ": b is not cleared yet";
        EXPECT_EQ("", feed(vizReply(2.0 + tick, {{"m", {{.time = 2.0 + tick}}}})));
    }
    EXPECT_EQ(Heard({"n@1", "clear"}), b.heard);
    EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_TRUE(exchange->isResting());

    exchange->removeVizListener(&a, CString("m"));
    exchange->removeVizListener(&b, CString("n"));
    EXPECT_EQ(nullptr, exchange->onTimer());
    EXPECT_TRUE(timer->isSleeping());
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    EXPECT_FALSE(timer->isSleeping());
    EXPECT_FALSE(exchange->isResting());
}

TEST_F(VizExchangeTest, UntrustedRepliesStayWithinBounds)
{
    RecordingVizListener a;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    // A record far ahead of its packet is dropped, not queued.
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 1.0 + CVizExchange::kMaxLead + 1.0}}}})));
    EXPECT_EQ(0, exchange->pendingCount());
    // The queue is capped.
    std::vector<MeterRecord> many(CVizExchange::kMaxPending + 10, MeterRecord{.time = 2.0});
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", many}})));
    EXPECT_EQ(CVizExchange::kMaxPending, exchange->pendingCount());
    // Non-finite times: a packet time refuses the reply, a record time drops the record.
    EXPECT_NE("", feed(vizReply(std::nan(""), {})));
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = std::nan("")}}}})));
    EXPECT_TRUE(a.heard.empty());
    // A short stream ends the reply with an error; what was delivered stays delivered.
    Bytes cut = vizReply(1.0, {{"m", {{.time = 1.0}, {.time = 1.0}}}});
    cut.resize(cut.size() - 10);
    EXPECT_NE("", feed(cut));
    EXPECT_EQ(Heard({"m@1"}), a.heard);
}

TEST_F(VizExchangeTest, ExportSlotNamesAreKeptAndAnnounced)
{
    editor->probe->follow("ui.viz-exchange", {"export-slot-names-changed"});
    ByteWriter w;
    w.i32(3).i32(4).str("four").i32(1).str("one").i32(4).str("again");
    CMemoryReader in(w.bytes.data(), static_cast<int32_t>(w.bytes.size()));
    EXPECT_EQ(nullptr, exchange->onExportSlotNames(in));
    pumpPending();
    ASSERT_EQ(2, exchange->exportSlotNames.count());
    EXPECT_EQ("one", text8(exchange->exportSlotNames.find(1)->value));
    EXPECT_EQ("again", text8(exchange->exportSlotNames.find(4)->value));
    EXPECT_EQ(Heard({"export-slot-names-changed"}), editor->probe->seen);
    // A short list keeps what was read and announces nothing.
    ByteWriter shortList;
    shortList.i32(2).i32(7).str("seven");
    CMemoryReader cut(shortList.bytes.data(), static_cast<int32_t>(shortList.bytes.size()));
    EXPECT_NE("", takeMessage(exchange->onExportSlotNames(cut)));
    pumpPending();
    EXPECT_EQ(1, exchange->exportSlotNames.count());
    EXPECT_EQ(1u, editor->probe->seen.size());
}

TEST_F(VizExchangeTest, TeardownLetsTheClientGoAndUnlistens)
{
    RecordingVizListener a;
    exchange->addVizListener(&a, CString("m"), -1, -1, -1);
    sentSince(*editor);
    exchange->uninit();
    EXPECT_EQ(nullptr, editor->client->vizProcessor);
    EXPECT_EQ(Heard({"unlisten-viz"}), sentSince(*editor));
}

} // namespace
} // namespace qor::test
