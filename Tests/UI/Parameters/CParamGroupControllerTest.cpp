// The parameter group controller: which "copy-group" texts act, the titles of its undo steps, the
// bridges it collects (directly and through another controller), the group it follows, and the
// steps an operation leaves on the audio side.
#include "ParamsTestSupport.h"

#include "UI/Parameters/CParamGroupController.h"

namespace qor::test {
namespace {

// Drives the controller with its copy-group, reset-group and group-change events and checks the
// result at two ends: the commands the editor sends, and, after pumpPending, the values and undo
// steps on the audio side. A controller follows the group of a selector and applies an operation
// to its collected bridges within one transaction. Tests make the bridges and the selector first,
// because the controller finds them by path while it is being set up. Group indexes start at 0,
// whereas event texts and step titles count from 1, so a copy to "2" writes group 1.
const char kDelay[] = "plugin.modMain.delay";
const char kPhase[] = "plugin.modMain.phase";
const char kColors[] = "plugin.modMain.colors";

class ParamGroupControllerTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        delay = defineParam(kDelay, {0.0});
        phase = defineParam(kPhase, {0.0});
        colors = defineParam(kColors, {0.0}, true);
        start();
    }

    // A controller under "ui" whose children ("item", each with one attribute) exist before its
    // initChilds, as the description loader makes them.
    CParamGroupController* controller(const Editor& editor, const char* name, const char* title,
                                      const std::vector<std::pair<const char*, const char*>>& items)
    {
        // Each controller gets a class record of its own. The unique_ptr keeps the record's
        // address unchanged when the vector grows, which matters because the controller is created
        // with that address.
        records.emplace_back(std::make_unique<CObjectClass>());
        CParamGroupController::registerHandlers(records.back().get());
        CObject* made = CParamGroupController::create(records.back().get());
        EXPECT_EQ(nullptr, editor.ui->linkChild(made, CString("ui:param-group-controller"), CString(name), nullptr));
        // The attributes are in place before init, so the setup that follows can already use the
        // selector and client paths.
        for (const auto& [key, value] :
             Attrs{{"group-selector", "ui.groupsel"}, {"interface-client", "ui.interface-client"}, {"title", title}})
            EXPECT_EQ(nullptr, made->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, made->init());
        EXPECT_EQ(nullptr, made->postInit());
        for (const auto& [attribute, path] : items)
            make<CObject>(made, "core:object", "item", {{attribute, path}});
        EXPECT_EQ(nullptr, made->initChilds());
        return static_cast<CParamGroupController*>(made);
    }
    CParamGroupSelector* selector(const Editor& editor)
    {
        return make<CParamGroupSelector>(editor.ui, "ui:param-group-selector", "groupsel",
                                         {{"interface-client", "ui.interface-client"}});
    }
    // A null text leaves the argument out altogether, which is a different case from passing an
    // empty text.
    CErrorTrace* copy(CParamGroupController* c, const char* text)
    {
        CAttrMap args;
        if (text != nullptr)
            args[CString("text")].setText(CString(text));
        return c->runEvent(CString("copy-group"), args);
    }
    std::vector<std::string> steps()
    {
        // history also reports a position, which these tests do not use.
        int32_t position = 0;
        return history(base, position);
    }

    CAudioParam* delay = nullptr;
    CAudioParam* phase = nullptr;
    CAudioParam* colors = nullptr;
    std::vector<std::unique_ptr<CObjectClass>> records;
};

TEST_F(ParamGroupControllerTest, OnlyANumberOfAnotherGroupCopies)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    ASSERT_NE(nullptr, selector(editor));
    CParamGroupController* c = controller(editor, "ctl", "", {{"bridge", "ui.delay-bridge"}});
    ASSERT_EQ(c->bridges.size(), 1u);
    struct Case {
        const char* text; // null: no argument
        // The number after the last semicolon, less one: "Right;2" gives 1 and "a;b;3" gives 2.
        // Text without a readable number there, such as "Right;2;", gives -1. So does "0", by the
        // subtraction, and "-3" gives -4.
        int32_t destination;
    };
    // The own group (0) and anything below it do nothing.
    const Case cases[] = {
        {"1", 0},       {"Left;1", 0}, {"0", -1},     {"-3", -4}, {"x;0", -1},      {"Right;", -1},
        {"abc", -1},    {"2;x", -1},   {nullptr, -1}, {"", -1},   {"Right;2;", -1}, {"2", 1},
        {"Right;2", 1}, {"a;b;3", 2},  {"9", 8},      {"0x4", 3},
    };
    for (const Case& k : cases) {
        const std::string label = k.text != nullptr ? k.text : "(none)";
        EXPECT_EQ(CParamGroupController::destinationGroup(CString(k.text != nullptr ? k.text : "")), k.destination)
            << label;
        sentSince(editor);
        ASSERT_EQ(nullptr, copy(c, k.text)) << label;
        const std::vector<std::string> sent = sentSince(editor);
        // 0 is the group the controller is in, so copying to it would be a copy onto itself. No
        // transaction is opened for these cases, not even an empty one.
        if (k.destination <= 0) {
            EXPECT_TRUE(sent.empty()) << label;
            continue;
        }
        // The destination is not compared with the number of groups: the bridge sends what it can.
        ASSERT_FALSE(sent.empty()) << label;
        // Only the two ends are compared here; what lies between them is left to the tests with
        // fixed destinations.
        EXPECT_EQ(sent.front(), "create-undo-data") << label;
        EXPECT_EQ(sent.back(), "submit-undo-data") << label;
    }
}

TEST_F(ParamGroupControllerTest, ACopyIsOneTitledStepOverEveryBridge)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    bridge(editor, "phase-bridge", kPhase);
    CParamGroupSelector* groups = selector(editor);
    ASSERT_NE(nullptr, groups);
    // The two parameters get different values, so a mix-up between the bridges would show in the
    // results.
    automate(delay, 0, {3.0});
    automate(phase, 0, {-7.0});
    CParamGroupController* c =
        controller(editor, "ctl", "Mix", {{"bridge", "ui.delay-bridge"}, {"bridge", "ui.phase-bridge"}});
    sentSince(editor);
    ASSERT_EQ(nullptr, copy(c, "Right;2"));
    // Both changes lie between one create and one submit, so a single undo step covers the whole
    // copy.
    EXPECT_EQ(sentSince(editor),
              (std::vector<std::string>{"create-undo-data", "change-param", "change-param", "submit-undo-data"}));
    pumpPending();
    EXPECT_EQ(delay->currentValue(1, 0), 3.0);
    EXPECT_EQ(phase->currentValue(1, 0), -7.0);
    ASSERT_FALSE(steps().empty());
    // The copy went from index 0 to index 1, which the title shows as 1 to 2.
    EXPECT_EQ(steps().back(), "Group 1 to 2 copy (Mix)");

    // Without a title the copy's title has no parenthesis; the group followed is the selector's.
    CParamGroupController* plain = controller(editor, "plain", "", {{"bridge", "ui.delay-bridge"}});
    // The controller is already set up and follows the selector's later move; its index is read
    // after pumpPending.
    ASSERT_EQ(nullptr, groups->setGroupIndex(1));
    pumpPending();
    EXPECT_EQ(plain->groupIndex, 1);
    // The source is now group 1, which holds the 3 of the first copy. The text "4" means index 3,
    // so the title reads 2 to 4.
    ASSERT_EQ(nullptr, copy(plain, "4"));
    pumpPending();
    EXPECT_EQ(delay->currentValue(3, 0), 3.0);
    EXPECT_EQ(steps().back(), "Group 2 to 4 copy");
}

TEST_F(ParamGroupControllerTest, ResetTitlesAndTheirSteps)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    ASSERT_NE(nullptr, selector(editor));
    struct Case {
        const char* title;
        const char* step;
    };
    // Without a title the step is named after the group. With one, the title takes the place of
    // the word Group and the number moves into parentheses.
    for (const Case& t : {Case{"", "Group 1 reset"}, Case{"UI style", "UI style (1) reset"}}) {
        // Moves the value away from its default 0 in each round, so the reset has something to
        // undo and leaves a step.
        automate(delay, 0, {5.0});
        CParamGroupController* c = controller(editor, "ctl", t.title, {{"bridge", "ui.delay-bridge"}});
        sentSince(editor);
        ASSERT_EQ(nullptr, c->runEvent(CString("reset-group")));
        EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"create-undo-data", "reset-param", "submit-undo-data"}));
        pumpPending();
        EXPECT_EQ(delay->currentValue(0, 0), 0.0) << t.title;
        EXPECT_EQ(steps().back(), t.step);
        // Both rounds use the name ctl, so the first controller is removed before the second is
        // made.
        CObject::destroyTree(c);
    }
}

TEST_F(ParamGroupControllerTest, TransactionsWithoutChangesLeaveNoStep)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "colors-bridge", kColors);
    ASSERT_NE(nullptr, selector(editor));
    // Has no items and therefore no bridges, yet it still opens and submits a transaction.
    CParamGroupController* none = controller(editor, "none", "UI style", {});
    CParamGroupController* single = controller(editor, "single", "UI style", {{"bridge", "ui.colors-bridge"}});
    // Read before the first operation. Each case must leave the history equal to this list, so a
    // transaction without changes adds no entry.
    const std::vector<std::string> before = steps();
    struct Case {
        CParamGroupController* c;
        bool reset;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {none, false, {"create-undo-data", "submit-undo-data"}},
        {none, true, {"create-undo-data", "submit-undo-data"}},
        // A single-group parameter is passed over by its bridge's copy.
        {single, false, {"create-undo-data", "submit-undo-data"}},
    };
    for (const Case& k : cases) {
        sentSince(editor);
        ASSERT_EQ(nullptr, k.reset ? k.c->runEvent(CString("reset-group")) : copy(k.c, "2"));
        EXPECT_EQ(sentSince(editor), k.sent) << text8(k.c->fullName) << " " << k.reset;
        pumpPending();
        EXPECT_EQ(steps(), before);
    }
}

TEST_F(ParamGroupControllerTest, BridgesComeFromChildrenAndOtherControllers)
{
    Editor& editor = openRecordingEditor();
    CParamBridgeAudio* d = bridge(editor, "delay-bridge", kDelay);
    CParamBridgeAudio* p = bridge(editor, "phase-bridge", kPhase);
    ASSERT_NE(nullptr, selector(editor));
    // Made before the outer controller, which takes over the bridges this one has collected.
    CParamGroupController* inner =
        controller(editor, "inner", "", {{"bridge", "ui.delay-bridge"}, {"bridge", "ui.phase-bridge"}});
    // The first item gives the delay bridge. The client is not a bridge and ui.nothing leads
    // nowhere, so both are passed over. Under object, the inner controller adds its two bridges,
    // while a bridge named there adds nothing, and the attribute other is not read. That leaves
    // delay, delay, phase.
    CParamGroupController* outer = controller(editor, "outer", "",
                                              {{"bridge", "ui.delay-bridge"},
                                               {"bridge", "ui.interface-client"},
                                               {"bridge", "ui.nothing"},
                                               {"object", "^inner"},
                                               {"object", "^delay-bridge"},
                                               {"other", "ui.phase-bridge"}});
    EXPECT_EQ(inner->bridges, (std::vector<CParamBridge*>{d, p}));
    // The order of the items is kept and a repeated bridge is not merged, which is why the reset
    // below sends three commands for two parameters.
    EXPECT_EQ(outer->bridges, (std::vector<CParamBridge*>{d, d, p}));
    // A bridge named twice is reset twice within the one transaction.
    sentSince(editor);
    ASSERT_EQ(nullptr, outer->runEvent(CString("reset-group")));
    EXPECT_EQ(sentSince(editor), (std::vector<std::string>{"create-undo-data", "reset-param", "reset-param",
                                                           "reset-param", "submit-undo-data"}));
}

TEST_F(ParamGroupControllerTest, GroupChangeWithoutIndexSelectsTheFirstGroup)
{
    Editor& editor = openRecordingEditor();
    CParamGroupSelector* groups = selector(editor);
    ASSERT_NE(nullptr, groups);
    // Set before the controller exists, to show that it takes over the selector's current group
    // during its setup, without waiting for a change event.
    ASSERT_EQ(nullptr, groups->setGroupIndex(2));
    CParamGroupController* c = controller(editor, "ctl", "", {});
    EXPECT_EQ(c->groupIndex, 2);
    struct Case {
        const char* index; // null: absent
        int32_t group;
    };
    // The index is taken as it comes, while an absent or unreadable one gives 0. The cases
    // alternate so that each expected 0 follows a group other than 0 and cannot pass by being left
    // over.
    for (const Case& k : {Case{"5", 5}, Case{nullptr, 0}, Case{"3", 3}, Case{"x", 0}}) {
        CAttrMap args;
        if (k.index != nullptr)
            args[CString("index")].setFromText(CString(k.index));
        // The event goes to the controller directly; the selector itself is not moved.
        ASSERT_EQ(nullptr, c->runEvent(CString("group-change"), args));
        EXPECT_EQ(c->groupIndex, k.group) << (k.index != nullptr ? k.index : "(none)");
    }
}

TEST_F(ParamGroupControllerTest, WithoutSelectorOrClientNothingIsUsed)
{
    Editor& editor = openRecordingEditor();
    bridge(editor, "delay-bridge", kDelay);
    // Has to exist before the controller, since the message about the selector is logged while the
    // controller is being set up.
    LogCapture log;
    CParamGroupController* c = controller(editor, "ctl", "", {{"bridge", "ui.delay-bridge"}});
    // With no selector to follow, the controller stays at the first group.
    EXPECT_EQ(c->groupIndex, 0);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "Target object not found by attribute: group-selector"),
              log.lines.end());
    // The client path is changed after the setup, so the bridge is still collected and the missing
    // client alone stops the operations.
    ASSERT_EQ(nullptr, c->setAttributeText(CString("interface-client"), CString("ui.nothing"), false));
    sentSince(editor);
    // The text "2" would copy from group 0 if there were a client. Without one, both events return
    // no error and send nothing.
    ASSERT_EQ(nullptr, copy(c, "2"));
    ASSERT_EQ(nullptr, c->runEvent(CString("reset-group")));
    EXPECT_TRUE(sentSince(editor).empty());
}

} // namespace
} // namespace qor::test
