// The parameter bridge: binding, reads from its copy, echoes, and the commands its edits send.
#include "ParamsTestSupport.h"

namespace qor::test {
namespace {

// Binds parameter bridges to parameters of the audio side and checks both directions. Changes made
// there reach the bridge's valueCache, which answers the reads, while edits on the bridge leave as
// named commands that the recording editor keeps in order. The fixture defines its parameters
// before start, and each test then opens its own editor. Binding a bridge sends commands too, so
// tests call sentSince and drop the result before the step whose commands they compare. The effect
// of an edit is read after pumpPending.
const char kDelay[] = "plugin.modMain.delay";
const char kOut[] = "plugin.modMain.out";

class BridgeTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // Two different defaults form the shared row. Elements beyond it read the first one, 0.25,
        // and several expected values below depend on that.
        delay = defineParam(kDelay, {0.25, 0.75});
        // The last argument makes this a single-group parameter, whose group 0 answers for
        // whatever group is asked.
        out = defineParam(kOut, {0.5}, true);
        start();
    }
    CAudioParam* delay = nullptr;
    CAudioParam* out = nullptr;
};

TEST_F(BridgeTest, AnUnboundBridgeReadsItsInactiveDefaults)
{
    Editor& editor = openRecordingEditor();
    sentSince(editor);
    CParamBridgeAudio* b = bridge(editor, "unbound", "");
    ASSERT_NE(nullptr, b);
    // Starts filled, so a formatter that leaves its output untouched fails the isEmpty checks.
    CString text("x");
    EXPECT_FALSE(b->isActive());
    // The normalized default is the middle of the range, unlike the stored and converted values,
    // which are 0.
    EXPECT_EQ(b->getNormalizedValue(0, 0), 0.5);
    EXPECT_EQ(b->getStoredValue(0, 0), 0.0);
    EXPECT_EQ(b->normalizedToPlain(0.3, 0), 0.0);
    EXPECT_EQ(b->plainToNormalized(3.0, 0), 0.0);
    EXPECT_TRUE(b->formatValue(text, 0, 0, -1).isEmpty());
    EXPECT_TRUE(b->formatPlain(text, 1.0, 0, 0).isEmpty());
    EXPECT_TRUE(sentSince(editor).empty());
}

TEST_F(BridgeTest, ReadsComeFromTheCopyOfTheAudioSide)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    CParamBridgeAudio* o = bridge(editor, "out-bridge", kOut);
    ASSERT_TRUE(d->isActive());
    ASSERT_TRUE(o->isActive());
    EXPECT_EQ(d->getStoredValue(1, 0), 0.75);
    EXPECT_EQ(d->getStoredValue(9, 0), 0.25); // beyond the shared row: its first element
    EXPECT_EQ(d->getStoredValue(-1, 0), 0.25);
    EXPECT_EQ(d->getStoredValue(0, 1), 0.0); // a value index beyond the element
    CString full;
    CString byDefault;
    // A last argument of -1 must give the same text as 0. The check that follows keeps two empty
    // texts from passing as equal.
    EXPECT_EQ(text8(d->formatValue(byDefault, 1, 0, -1)), text8(d->formatValue(full, 1, 0, 0)));
    EXPECT_FALSE(byDefault.isEmpty());
    // A value index beyond the element size reads nothing, also through a record.
    CString text("x");
    d->getValueText(0, 0, 1, text, 0);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(d->getRawValue(0, 0, 1).size(), 0);
    EXPECT_EQ(d->getValuesPerElement(), 1);
    // A single-group parameter reads group 0 for any group.
    automate(out, 0, {7.0});
    // Group -1 and group 3 do not exist for this parameter, yet both must give the 7 written to
    // group 0.
    for (int g : {-1, 0, 3}) {
        CParamValueRecord record;
        o->getStoredValues(g, 0, record);
        EXPECT_EQ(record.v[0], 7.0) << g;
        EXPECT_EQ(o->getElementCount(g), 1) << g;
    }
    // Unlike the single-group parameter above, this one has no elements for a negative group.
    EXPECT_EQ(d->getElementCount(-1), 0);
}

// The audio side fills a group's row at the group's first change; until then the group reads the
// shared row, and a control must find its elements there to edit them.
TEST_F(BridgeTest, AGroupWithoutElementsOfItsOwnCountsTheSharedRows)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    automate(delay, 2, {1.0, 2.0, 3.0}); // group 1 comes into being without elements
    ASSERT_EQ(d->valueCache.groupCount(), 3);
    ASSERT_EQ(d->valueCache.elementCount(1), 0);
    // Group 1 has no row of its own and counts the two shared defaults, group 2 counts its own
    // three elements, and group 3, past the three existing groups, counts none.
    const std::pair<int, int> cases[] = {{0, d->valueCache.elementCount(0)}, {1, 2}, {2, 3}, {3, 0}, {-1, 0}};
    for (const auto& [group, count] : cases)
        EXPECT_EQ(d->getElementCount(group), count) << group;
    CParamValueRecord record;
    d->getStoredValues(1, 1, record);
    // Element 1 of the empty group 1 comes from the second shared default.
    EXPECT_EQ(record.v[0], 0.75);
}

TEST_F(BridgeTest, EchoesAreAnnouncedAndAnEmptyParamUnbindsKeepingTheCopy)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    ASSERT_NE(nullptr, uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}}));
    o->heard.clear();
    automate(delay, 0, {3.0, 4.0, 5.0});
    // Three values written from element 0 are announced as offset 0 and count 3.
    EXPECT_EQ(o->heard, std::vector<std::string>{"change ui-param 0 3"});
    CParamValueRecord record;
    d->getStoredValues(0, 2, record);
    EXPECT_EQ(record.v[0], 5.0);
    // Changes of every group reach a UI parameter of any group.
    o->heard.clear();
    // This change goes straight to the parameter and not through automate, so pumpPending has to
    // follow before the UI parameter hears of it.
    delay->setValues(makeChange(CAudioParamChange::kAllGroups, 0, {1.0}, delay->info.format, true), nullptr,
                     CAudioParamChangeContext());
    pumpPending();
    // front() on an empty vector is undefined, so the test has to stop here if nothing was heard.
    ASSERT_FALSE(o->heard.empty());
    EXPECT_EQ(o->heard.front(), "change ui-param 0 0"); // replacing: (offset, 0)

    sentSince(editor);
    // Taken before the unbinding, to compare the length of the shared row afterwards.
    const int shared = d->valueCache.sharedRowLength();
    ASSERT_EQ(nullptr, d->setAttributeText(CString("param"), CString(""), true));
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"unlisten-param"});
    EXPECT_FALSE(d->isActive());
    EXPECT_EQ(d->listenId, -1);
    EXPECT_EQ(d->valueCache.sharedRowLength(), shared);
}

TEST_F(BridgeTest, AChangeBeyondTheGroupCarriesTheDefaultsInBetween)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    automate(delay, 0, {1.0, 2.0});
    sentSince(editor);
    CParamValueRecord record;
    record.v[0] = 9.0;
    // Group 0 has two elements, so writing element 5 makes six: 1 and 2 stay, elements 2 to 4 are
    // filled with 0.25, and 9 comes last. One change-param carries all of it.
    d->setStoredValues(0, 5, record);
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"change-param"});
    pumpPending();
    ASSERT_EQ(d->getElementCount(0), 6);
    const std::vector<double> expected{1.0, 2.0, 0.25, 0.25, 0.25, 9.0}; // beyond the shared row: its first
    for (int e = 0; e < 6; ++e) {
        CParamValueRecord got;
        d->getStoredValues(0, e, got);
        EXPECT_EQ(got.v[0], expected[static_cast<size_t>(e)]) << e;
    }
    EXPECT_TRUE(d->hasSentChanges());
}

TEST_F(BridgeTest, ResetsAndTransactionsSendTheirCommandsInOrder)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    sentSince(editor);

    // With true as the fourth argument the reset opens and submits a transaction of its own; with
    // false, below, it sends the reset alone.
    d->resetToDefault(0, 0, -1, true, false);
    EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"create-undo-data", "reset-param", "submit-undo-data"}));
    d->resetToDefault(0, 0, -1, false, false);
    // The last number is the undo id, -1 when the reset belongs to no transaction.
    EXPECT_EQ(lastArgs(editor, "reset-param", 4), (std::vector<int32_t>{d->listenId, 0, 0, -1}));
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"reset-param"});

    CAttrMap args;
    // The id is given as hexadecimal text and arrives as 16. The reset then joins that transaction
    // and opens none itself.
    args[CString("undo-id")].setText(CString("0x10"));
    ASSERT_EQ(nullptr, d->runEvent(CString("reset"), args));
    EXPECT_EQ(lastArgs(editor, "reset-param", 4), (std::vector<int32_t>{d->listenId, 0, 0, 16}));
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"reset-param"});

    d->submitUndo(); // no transaction
    EXPECT_TRUE(sentSince(editor).empty());
    d->beginUndo(0, false, -1, nullptr);
    // Kept because the second beginUndo replaces undoId, and the id of the first is needed to
    // check which transaction was removed.
    const int32_t first = d->undoId;
    // Beginning again while a transaction is open removes the open one before creating the next,
    // so at most one belongs to the bridge.
    d->beginUndo(0, false, -1, nullptr);
    EXPECT_EQ(lastArgs(editor, "remove-undo-data", 1), std::vector<int32_t>{first});
    EXPECT_EQ(sentSince(editor),
              (std::vector<std::string>{"create-undo-data", "remove-undo-data", "create-undo-data"}));
    EXPECT_FALSE(d->hasSentChanges());
    d->submitUndo();
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"submit-undo-data"});
    EXPECT_EQ(d->undoId, -1);
}

TEST_F(BridgeTest, ATransactionStillOpenIsRemovedWhenTheBridgeGoes)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    d->beginUndo(0, false, -1, nullptr);
    // Copied first, since the bridge no longer exists after destroyTree.
    const int32_t id = d->undoId;
    sentSince(editor);
    CObject::destroyTree(d);
    // The bridge stops listening before it removes its transaction, and the open step is removed,
    // not submitted.
    EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"unlisten-param", "remove-undo-data"}));
    EXPECT_EQ(editor.client->openUndoIds.find(id), nullptr);
}

TEST_F(BridgeTest, AMissingClientIsNeverUsed)
{
    Editor& editor = openRecordingEditor();
    sentSince(editor);
    // The parameter path is valid and only the client path leads nowhere, so the missing client
    // alone keeps this bridge inactive.
    CParamBridgeAudio* b = make<CParamBridgeAudio>(editor.ui, "ui:param-bridge", "lost",
                                                   {{"interface-client", "ui.nothing"}, {"param", kDelay}});
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(b->isActive());
    b->resetToDefault(0, 0, -1, true, false);
    b->beginUndo(0, false, -1, nullptr);
    EXPECT_TRUE(sentSince(editor).empty());
}

} // namespace
} // namespace qor::test
