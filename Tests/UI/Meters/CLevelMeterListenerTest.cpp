/*
 * Checks one meter listener between the data source and its owner: how it starts and registers,
 * which records it accepts, how it stores channel and band cells, and when those cells expire.
 * Most tests push a record straight into the listener and then compare its stored values and the
 * calls the owner heard, in order. Time comes from a clock the tests set, so expiry is exact. The
 * owner's fields, such as comboMode, rawData and acceptSingleBand, steer the listener and can be
 * changed between two records.
 */
#include "MetersTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qor::test {
namespace {

using Heard = std::vector<std::string>;

// The owner writes each call it receives into heard. The first number of an entry is the
// listener's index, -1 if it has none; a second number of -1 stands for all channels or bands
// instead of one.
class LevelMeterListenerTest : public MetersTest {
protected:
    void SetUp() override
    {
        MetersTest::SetUp();
        editor = &openMeterEditor();
        owner = meterOwner(*editor);
    }
    // An attached listener (index 0) of the owner.
    CLevelMeterListener* attached(const Attrs& attrs = {})
    {
        // Attaching makes calls to the owner too, so heard is emptied afterwards and a test sees
        // only what its own records cause.
        CLevelMeterListener* made = listener(owner, attrs);
        made->attachToOwner(0, nullptr);
        owner->heard.clear();
        return made;
    }
    void record(CLevelMeterListener* to, const MeterRecord& r)
    {
        // The temporary that owns the data lives until the end of this statement, so the pointer
        // is valid for the whole call.
        to->processVizData(CString("m"), readMeterRecord(r).get());
    }
    CValueList* channelList(const std::vector<const char*>& texts)
    {
        auto* list = make<CValueList>(editor->ui, "ui:value-list-manual", "channels", {});
        CStringArray values;
        for (const char* text : texts)
            values.add(CString(text));
        EXPECT_EQ(nullptr, list->setValues(values));
        return list;
    }
    Editor* editor = nullptr;
    CMeterOwner* owner = nullptr;
};

TEST_F(LevelMeterListenerTest, StartChecksItsNameOwnerAndTimer)
{
    std::string failure;
    // listener() gives null when the start fails and puts the message into failure. First the name
    // is empty, then the parent is the interface itself, which is no listener owner.
    EXPECT_EQ(nullptr, listener(owner, {{"viz-name", ""}}, &failure));
    EXPECT_NE(std::string::npos, failure.find("Visual object name is not defined.")) << failure;
    EXPECT_EQ(nullptr, listener(editor->ui, {}, &failure));
    EXPECT_NE("", failure);
    struct Row {
        const char* timeout;
        bool timer;
    };
    // An empty, zero or very short timeout means no expiry and so no timer. When there is one, the
    // child found by name and the updateTimer field must agree.
    for (const Row& row : {Row{"0.01", false}, Row{"0", false}, Row{"", false}, Row{"0.250", true}}) {
        CLevelMeterListener* made = listener(owner, {{"inactive-timeout", row.timeout}});
        ASSERT_NE(nullptr, made);
        auto* timer = dynamic_cast<CTimer*>(made->findChild(CString("update-timer")));
        EXPECT_EQ(row.timer, timer != nullptr) << row.timeout;
        EXPECT_EQ(row.timer, made->updateTimer != nullptr) << row.timeout;
        if (timer != nullptr) {
            EXPECT_NEAR(0.25, timer->period(), 1e-12);
        }
        CObject::destroyTree(made);
    }
}

TEST_F(LevelMeterListenerTest, RegistersWithTheExchangeAndLeavesAtTeardown)
{
    CLevelMeterListener* made = attached();
    ASSERT_NE(nullptr, exchange->registry.find(CString("m")));
    // This record takes the full way through the exchange, which finds the listener by its name,
    // unlike record(), which calls it directly.
    EXPECT_EQ("", feed(vizReply(1.0, {{"m", {{.time = 1.0, .level = 0.5, .peak = 0.5}}}})));
    EXPECT_EQ(1, made->channelCount());
    EXPECT_EQ(1, made->bandCount());
    CObject::destroyTree(made);
    // The entry has to go with the object, or the exchange would still find a listener that no
    // longer exists.
    EXPECT_EQ(nullptr, exchange->registry.find(CString("m")));
}

TEST_F(LevelMeterListenerTest, ARecordSetsChannelAndBandValues)
{
    CLevelMeterListener* made = attached();
    record(made, {.level = 0.5, .peak = 0.8});
    // The count is reported before any value, so the owner can make room first, and "changed"
    // closes the sequence.
    EXPECT_EQ(Heard({"count 0", "channel 0 0", "band 0 0", "changed"}), owner->heard);
    CLevelMeterListener::CMeterValue value;
    // The second argument selects the peak: 20 * log10(0.8) = -1.938, against -6.021 for the level
    // 0.5. The band arrays checked below keep the plain linear values.
    EXPECT_TRUE(made->getChannelValue(0, true, value));
    EXPECT_NEAR(-1.938, value.value, 1e-3);
    EXPECT_TRUE(made->getChannelValue(0, false, value));
    EXPECT_NEAR(-6.021, value.value, 1e-3);
    EXPECT_TRUE(value.positive);
    EXPECT_DOUBLE_EQ(0.5, made->bandLevels[0]);
    EXPECT_DOUBLE_EQ(0.8, made->bandPeaks[0]);
    // A negative value reads its magnitude in decibels, with the sign flag off.
    record(made, {.level = -0.5, .peak = -0.5});
    made->getChannelValue(0, false, value);
    EXPECT_NEAR(-6.021, value.value, 1e-3);
    EXPECT_FALSE(value.positive);
    // Raw data keeps the values.
    owner->rawData = true;
    record(made, {.level = -0.5, .peak = -0.5});
    made->getChannelValue(0, false, value);
    EXPECT_DOUBLE_EQ(-0.5, value.value);
    EXPECT_TRUE(value.positive);
}

TEST_F(LevelMeterListenerTest, CombinationsFollowTheComboMode)
{
    CLevelMeterListener* made = attached();
    struct Row {
        int32_t mode;
        std::vector<double> values;
        double result;
        bool has;
    };
    // The average is (1 + 2 + 6) / 3 = 3 and the quadratic mean sqrt((9 + 16) / 2) = sqrt(12.5).
    // The maximum search starts at -1e8, so -2e8 reads as -1e8. An unknown mode gives 0 but still
    // counts as a result, whereas an empty set gives 0 and false.
    for (const Row& row : {Row{CLevelMeterListenerOwner::comboAvg, {1, 2, 6}, 3.0, true},
                           Row{CLevelMeterListenerOwner::comboRms, {3, 4}, std::sqrt(12.5), true},
                           Row{CLevelMeterListenerOwner::comboMin, {2, 5}, 2.0, true},
                           Row{CLevelMeterListenerOwner::comboMax, {2, 5}, 5.0, true},
                           Row{CLevelMeterListenerOwner::comboSum, {2, 5}, 7.0, true},
                           Row{CLevelMeterListenerOwner::comboMax, {}, 0.0, false},
                           Row{CLevelMeterListenerOwner::comboMax, {-2e8}, -1e8, true}, Row{9, {2}, 0.0, true}}) {
        owner->comboMode = row.mode;
        // Starts at a value no row expects, so a result of 0 shows that it was really written.
        double out = -1.0;
        EXPECT_EQ(row.has, made->combineValues(row.values, out)) << row.mode;
        EXPECT_NEAR(row.result, out, 1e-12) << row.mode;
    }
    EXPECT_NEAR(3.536, std::sqrt(12.5), 1e-3);
}

TEST_F(LevelMeterListenerTest, AFixedBandCountRefusesHigherBandsUntilReset)
{
    CLevelMeterListener* made = attached();
    // The fixed count acts as a limit: band 5 is dropped instead of growing the arrays.
    made->setBandCount(4, true);
    EXPECT_EQ(4, made->initBandCount);
    record(made, {.band = 5, .level = 0.5});
    EXPECT_EQ(4, made->bandCount());
    made->resetValues();
    record(made, {.band = 5, .level = 0.5});
    // resetValues lifts the limit, and band 5 then makes 5 + 1 = 6 bands.
    EXPECT_EQ(6, made->bandCount());
}

TEST_F(LevelMeterListenerTest, ChannelMinusOneOrNoChannelsReadsSilence)
{
    CLevelMeterListener* made = attached();
    // Both fields start with values other than the expected ones, so the failing call must
    // overwrite them. Silence is -400 with a positive sign.
    CLevelMeterListener::CMeterValue value{false, 1.0};
    EXPECT_FALSE(made->getChannelValue(0, false, value));
    EXPECT_TRUE(value.positive);
    EXPECT_DOUBLE_EQ(-400.0, value.value);
    record(made, {.level = 0.5});
    value = {false, 1.0};
    // Data is present now, yet -1 still names no channel.
    EXPECT_FALSE(made->getChannelValue(-1, true, value));
    EXPECT_TRUE(value.positive);
    EXPECT_DOUBLE_EQ(-400.0, value.value);
}

TEST_F(LevelMeterListenerTest, CellsGoStaleAfterTheTimeout)
{
    CLevelMeterListener* made = attached({{"inactive-timeout", "0.25"}});
    made->setChannelCount(2, 1);
    setClock(10.0);
    record(made, {.channel = 0, .level = 0.5});
    setClock(10.0);
    record(made, {.channel = 1, .level = 0.5});
    // Both cells are 0.2 old, within the timeout of 0.25, so this tick expires nothing.
    setClock(10.2);
    EXPECT_EQ(nullptr, made->onUpdateTimer());
    EXPECT_TRUE(made->isChannelCurrent(0));
    // Channel 0 is renewed at 10.1; channel 1 stays from 10.0.
    setClock(10.1);
    record(made, {.channel = 0, .level = 0.5});
    owner->heard.clear();
    // Channel 1 is now 0.26 old and expires; channel 0, renewed at 10.1, is only 0.16 old.
    setClock(10.26);
    EXPECT_EQ(nullptr, made->onUpdateTimer());
    EXPECT_TRUE(made->isChannelCurrent(0));
    EXPECT_FALSE(made->channelCellMap.isAllFresh(1, nullptr));
    // The band copies stay fresh until a tick at which no channel cell expires.
    EXPECT_TRUE(made->bandCellMap.cellsOf(0).find(1)->value.fresh);
    EXPECT_EQ(Heard({"band 0 -1", "changed"}), owner->heard);
    // At the next tick the band copy expires: band 0 is no longer complete, so no channel is
    // current and the listener clears itself.
    owner->heard.clear();
    setClock(10.27);
    EXPECT_EQ(nullptr, made->onUpdateTimer());
    EXPECT_EQ(Heard({"channel 0 -1", "band 0 -1", "changed"}), owner->heard);
    // Clearing removes the cell itself, while expiry alone leaves it in the map marked as not
    // fresh.
    EXPECT_EQ(nullptr, made->bandCellMap.cellsOf(0).find(1));
}

TEST_F(LevelMeterListenerTest, SingleBandGroupAndChannelFilters)
{
    CLevelMeterListener* made = attached();
    // Only band 2 passes, and it is stored as band 0: one band with the level 0.2.
    owner->acceptSingleBand = 2;
    record(made, {.band = 1, .level = 0.1});
    record(made, {.band = 2, .level = 0.2});
    record(made, {.band = 3, .level = 0.3});
    ASSERT_EQ(1, made->bandCount());
    EXPECT_DOUBLE_EQ(0.2, made->bandLevels[0]);
    // -1 switches the single band filter off.
    owner->acceptSingleBand = -1;
    // Another group than the selector's is dropped unless every group is shown.
    record(made, {.channel = 1, .group = 1, .level = 0.4});
    EXPECT_EQ(1, made->channelCount());
    owner->showAllChannels = true;
    record(made, {.channel = 1, .group = 1, .level = 0.4});
    EXPECT_EQ(2, made->channelCount());
    // Indexes out of bounds are dropped.
    for (const MeterRecord& r : {MeterRecord{.channel = -1}, MeterRecord{.channel = CLevelMeterListener::kMaxIndex},
                                 MeterRecord{.band = -1}, MeterRecord{.band = CLevelMeterListener::kMaxIndex}}) {
        // kMaxIndex is the first index refused. The drop must come before the arrays are sized, so
        // both counts stay as they were.
        record(made, r);
        EXPECT_EQ(2, made->channelCount());
        EXPECT_EQ(1, made->bandCount());
    }
    // Without a list a record of channel 3 makes four channels.
    record(made, {.channel = 3, .level = 0.1});
    // The arrays grow to the highest index plus one.
    EXPECT_EQ(4, made->channelCount());
}

TEST_F(LevelMeterListenerTest, AChannelListRoutesAndDrops)
{
    CValueList* list = channelList({"B", "A"});
    CLevelMeterListener* made = listener(owner, {});
    // With a list the channel count is fixed on attaching, so no "count" entry appears for the
    // records below.
    made->attachToOwner(0, list);
    EXPECT_EQ(2, made->channelCount());
    owner->heard.clear();
    record(made, {.channel = 0, .level = 0.5});
    record(made, {.channel = 1, .level = 0.25});
    record(made, {.channel = 2, .level = 1.0});
    // The list puts the first two channels in reverse places: record channel 0 is stored at 1 and
    // channel 1 at 0. Channel 2 is not listed and leaves neither a value nor a call.
    EXPECT_EQ(Heard({"channel 0 1", "band 0 0", "changed", "channel 0 0", "band 0 0", "changed"}), owner->heard);
    EXPECT_DOUBLE_EQ(0.5, made->channelBandLevels[1][0]);
    EXPECT_DOUBLE_EQ(0.25, made->channelBandLevels[0][0]);
    EXPECT_EQ(2, made->channelCount());
}

TEST_F(LevelMeterListenerTest, FrozenIgnoresAndUnfreezingClears)
{
    CLevelMeterListener* made = attached();
    record(made, {.level = 0.5});
    owner->heard.clear();
    made->setFrozen(true);
    // Band 1 would raise the band count to 2 if the record got through.
    record(made, {.band = 1, .level = 0.5});
    made->clearVizData();
    EXPECT_TRUE(owner->heard.empty());
    EXPECT_EQ(1, made->bandCount());
    made->setFrozen(false);
    // Releasing does the clearing that was refused while frozen, and reports it once for all
    // channels and all bands.
    EXPECT_EQ(Heard({"channel 0 -1", "band 0 -1", "changed"}), owner->heard);
    EXPECT_FALSE(made->isChannelCurrent(0));
}

TEST_F(LevelMeterListenerTest, AnUnattachedListenerStoresButReportsOnlyCounts)
{
    CLevelMeterListener* made = listener(owner, {});
    // Without an index the owner cannot place channel or band calls, so only the count is
    // reported, with -1 as the index. The values are still stored, and channel 1 makes two
    // channels.
    record(made, {.channel = 1, .level = 0.5});
    EXPECT_EQ(Heard({"count -1"}), owner->heard);
    EXPECT_EQ(2, made->channelCount());
}

TEST_F(LevelMeterListenerTest, TwoChannelsCombineIntoTheBand)
{
    CValueList* list = channelList({"A", "B"});
    CLevelMeterListener* made = listener(owner, {});
    made->attachToOwner(0, list);
    owner->comboMode = CLevelMeterListenerOwner::comboMax;
    record(made, {.channel = 0, .level = 0.25});
    EXPECT_TRUE(made->isChannelCurrent(0));
    EXPECT_FALSE(made->isChannelCurrent(1));
    // Channel 1 exists through the list but has no data yet, so only the current channel enters
    // the band: 0.25.
    EXPECT_DOUBLE_EQ(0.25, made->bandLevels[0]);
    record(made, {.channel = 1, .level = 0.5});
    // Both channels are current now, and the maximum of 0.25 and 0.5 is 0.5.
    EXPECT_DOUBLE_EQ(0.5, made->bandLevels[0]);
}

} // namespace
} // namespace qor::test
