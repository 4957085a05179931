// UI parameters: their sources, notices, activity, value access and edits; the update handler's
// modes; the change group; the group selector; the range object.
#include "ParamsTestSupport.h"

#include "Core/SettingsTestRoots.h"

#include "Core/CSharedAttribute.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParamChangeGroup.h"
#include "UI/Parameters/CValueList.h"

#include <algorithm>

namespace qor::test {
namespace {

// Tests UI parameters by pushing values through them in both directions. Automation goes in from
// the host side through a bridge to a UI parameter, and the owner object records the notices it
// gets in `heard`. Edits go out from the UI parameter as client messages, which the tests read
// back in order with `sentSince`. That record and `heard` build up during a test, so they are
// drained or cleared just before the step under test. Where a written value is read back,
// `pumpPending` usually runs first. The later tests put change groups, the group selector and the
// range object on top of the same bridges.
const char kDelay[] = "plugin.modMain.delay";
const char kPhase[] = "plugin.modMain.phase";
const char kGroupSel[] = "plugin.modMain.groupsel";

// Shared ground for the tests: three parameters are defined and the instance is started before a
// test body runs, so a body only has to open an editor and name its bridges.
class UIParamTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        // The list gives one value per element, so this parameter has 0.25 at element 0 and 0.75
        // at element 1. The undo test below relies on 0.25 being the starting value of element 0
        // in groups 0 and 1.
        delay = defineParam(kDelay, {0.25, 0.75});
        phase = defineParam(kPhase, {0.0});
        groupsel = defineParam(kGroupSel, {0.0}, true);
        start();
    }
    CAudioParam* delay = nullptr;
    CAudioParam* phase = nullptr;
    CAudioParam* groupsel = nullptr;
    SettingsTestRoots settings{"ui-params"};
};

// Creation is refused when the parent is an object without UI parameter support. The caller gets a
// null pointer, and the reason comes back through the `failure` argument.
TEST_F(UIParamTest, TheParentMustHandleUIParameters)
{
    Editor& editor = openRecordingEditor();
    CObject* plain = make<CObject>(editor.ui, "core:object", "plain", {});
    std::string failure;
    EXPECT_EQ(nullptr, uiParam(plain, "ui-param", {}, &failure));
    EXPECT_EQ(failure, "Parent object does not support ui-param.");
}

// With both sources named, the shared attribute is used and the bridge pointer stays null.
// Everything that would come from the bridged parameter therefore falls back: one element, and a
// range of 0 to 0.
TEST_F(UIParamTest, ASharedAttributeWinsOverABridge)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CObject* shared = make<CSharedAttribute>(editor.ui, "core:shared-attribute", "setting",
                                             {{"attribute", "value"}, {"def-value", "0.8"}, {"is-global", "false"}});
    ASSERT_NE(nullptr, shared);
    CParamOwner* o = owner(editor);
    CUIParam* p = uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}, {"shared-attribute", "ui.setting"}});
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p->bridge, nullptr);
    EXPECT_TRUE(p->active);
    EXPECT_EQ(p->getElementCount(), 1);
    EXPECT_EQ(p->getMinValue(0), 0.0);
    EXPECT_EQ(p->getMaxValue(0), 0.0);
    o->heard.clear();
    // Without a bridge there is no path from this parameter to the owner, so automating it has to
    // stay unheard.
    automate(delay, 0, {1.0});
    EXPECT_TRUE(o->heard.empty());
    CParamValueRecord record;
    // The attribute holds text with four decimals, so 0.123456 arrives as 0.1235. The digits are
    // chosen so that cutting off instead of rounding would give 0.1234 and fail.
    record.v[0] = 0.123456;
    p->setConvertedValues(0, record);
    pumpPending();
    EXPECT_EQ(text8(shared->getAttr(CString("value"))), "0.1235");
}

// A change request reaches the owner when its group is the parameter's own or 9999. The group here
// is 0, so a request for group 1 is dropped. The recorded notice reads: name, first element,
// element count.
TEST_F(UIParamTest, NoticesFollowGroupsReplacingAndDeferral)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    CUIParam* p = uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}});
    ASSERT_NE(nullptr, p);
    struct Case {
        const char* group;
        const char* replacing;
        const char* expected; // "" for no notice
    };
    // A replacing request keeps its offset but reports a count of 0, so offset 3 and count 5
    // become "3 0". Without the flag both numbers pass through as "3 5".
    for (const Case& c : {Case{"0", "1", "change ui-param 3 0"}, Case{"0", "0", "change ui-param 3 5"},
                          Case{"1", "0", ""}, Case{"9999", "0", "change ui-param 3 5"}}) {
        o->heard.clear();
        CAttrMap args;
        args[CString("group")].setFromText(CString(c.group));
        args[CString("element-offset")].setInt(3);
        args[CString("element-count")].setInt(5);
        args[CString("is-replacing")].setFromText(CString(c.replacing));
        ASSERT_EQ(nullptr, p->onParamChange(args));
        EXPECT_EQ(o->heard, *c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.group << " " << c.replacing;
    }
    struct IndexCase {
        const char* index;
        int32_t group;
    };
    // The index is parsed from text: the hexadecimal form "0x1" gives 1, and text that is no
    // number gives -1.
    for (const IndexCase& c : {IndexCase{"0x1", 1}, IndexCase{"abc", -1}}) {
        CAttrMap args;
        args[CString("index")].setText(CString(c.index));
        ASSERT_EQ(nullptr, p->onGroupChange(args));
        EXPECT_EQ(p->group, c.group) << c.index;
    }
    o->heard.clear();
    CAttrMap same;
    same[CString("index")].setText(CString("abc"));
    // The loop above left the group at -1, and "abc" gives -1 again. A group change that changes
    // nothing must not notify the owner.
    ASSERT_EQ(nullptr, p->onGroupChange(same));
    EXPECT_TRUE(o->heard.empty());

    // Deferred notices flush as runs; a full request flushes as (0, 0).
    p->group = 0;
    // From here requests are collected instead of passed on. The group has to be 0 again first,
    // because the index cases left it at -1.
    p->deferNotices();
    // Neighbouring elements join into one run: 0 and 1 become offset 0 with count 2, while 5, 6
    // and 7 become offset 5 with count 3. The gap at 2 to 4 keeps the runs apart.
    for (int32_t first : {0, 1, 5, 6, 7}) {
        CAttrMap args;
        args[CString("element-offset")].setInt(first);
        args[CString("element-count")].setInt(1);
        ASSERT_EQ(nullptr, p->onParamChange(args));
    }
    // Cleared between the requests and the flush, so the list compared below holds just what the
    // flush itself sends.
    o->heard.clear();
    ASSERT_EQ(nullptr, p->flushElementUpdates());
    EXPECT_EQ(o->heard, (std::vector<std::string>{"change ui-param 0 2", "change ui-param 5 3"}));
    o->heard.clear();
    ASSERT_EQ(nullptr, p->flushElementUpdates()); // not deferring
    EXPECT_TRUE(o->heard.empty());
    // A flush also ends the deferral, so it has to be switched on again for the next round.
    p->deferNotices();
    CAttrMap replacing;
    replacing[CString("element-offset")].setInt(4);
    // While deferred, a replacing request turns into a full one and loses its offset: 4 is
    // reported as 0 with count 0. Sent at once, as in the first table, it would have kept the
    // offset.
    replacing[CString("is-replacing")].setInt(1);
    ASSERT_EQ(nullptr, p->onParamChange(replacing));
    ASSERT_EQ(nullptr, p->flushElementUpdates());
    EXPECT_EQ(o->heard, std::vector<std::string>{"change ui-param 0 0"});
}

// The `element` attribute is a base that is added to the index passed to the accessors. A base of
// -1 switches the UI parameter off: it has no elements and is inactive, even though its bridge is
// valid.
TEST_F(UIParamTest, ANegativeElementIsInactiveAndOffsetsAddUp)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    CUIParam* off = uiParam(o, "ui-param-off", {{"bridge", "ui.delay-bridge"}, {"element", "-1"}});
    CUIParam* p = uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}, {"element", "2"}});
    ASSERT_NE(nullptr, off);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(off->getElementCount(), 0);
    EXPECT_FALSE(off->active);
    automate(delay, 0, {1.0, 2.0, 3.0, 4.0});
    // Base 2 plus index 1 addresses element 3 of the parameter, the fourth automated value, 4.0.
    // The write below uses the same sum.
    EXPECT_EQ(p->getStoredValues(1).v[0], 4.0);
    sentSince(editor);
    CParamValueRecord record;
    record.v[0] = 8.0;
    p->setStoredValues(1, record);
    pumpPending();
    EXPECT_EQ(p->getStoredValues(1).v[0], 8.0);
}

// Begin and end calls nest. The undo data is created at the first change rather than at the begin,
// and it is submitted by the end that closes the outermost begin.
TEST_F(UIParamTest, AGestureIsOneUndoStepWithTheHostEdit)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    CUIParam* p = uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}});
    sentSince(editor);
    // Begin and end without a change send nothing.
    p->beginEdit(false, -1, nullptr);
    p->endEdit();
    EXPECT_TRUE(sentSince(editor).empty());
    // The flag is reset by hand so that the empty gesture above leaves nothing behind for the
    // nested one that follows.
    p->pendingBeginEdit = false;

    instance.gestures.clear();
    // Two begins need two ends. The host must still see a single begin and end pair for the
    // parameter, which the gesture list below checks.
    p->beginEdit(false, -1, nullptr);
    p->beginEdit(false, -1, nullptr);
    CParamValueRecord record;
    for (double v : {0.6, 0.7}) {
        record.v[0] = v;
        p->setConvertedValues(0, record);
    }
    // This closes the inner level only, so the two changes are out but no submit follows yet. The
    // second end sends it.
    p->endEdit();
    EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"create-undo-data", "change-param", "change-param"}));
    p->endEdit();
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"submit-undo-data"});
    EXPECT_EQ(instance.gestures,
              (std::vector<RecordingInstance::Gesture>{{true, kDelay, 0, 0}, {false, kDelay, 0, 0}}));
    int32_t position = 0;
    const std::vector<std::string> steps = history(base, position);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.back(), std::string(kDelay) + " change (1)");
    pumpPending();
    EXPECT_NEAR(p->getConvertedValues(0).v[0], 0.7, 1e-12);

    // Copying to the own group does nothing.
    p->copyValuesToGroup(0);
    EXPECT_TRUE(sentSince(editor).empty());
}

// Linked controls: the pressed one changes first, the linked one joins at its first change, both
// end at the release. The step holds both groups from before the first change.
TEST_F(UIParamTest, ControlsMovingOneParameterInOneGestureShareOneUndoStep)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    CUIParam* pressed = uiParam(o, "ui-param-r", {{"bridge", "ui.delay-bridge"}});
    CUIParam* linked = uiParam(o, "ui-param-l", {{"bridge", "ui.delay-bridge"}});
    // The controls now sit on different groups, 1 and 0, so they write separate values of one
    // parameter.
    pressed->group = 1;
    int32_t position = 0;
    // The step count is taken before the gesture, so the check below measures the difference and
    // does not depend on what the history already holds.
    const size_t steps = history(base, position).size();
    sentSince(editor);
    pressed->beginEdit(false, -1, nullptr);
    linked->beginEdit(false, -1, nullptr);
    CParamValueRecord record;
    // Three changes follow, two from the pressed control and one from the linked one. They must
    // lie between one create and one submit.
    record.v[0] = 0.6;
    pressed->setConvertedValues(0, record);
    record.v[0] = 0.7;
    pressed->setConvertedValues(0, record);
    linked->setConvertedValues(0, record);
    pressed->endEdit();
    linked->endEdit();
    EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"create-undo-data", "change-param", "change-param",
                                                           "change-param", "submit-undo-data"}));
    // This call also refreshes `position`, which the step back below starts from.
    ASSERT_EQ(history(base, position).size(), steps + 1);
    // The converted value 0.7 is stored as 40.0, so the plain value is compared here and not the
    // one that was passed in.
    EXPECT_NEAR(delay->currentValue(1, 0), 40.0, 1e-9);
    EXPECT_NEAR(delay->currentValue(0, 0), 40.0, 1e-9);
    // One step back must restore both groups to 0.25. Group 0 changed last, so its old value must
    // have been kept as well.
    editor.client->setUndoHistoryPos(position - 1);
    EXPECT_EQ(delay->currentValue(1, 0), 0.25);
    EXPECT_EQ(delay->currentValue(0, 0), 0.25);
}

// Automation is reported as offset 0 with count 1. The stored value is the plain 42.0, without
// conversion.
TEST_F(UIParamTest, HostAutomationReachesTheControl)
{
    Editor& editor = openEditor();
    bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    CUIParam* p = uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}});
    o->heard.clear();
    automate(delay, 0, {42.0});
    EXPECT_EQ(o->heard, std::vector<std::string>{"change ui-param 0 1"});
    EXPECT_EQ(p->getStoredValues(0).v[0], 42.0);
}

// Registering a name hands out rising ids, even when the name is repeated. A new UI parameter of
// that name fills id 0, and id 1 stays empty, which keeps the owner inactive.
TEST_F(UIParamTest, NamedModeServesTheLowerIdAndWaitsForActivity)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    bridge(editor, "idle-bridge", "");
    CParamOwner* o = owner(editor);
    EXPECT_EQ(o->registerUIParamName(CString(".ui-param")), 0);
    EXPECT_EQ(o->registerUIParamName(CString(".ui-param")), 1);
    CUIParam* p = uiParam(o, "ui-param", {{"bridge", "ui.delay-bridge"}});
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(o->namedParam(0), p);
    EXPECT_EQ(o->namedParam(1), nullptr);
    EXPECT_FALSE(o->active); // id 1 holds nothing
    // With this set, the empty id 1 no longer holds notices back. The recorded text then gives the
    // id, the first element and the count.
    o->ignoreMissing = true;
    o->heard.clear();
    automate(delay, 0, {1.0});
    EXPECT_EQ(o->heard, std::vector<std::string>{"named 0 0 1"});

    // This owner has its single name filled, but by a UI parameter that is itself inactive. Being
    // present is not enough: the owner stays inactive and hears nothing.
    CParamOwner* idle = owner(editor, "idle-owner");
    idle->registerUIParamName(CString(".ui-param"));
    ASSERT_NE(nullptr, uiParam(idle, "ui-param", {{"bridge", "ui.idle-bridge"}}));
    EXPECT_FALSE(idle->active);
    EXPECT_TRUE(idle->heard.empty());
}

TEST_F(UIParamTest, TheDecimalReaderAndTheDisplayedNumber)
{
    struct Case {
        const char* text;
        double value;
    };
    // Point and comma both work as the decimal mark, and a leading minus is accepted but a plus is
    // not. Any stray character or second mark makes the whole result 0 instead of keeping the
    // digits read so far. An overlong whole part stops at a fixed ceiling, and its fraction is
    // dropped.
    for (const Case& c : {Case{"1.5", 1.5}, Case{"-0,25", -0.25}, Case{"12 ms", 0.0}, Case{"", 0.0}, Case{"1.2.3", 0.0},
                          Case{"+1", 0.0}, Case{"99999999999999999999999999.5", 999999999999999999.0}}) {
        // The comparison allows a few units in the last place, since the largest value has more
        // digits than a double can hold exactly.
        EXPECT_DOUBLE_EQ(CUIParam::readDecimal(CString(c.text)), c.value) << c.text;
    }
}

// The group keeps one undo transaction open while its members are edited, and names the committed
// step after the parameters that changed.
TEST_F(UIParamTest, TheChangeGroupTitlesOnlyWhatChanged)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    bridge(editor, "phase-bridge", kPhase);
    CParamOwner* o = owner(editor);
    CUIParam* d = uiParam(o, "ui-param-d", {{"bridge", "ui.delay-bridge"}});
    CUIParam* p = uiParam(o, "ui-param-p", {{"bridge", "ui.phase-bridge"}});
    sentSince(editor);
    CUIParamChangeGroup group;
    group.setClient(editor.client);
    // Nothing has changed yet, so the open transaction is removed rather than submitted, and a new
    // one is opened in its place. An empty commit thus adds no undo step.
    group.commit(CString());
    EXPECT_EQ(sentSince(editor),
              (std::vector<std::string>{"create-undo-data", "remove-undo-data", "create-undo-data"}));
    group.add(d);
    group.add(p);
    // Adding a member a second time is ignored, so the count stays at 2.
    group.add(d);
    EXPECT_EQ(group.params.count(), 2);
    CParamValueRecord record;
    record.v[0] = 0.9;
    // Both parameters are in the group but just this one is edited, so the title must name the
    // delay alone.
    d->setConvertedValues(0, record);
    group.commit(CString());
    int32_t position = 0;
    EXPECT_EQ(history(base, position).back(), std::string(kDelay) + " change (1)");
    EXPECT_EQ(d->bridge->getParamInfo().visualName, kDelay);
    sentSince(editor);
    group.add(d);
    d->setConvertedValues(0, record);
    // Finishing does not submit by itself, even after an edit. The count of 0 below pins that
    // down.
    group.finish();
    std::vector<std::string> sent = sentSince(editor);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "submit-undo-data"), 0);
    group.commitAndReopen();
    // The newest create message must carry the id the group now holds, otherwise later edits would
    // be tied to a different transaction.
    EXPECT_EQ(lastArgs(editor, "create-undo-data", 1), std::vector<int32_t>{group.undoId});
    sent = sentSince(editor);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "create-undo-data"), 1);
    // The transaction still open goes with its owner.
    const int32_t open = group.undoId;
    group.release();
    EXPECT_EQ(sentSince(editor), std::vector<std::string>{"remove-undo-data"});
    EXPECT_EQ(editor.client->openUndoIds.find(open), nullptr);
}

// Two UI parameters of one bridge (two channels of one parameter) in one change group: the
// second add keeps the group's transaction, so the edit through either is one undo step.
// Driven here on the group itself, as no control of the product reaches it: the product's change
// groups are its control arrays' (each adds its one UI parameter of values, as the correlation
// meter window's selectors do) and its control surfaces' (the global settings window's sliders,
// whose UI parameters edit settings and have no bridge, so the group never adds them). A control
// surface whose layers name two channels of one parameter would add a second one of one bridge.
TEST_F(UIParamTest, TwoUIParametersOfOneBridgeMakeOneUndoStep)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    CParamOwner* o = owner(editor);
    CUIParam* left = uiParam(o, "ui-param-l", {{"bridge", "ui.delay-bridge"}});
    CUIParam* right = uiParam(o, "ui-param-r", {{"bridge", "ui.delay-bridge"}});
    ASSERT_TRUE(left != nullptr && right != nullptr);
    // Everything below rests on both UI parameters sharing the very same bridge object, not two
    // bridges for one parameter.
    ASSERT_EQ(left->bridge, right->bridge);
    CUIParamChangeGroup group;
    group.setClient(editor.client);
    int32_t before = 0;
    const size_t steps = history(base, before).size();
    CParamValueRecord record;
    record.v[0] = 0.9;
    // The second add is tried both after a change has already gone out and before any change. In
    // the first case, dropping the transaction would lose the edit of the left one.
    for (const bool sentBetween : {false, true}) {
        SCOPED_TRACE(sentBetween ? "a change sent before the second add" : "both added first");
        sentSince(editor);
        group.add(left);
        if (sentBetween)
            left->setConvertedValues(0, record);
        group.add(right);
        if (!sentBetween)
            right->setConvertedValues(0, record);
        group.commit(CString());
        const std::vector<std::string> sent = sentSince(editor);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "remove-undo-data"), 0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "submit-undo-data"), 1);
        // The second round writes a different value from the first, 0.4 after 0.9, so it is a real
        // change and earns its own step.
        record.v[0] = 0.4;
    }
    int32_t position = 0;
    const std::vector<std::string> after = history(base, position);
    // Each round commits once, which makes two new steps for the two rounds.
    ASSERT_EQ(after.size(), steps + 2);
    EXPECT_EQ(after.back(), std::string(kDelay) + " change (1)");
    group.release();
}

// The selector follows its parameter inwards and writes to it outwards, with whole group numbers
// on its side.
TEST_F(UIParamTest, TheSelectorMirrorsItsParameterAndBoundsByItsList)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "groupsel-bridge", kGroupSel);
    auto* selector = make<CParamGroupSelector>(editor.ui, "ui:param-group-selector", "groupsel",
                                               {{"interface-client", "ui.interface-client"}});
    ASSERT_NE(nullptr, selector);
    CUIParam* p = uiParam(selector, "ui-param-group", {{"bridge", "ui.groupsel-bridge"}});
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(selector->active);
    struct Case {
        double value;
        int32_t group;
    };
    // Values round to the nearest whole number, with halves going away from zero: 1.5 gives 2 and
    // -0.5 gives -1, while 2.49 goes down to 2.
    for (const Case& c : {Case{1.5, 2}, Case{2.49, 2}, Case{-0.5, -1}, Case{3.0, 3}}) {
        automate(groupsel, 0, {c.value});
        EXPECT_EQ(selector->groupIndex, c.group) << c.value;
    }
    // An index the selector takes is written to the parameter; the same index is silent.
    sentSince(editor);
    ASSERT_EQ(nullptr, selector->setGroupIndex(5));
    EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"change-param"}));
    // The message is already sent at this point, but the parameter's value is checked after the
    // pending work has run.
    pumpPending();
    EXPECT_EQ(groupsel->currentValue(0, 0), 5.0);
    ASSERT_EQ(nullptr, selector->setGroupIndex(5));
    EXPECT_TRUE(sentSince(editor).empty());
}

TEST_F(UIParamTest, TheSelectorTakesOnlyGroupsOfItsList)
{
    Editor& editor = openRecordingEditor();
    auto* list = make<CValueList>(editor.ui, "ui:value-list-manual", "groups", {});
    ASSERT_NE(nullptr, list);
    auto* selector =
        make<CParamGroupSelector>(editor.ui, "ui:param-group-selector", "groupsel",
                                  {{"interface-client", "ui.interface-client"}, {"active-groups-list", "ui.groups"}});
    ASSERT_NE(nullptr, selector);
    CStringArray entries;
    entries.add(CString("B;2"));
    entries.add(CString("C;3"));
    // The list is filled after the selector was made, so the selector has to work with the list's
    // present entries and not with those at its creation.
    ASSERT_EQ(nullptr, list->setValues(entries));
    struct Case {
        int32_t asked;
        int32_t taken;
    };
    // A request for 0 is not among the listed groups and ends up as 1, while 2 is taken as asked.
    // The value -1 passes through without being matched to the list.
    for (const Case& c : {Case{0, 1}, Case{2, 2}, Case{-1, -1}}) {
        ASSERT_EQ(nullptr, selector->setGroupIndex(c.asked));
        EXPECT_EQ(selector->groupIndex, c.taken) << c.asked;
    }
    // With no entries left there is nothing to fall back on, so a request for 4 gives group 0.
    ASSERT_EQ(nullptr, list->setValues(CStringArray()));
    ASSERT_EQ(nullptr, selector->setGroupIndex(4));
    EXPECT_EQ(selector->groupIndex, 0);
}

// The range first takes its limits from its attributes. Once UI parameters are attached, both must
// be active, or the range collapses to 0 to 0 instead of keeping the limits it had.
TEST_F(UIParamTest, TheRangeNeedsBothParametersActive)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    bridge(editor, "idle-bridge", "");
    auto* range = make<CMinMax>(editor.ui, "ui:min-max", "range", {{"min", "-1"}, {"max", "1"}});
    ASSERT_NE(nullptr, range);
    EXPECT_EQ(range->min, -1.0);
    EXPECT_EQ(range->max, 1.0);
    ASSERT_NE(nullptr, uiParam(range, "ui-param-min", {{"bridge", "ui.delay-bridge"}}));
    ASSERT_NE(nullptr, uiParam(range, "ui-param-max", {{"bridge", "ui.idle-bridge"}}));
    EXPECT_EQ(range->min, 0.0); // one of two active: 0 to 0
    EXPECT_EQ(range->max, 0.0);
}

// Attribute changes wait in a queue on the object. Setting the same attribute again before the
// queue is worked off must not add a second entry.
TEST_F(UIParamTest, SetAttrIntQueuesOnceAndSkipsReadOnlyObjects)
{
    Editor& editor = openRecordingEditor();
    CParamOwner* o = owner(editor);
    ASSERT_EQ(nullptr, o->setAttrInt(CString(""), 3, false));
    EXPECT_EQ(o->attributes.findValue(CString("")), nullptr);
    CUIParam* p = uiParam(o, "ui-param", {});
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(nullptr, p->setAttrInt(CString("element"), 4, false));
    ASSERT_EQ(nullptr, p->setAttrInt(CString("element"), 5, false));
    int queued = 0;
    // The queue is linked through the attribute values themselves, so one value can hold one place
    // in it.
    for (CAttrValue* v = p->pendingSetters; v != nullptr; v = v->nextQueued())
        ++queued;
    EXPECT_EQ(queued, 1);
    p->readOnly = true;
    // A read-only object does not report a failure: the call returns null as on success, but no
    // attribute is created.
    ASSERT_EQ(nullptr, p->setAttrInt(CString("other"), 1, true));
    EXPECT_EQ(p->attributes.findValue(CString("other")), nullptr);
}

} // namespace
} // namespace qor::test
