// The parameter controller over a bridged parameter of the link fixture: gestures as sequences of
// press (startDrag), pointer moves (the shared frame pointer, then drag), wheel steps and release,
// with the link commands the editor sends and the values that come back.
#include "ParamsTestSupport.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Core/CTimer.h"
#include "Core/EmbeddedResource.h"
#include "UI/Parameters/CUIParamController.h"
#include "UI/Parameters/CValueList.h"
#include "UI/View/CView.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qor {
// Plays pointer and wheel gestures on a parameter controller and checks both the commands the
// editor sends and the value its UI parameter ends up with. The fixture sets up parameters,
// bridges, shared pointer data, precision settings and a root view; control() adds a view with its
// own UI parameter and controller. A gesture goes startDrag, moveTo, finishDrag: moveTo writes the
// pointer into the shared data, lets the controller read it and pumps the pending messages.
// sentSince then gives the commands to compare, and valueOf the converted value on a scale from 0
// to 1.
extern const EmbeddedResource qorUiTestResources[];
}

namespace qor::test {
namespace {

const char kGain[] = "plugin.modMain.gain";
const char kPair[] = "plugin.modMain.pair";
const char kSwitch[] = "plugin.modMain.steps";
const char kCount[] = "plugin.modMain.count";
// The drag factor at "drag-precision" 0.8 and the wheel step at "mouse-wheel-precision" 0.5.
const double kDragFactor = 0.05 * std::pow(0.02, 0.8);
// Both steps are on the 0 to 1 scale: about 0.00219 per pixel of drag and 0.0316 per unit of wheel
// movement.
const double kWheelStep = 0.2 * std::pow(0.024999999999999998, 0.5);

// A control view that owns a UI parameter, as knobs and read-outs do.
class CControlView : public CView, public CUIParamUpdateHandler {
public:
    // The object gets its class record and command map by hand. The command map is a pointer into
    // the record, so the record must outlive the object.
    static CObject* create(CObjectClass* record)
    {
        auto* object = new CControlView();
        object->classRecord = record;
        object->commandMap = &record->commands;
        object->pendingSetters = nullptr;
        return object;
    }
};

class UIParamControllerTest : public ParamsTest {
protected:
    void SetUp() override
    {
        ParamsTest::SetUp();
        CTimer::registerHandlers(&timerClass);
        // A controller with an "update-fps" above 0 makes its timer through this creator, named by
        // its "timer-tag".
        delete CObject::registerCreator(CString("core:timer"), &CTimer::create, &timerClass);
        // The tests' values imply a range of -100 to 100 for gain and pair: a stored 0 reads as
        // 0.5 and 80 as (80 + 100) / 200 = 0.9.
        gain = defineParam(kGain, {0.0});
        pair = defineParam(kPair, {0.0, 0.0, 0.0, 0.0});
        // A discrete converter that keeps fractions: what the controller snaps shows in what it sends.
        make<CAudioParamConverterReal>(shared, "audio:cvt-real", "cvt-steps",
                                       {{"decimals", "2"}, {"is-discrete", "true"}});
        steps = defineParam(kSwitch, {0.0}, false, "cvt-steps", 0.0, 10.0);
        count = defineParam(kCount, {0.0}, true, "cvt-real", 0.0, 100.0);
        start();
        editor = &openRecordingEditor();
        // The update timer's run-time template.
        ASSERT_EQ(nullptr, loadFixture(qorUiTestResources, "Controller.xml", editor->ui));
        sharedData = make<CWindowSharedData>(editor->ui, "ui:window-shared-data", "window-shared-data", {});
        // The expected drag and wheel steps are computed from these two precisions, so kDragFactor
        // and kWheelStep have to change together with them.
        make<CGlobalSettings>(
            editor->ui, "ui:global-settings", "global-settings",
            {{"drag-precision", "0.8"}, {"mouse-wheel-precision", "0.5"}, {"shift-key-precision", "0.5"}});
        root =
            make<CView>(editor->ui, "ui:view", "main", {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}});
        bridge(*editor, "gain-bridge", kGain);
        bridge(*editor, "pair-bridge", kPair);
        bridge(*editor, "steps-bridge", kSwitch);
        bridge(*editor, "count-bridge", kCount);
    }
    // The timer creator holds the address of timerClass, a member of this fixture, so the creators
    // are cleared before the fixture is destroyed.
    void TearDown() override
    {
        ParamsTest::TearDown();
        CObject::clearCreators();
    }

    // A control with its parameter (on the bridge) and controller (with more attributes).
    CUIParamController* control(const char* bridgeName, Attrs controllerAttrs = {})
    {
        CControlView* view = make<CControlView>(root, "test:control", "control", {{"width", "70"}, {"height", "74"}});
        // valueOf reads through this member, so it reports on the control made last.
        param = uiParam(view, "ui-param", {{"bridge", bridgeName}});
        Attrs base = {{"ui-param", "^ui-param"}, {"timer-tag", "core:timer"}};
        CUIParamController* made =
            make<CUIParamController>(view, "ui:ui-param-controller", "ui-param-controller", base);
        // The extra attributes are set once the controller is loaded, as changes at run time;
        // "update-fps" therefore finds "timer-tag" already in place.
        for (const auto& [key, value] : controllerAttrs)
            EXPECT_EQ(nullptr, made->setAttributeText(CString(key), CString(value), true)) << key;
        // Drops the commands sent while the control was being made, so that the next call returns
        // only what the gesture sends.
        sentSince(*editor);
        return made;
    }
    // The pointer at a vertical screen position (the drags measure from the frame pointer).
    void pointerAt(double y)
    {
        sharedData->hidInfo.framePointerY = y;
        sharedData->hidInfo.pointerY = y;
    }
    void moveTo(CUIParamController* c, double y, bool limit = true)
    {
        // drag() takes no position and reads the pointer from the shared data, so the pointer has
        // to be moved first. Pumping afterwards brings the sent change back into the parameter
        // before the next step.
        pointerAt(y);
        c->drag(false, false, limit);
        pumpPending();
    }
    // The first plain value of the last "change-param" the editor sent.
    double lastSentValue()
    {
        const std::vector<Bytes>& sent = recorder(*editor)->sent;
        // The search runs from the newest message back. It returns -1 when no change was sent or
        // the change has no values, which lies outside the 0 to 10 range of the parameter it is
        // used for.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (commandOf(*it) != "change-param")
                continue;
            // The message has to be read in the order it was written: a string, the listener, the
            // undo number, then the change itself.
            CMemoryReader in(it->data(), static_cast<int32_t>(it->size()));
            CString name;
            int32_t listener = 0, undo = 0;
            delete in.readString(name);
            delete in.readInt32(listener);
            delete in.readInt32(undo);
            CAudioParamChange change;
            CAudioParamChangeBuffer buffer;
            EXPECT_EQ(nullptr, change.read(in, buffer));
            return change.valueCount() > 0 ? change.values[0] : -1.0;
        }
        return -1.0;
    }
    double valueOf(int element, int group = -1)
    {
        pumpPending();
        return param->getConvertedValues(element, group).v[0];
    }

    CObjectClass timerClass;
    CAudioParam* gain = nullptr;
    CAudioParam* pair = nullptr;
    CAudioParam* steps = nullptr;
    CAudioParam* count = nullptr;
    Editor* editor = nullptr;
    CWindowSharedData* sharedData = nullptr;
    CView* root = nullptr;
    // Belongs to the control made last and is no longer valid once that control is destroyed.
    CUIParam* param = nullptr;
};

TEST_F(UIParamControllerTest, APressWithoutMovementSendsNothingAndAGestureIsOneUndoStep)
{
    CUIParamController* c = control("ui.gain-bridge");
    pointerAt(500.0);
    // The press alone opens no edit; the undo step is created with the first change. A click
    // without movement therefore leaves no entry in the history.
    c->startDrag(CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
    c->finishDrag();
    EXPECT_TRUE(sentSince(*editor).empty());
    EXPECT_FALSE(c->isEditOpen);

    int32_t position = 0;
    const size_t before = history(base, position).size();
    c->startDrag(CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
    // The pointer moves up by 10, 40 and 50 pixels, 100 in all. Upward means a smaller y and a
    // larger value, so the result is 0.5 + 0.2187 = 0.7187.
    for (double y : {490.0, 450.0, 400.0})
        moveTo(c, y);
    c->finishDrag();
    EXPECT_EQ(sentSince(*editor), (std::vector<std::string>{"create-undo-data", "change-param", "change-param",
                                                            "change-param", "submit-undo-data"}));
    EXPECT_EQ(history(base, position).size(), before + 1);
    EXPECT_NEAR(valueOf(0), 0.5 + 100.0 * kDragFactor, 1e-9);
}

TEST_F(UIParamControllerTest, PastTheRangeEndTheLimitPinsTheTrackingAndMovingBackTakesEffectAtOnce)
{
    struct Case {
        bool limit;
        double afterMovingBack;
    };
    // From 0.9 upward in steps of 10 pixels: the value crosses 1.0001 at 50 pixels (1.0093).
    for (const Case& c : {Case{true, 0.9 + 40.0 * kDragFactor}, Case{false, 1.0}}) {
        automate(gain, 0, {80.0});
        CUIParamController* ctl = control("ui.gain-bridge");
        ASSERT_NEAR(valueOf(0), 0.9, 1e-12);
        pointerAt(500.0);
        ctl->startDrag(CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
        for (double y = 490.0; y >= 350.0; y -= 10.0)
            moveTo(ctl, y, c.limit);
        EXPECT_EQ(valueOf(0), 1.0);
        // With the limit, tracking stopped at 0.9 + 50 * 0.00219 = 1.0093, and 10 pixels back give
        // 0.9875 at once. Without it, tracking went on to 150 pixels, and at 140 the value is
        // still about 1.206, which is clipped to 1.
        moveTo(ctl, 360.0, c.limit);
        EXPECT_NEAR(valueOf(0), c.afterMovingBack, 1e-9) << c.limit;
        ctl->finishDrag();
        CObject::destroyTree(ctl->parent);
    }
}

TEST_F(UIParamControllerTest, ScaleModeDrawsValuesToTheirCentreAndThenSwapsThem)
{
    automate(pair, 0, {-60.0, 20.0}); // 0.2 and 0.6, centre 0.4
    CUIParamController* c = control("ui.pair-bridge");
    pointerAt(100.0);
    c->startDrag(CUIParamController::MODE_SCALE, -1, -1, nullptr);
    EXPECT_NEAR(c->scaleCenter, 0.4, 1e-12);
    // The distance from the centre shrinks in proportion to the downward movement and reaches zero
    // after 1 / kDragFactor, about 457 pixels. After twice that it is reversed: 0.2 lay 0.2 below
    // the centre and now lies 0.2 above it, at 0.6.
    moveTo(c, 100.0 + 1.0 / kDragFactor);
    EXPECT_NEAR(valueOf(0), 0.4, 1e-9);
    EXPECT_NEAR(valueOf(1), 0.4, 1e-9);
    moveTo(c, 100.0 + 2.0 / kDragFactor);
    EXPECT_NEAR(valueOf(0), 0.6, 1e-9);
    EXPECT_NEAR(valueOf(1), 0.2, 1e-9);
    c->finishDrag();

    // "scale" without a factor sets every element to the centre.
    CAttrMap args;
    ASSERT_EQ(nullptr, c->runEvent(CString("scale"), args));
    EXPECT_NEAR(valueOf(0), 0.4, 1e-9);
    EXPECT_NEAR(valueOf(1), 0.4, 1e-9);
}

TEST_F(UIParamControllerTest, TheWheelActsBetweenPressAndFirstMoveButNotDuringADragEdit)
{
    CUIParamController* c = control("ui.gain-bridge");
    pointerAt(300.0);
    c->startDrag(CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
    // No edit is open between the press and the first move, so the wheel step makes an undo step
    // of its own, complete with its submit.
    c->applyWheel(1.0, 0, 1, false);
    EXPECT_EQ(sentSince(*editor), (std::vector<std::string>{"create-undo-data", "change-param", "submit-undo-data"}));
    EXPECT_NEAR(valueOf(0), 0.5 + kWheelStep, 1e-9);
    // The drag goes on from the stepped value.
    moveTo(c, 290.0);
    EXPECT_NEAR(valueOf(0), 0.5 + kWheelStep + 10.0 * kDragFactor, 1e-9);
    sentSince(*editor);
    // The drag's edit is open now, so the wheel is ignored. The release then sends only the
    // submit, which shows that nothing was left waiting.
    c->applyWheel(1.0, 0, 1, false);
    EXPECT_TRUE(sentSince(*editor).empty());
    c->finishDrag();
    EXPECT_EQ(sentSince(*editor), std::vector<std::string>{"submit-undo-data"});
}

TEST_F(UIParamControllerTest, AnUpdateTimerAppliesOneChangePerElementPerTickAndTheReleaseFlushes)
{
    CUIParamController* c = control("ui.pair-bridge", {{"update-fps", "15"}});
    ASSERT_NE(nullptr, c->updateTimer);
    // The ticks are the test's own: the platform timer would tick whenever a pump of a slow run
    // finds its period over.
    ASSERT_EQ(nullptr, c->updateTimer->setAttributeText(CString("interval"), CString("3600"), true));
    pointerAt(300.0);
    c->startDrag(CUIParamController::MODE_RELATIVE, 0, 2, nullptr);
    // Twenty moves of one pixel only gather in the controller. The tick then sends their sum, 20 *
    // 0.00219 = 0.0437, as one change for each of the two elements, and a second tick finds
    // nothing left.
    for (double y = 299.0; y >= 280.0; y -= 1.0)
        moveTo(c, y);
    EXPECT_TRUE(sentSince(*editor).empty());
    ASSERT_EQ(nullptr, c->updateTimer->notify(CString("tick"), false));
    EXPECT_EQ(sentSince(*editor), (std::vector<std::string>{"create-undo-data", "change-param", "change-param"}));
    EXPECT_NEAR(valueOf(0), 0.5 + 20.0 * kDragFactor, 1e-9);
    ASSERT_EQ(nullptr, c->updateTimer->notify(CString("tick"), false));
    EXPECT_TRUE(sentSince(*editor).empty());
    moveTo(c, 270.0);
    // No tick comes between the last move and the release, so finishDrag itself has to send the
    // waiting changes, and it must do so before the submit that closes the undo step.
    c->finishDrag();
    EXPECT_EQ(sentSince(*editor), (std::vector<std::string>{"change-param", "change-param", "submit-undo-data"}));
    EXPECT_NEAR(valueOf(1), 0.5 + 30.0 * kDragFactor, 1e-9);

    // Back to 0 removes the timer; 15 again makes a new one.
    ASSERT_EQ(nullptr, c->setAttributeText(CString("update-fps"), CString("0"), true));
    EXPECT_EQ(nullptr, c->updateTimer);
    ASSERT_EQ(nullptr, c->setAttributeText(CString("update-fps"), CString("15"), true));
    EXPECT_NE(nullptr, c->updateTimer);
}

TEST_F(UIParamControllerTest, DiscreteValuesSnapOnlyOnTheImmediateDragPath)
{
    struct Case {
        const char* path;
        double sent; // plain, of the range 0..10
    };
    // 100 pixels upward from 0 is 2.187 of the range: snapped to 2 on the immediate path only; an
    // absolute move to 0.33 is 3.3, never snapped.
    for (const Case& k : {Case{"immediate", 2.0}, Case{"timer", 1000.0 * kDragFactor}, Case{"absolute", 3.3}}) {
        const bool timer = std::strcmp(k.path, "timer") == 0;
        const bool absolute = std::strcmp(k.path, "absolute") == 0;
        automate(steps, 0, {0.0});
        CUIParamController* c = control("ui.steps-bridge", {{"update-fps", timer ? "15" : "0"}});
        pointerAt(300.0);
        c->startDrag(absolute ? CUIParamController::MODE_ABSOLUTE : CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
        if (absolute)
            c->dragTo(0.33);
        else
            moveTo(c, 200.0);
        // With a timer, a change that is still waiting goes out here, so all three paths end with
        // the same three commands and a single change.
        c->finishDrag();
        EXPECT_NEAR(lastSentValue(), k.sent, 1e-9) << k.path;
        const std::vector<std::string> sent = sentSince(*editor);
        EXPECT_EQ(sent, (std::vector<std::string>{"create-undo-data", "change-param", "submit-undo-data"})) << k.path;
        CObject::destroyTree(c->parent);
    }
}

TEST_F(UIParamControllerTest, AGroupLinkedDragMovesTheListedGroupsEachToItsOwnRangeEnd)
{
    automate(gain, 0, {0.0});  // 0.5
    automate(gain, 1, {90.0}); // 0.95
    CValueList* groups = make<CValueList>(editor->ui, "ui:value-list-manual", "groups", {});
    CStringArray list;
    // Each entry is a name and a group number counted from 1, so "Left;1" is group 0 and "Right;2"
    // group 1. The entry with three parts is skipped, which leaves three active groups.
    for (const char* text : {"Left;1", "Right;2", "a;b;c", "Bad;x"})
        list.add(CString(text));
    ASSERT_EQ(nullptr, groups->setValues(list));
    CUIParamController* c = control("ui.gain-bridge", {{"active-audio-groups", "ui.groups"}});
    c->isGroupLinked = true;
    pointerAt(300.0);
    c->startDrag(CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
    // The distance is chosen to add exactly 0.1. Group 0 goes from 0.5 to 0.6, while group 1 would
    // go from 0.95 to 1.05 and stops at 1 without holding back the other.
    moveTo(c, 300.0 - 0.1 / kDragFactor);
    c->finishDrag();
    // "Bad;x" stands for the current group, which moves once.
    EXPECT_EQ(c->activeGroups.count(), 3);
    EXPECT_NEAR(valueOf(0, 0), 0.6, 1e-9);
    EXPECT_EQ(valueOf(0, 1), 1.0);
}

TEST_F(UIParamControllerTest, TheCountParameterAndElementRangesAreCappedByTheElementCount)
{
    struct Case {
        double stored;
        int32_t elements;
    };
    // The pair parameter has four elements.
    for (const Case& k : {Case{2.5, 3}, Case{0.4, 0}, Case{9.0, 4}}) {
        automate(count, 0, {k.stored});
        CUIParamController* c = control("ui.pair-bridge");
        CControlView* countView =
            make<CControlView>(root, "test:control", "count-control", {{"width", "1"}, {"height", "1"}});
        CUIParam* countParam = uiParam(countView, "ui-param", {{"bridge", "ui.count-bridge"}});
        ASSERT_NE(nullptr, countParam);
        ASSERT_EQ(nullptr,
                  c->setAttributeText(CString("ui-param-count"), CString("ui.main.count-control.ui-param"), true));
        ASSERT_NE(nullptr, c->resolveParam());
        EXPECT_EQ(c->elementCount(), k.elements) << k.stored;
        c->resetElements(-1, -1);
        const std::vector<std::string> sent = sentSince(*editor);
        // Making the count control can send commands too, so only the "reset-param" commands are
        // counted and the whole list isn't compared.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "reset-param"), k.elements) << k.stored;
        CObject::destroyTree(c->parent);
        CObject::destroyTree(countView);
    }
    // A range beyond the elements does nothing; one reaching past them stops at the last.
    CUIParamController* c = control("ui.pair-bridge");
    // Elements are numbered 0 to 3, so a range that starts at 4 has none to act on, for the reset
    // and for the wheel alike.
    c->resetElements(4, 1);
    EXPECT_TRUE(sentSince(*editor).empty());
    c->applyWheel(1.0, 4, 1, false);
    EXPECT_TRUE(sentSince(*editor).empty());
    // Of the five elements asked for from 3 on, only element 3 exists, so a single reset is sent.
    c->resetElements(3, 5);
    const std::vector<std::string> sent = sentSince(*editor);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "reset-param"), 1);
}

TEST_F(UIParamControllerTest, AnEditLeftOpenByADestroyedControlEndsWithTheBridge)
{
    CUIParamController* c = control("ui.gain-bridge");
    pointerAt(300.0);
    c->startDrag(CUIParamController::MODE_RELATIVE, 0, 1, nullptr);
    moveTo(c, 290.0);
    ASSERT_TRUE(c->isEditOpen);
    // The control goes without finishDrag, so its edit is still open. The commands sent so far and
    // the recorded gestures are then cleared, so that what follows comes from destroying the
    // bridge alone.
    CObject::destroyTree(c->parent);
    sentSince(*editor);
    instance.gestures.clear();
    CObject::destroyTree(editor->ui->findObjectByPath(CString("ui.gain-bridge")));
    // The bridge withdraws the unfinished undo step with "remove-undo-data" and doesn't submit it.
    // The one gesture recorded is an end, so the begin that came with the drag doesn't stay open.
    EXPECT_EQ(sentSince(*editor), (std::vector<std::string>{"unlisten-param", "remove-undo-data"}));
    ASSERT_EQ(instance.gestures.size(), 1u);
    EXPECT_FALSE(instance.gestures[0].begin);
}

} // namespace
} // namespace qor::test
