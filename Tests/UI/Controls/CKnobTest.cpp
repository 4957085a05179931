// The knob over a value of its own (a simple UI parameter): press zones and the radial mapping,
// double-clicks, the wheel, link mode and linked knobs, the labels, the multichange items and the
// film strip it paints. Gestures are tables of press, move and release records; drags measure the
// shared frame pointer that the test sets.
#include "UI/View/ViewDrawTestSupport.h"

#include "Core/CResourceDirectory.h"
#include "Core/CStdEventBridge.h"
#include "Core/CStringArray.h"
#include "Core/CTimer.h"
#include "Core/CTimerClass.h"
#include "Core/CWindowClass.h"
#include "Core/EmbeddedResource.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamController.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/CTextView.h"
#include "UI/View/CColorSwatch.h"
#include "UI/View/CViewState.h"
#include "UI/Window/CGlobalSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qor {
// Defined outside this file; SetUp registers it so that Controls.xml, with the "test:knob" and
// "test:multichange" tags, can be loaded by name.
extern const EmbeddedResource qorUiControlsTestResources[];
}

namespace qor::test {
namespace {

constexpr double kPi = 3.141592653589793;
// The drag factor at "drag-precision" 0.8.
const double kDragFactor = 0.05 * std::pow(0.02, 0.8);
// A simple parameter keeps its value as a text of four decimals.
constexpr double kTextPrecision = 1e-4;

// Sets up a knob together with what it looks up while it works: the global settings, the colour
// swatch, a parameter with its controller, and the labels. Tests send it events as the window
// would and then read the parameter, the controller and the drag state.
class KnobTest : public ViewDrawTest {
protected:
    void SetUp() override
    {
        ViewDrawTest::SetUp();
        ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString("Test LYR-305 ")));
        ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
        CObject::registerHandlers(&bridgeClass);
        CKnob::registerHandlers(&knobClass);
        CUIParamController::registerHandlers(&controllerClass);
        CTimer::registerHandlers(&timerClass);
        CUIParam::registerHandlers(&paramClass);
        CGlobalSettings::registerHandlers(&settingsClass);
        CObject::registerHandlers(&swatchClass);
        CValueList::registerHandlers(&listClass);
        CKnobLabels::registerHandlers(&labelsClass);
        CTextView::registerHandlers(&textViewClass);
        CObject::registerHandlers(&stateClass);
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:knob-labels", CKnobLabels::create, &labelsClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:textview", CTextView::create, &textViewClass));
        // A plain object stands in for this tag, so nothing made from it is a CTextView.
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:textview-p", CObject::create, &stateClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:view-state", CViewState::create, &stateClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-event-bridge", CStdEventBridge::create, &bridgeClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:knob", CKnob::create, &knobClass));
        ASSERT_EQ(nullptr,
                  CObject::registerCreator("ui:ui-param-controller", CUIParamController::create, &controllerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("core:timer", CTimer::create, &timerClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:ui-param", CUIParam::create, &paramClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:global-settings", CGlobalSettings::create, &settingsClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:color-swatch", CColorSwatch::create, &swatchClass));
        ASSERT_EQ(nullptr, CObject::registerCreator("ui:value-list-manual", CValueList::create, &listClass));
        CObject* ui = top->findObjectByPath(CString("ui"));
        // The 0.8 here and the exponent in kDragFactor belong together: change one alone and the
        // expected drag distances no longer fit.
        settings = dynamic_cast<CGlobalSettings*>(child(ui, "ui:global-settings", "global-settings",
                                                        {{"drag-precision", "0.8"}, {"show-knob-labels", "true"}}));
        swatch = dynamic_cast<CColorSwatch*>(child(ui, "ui:color-swatch", "swatch", {}));
        // Keys count from 0 but names from 1, so "color-index" 5 means "Custom6". Keys 0 to 7
        // exist; the swatch test uses 12 as an index without an entry.
        for (int64_t i = 0; i < 8; ++i) {
            std::string name = "Custom" + std::to_string(i + 1);
            swatch->colors.findOrInsert(uint64_t(i))->value = CString(name.c_str());
        }
        registerEmbeddedResources(qorUiControlsTestResources);
        ASSERT_EQ(std::vector<std::string>{}, chainText(shared->loadFromResource(CString("Controls.xml"), false)));
        // Released children go through an event bridge: the views stand in a window under one.
        CObject* bridge = child(top, "ui:ui-event-bridge", "bridge", {});
        root = view(bridge, "main",
                    {{"is-root-view", "true"}, {"width", "300"}, {"height", "200"}, {"palette", "Test"}}, "ui:view");
    }
    void TearDown() override
    {
        ViewDrawTest::TearDown();
        clearResources();
    }

    // A knob named "knob-base" in a wrapper view (placed at x), with more attributes.
    CKnob* makeKnob(const char* wrapper = "w1", AttrInits attrs = {}, const char* x = "0")
    {
        // The wrapper is 80 px square, which puts the knob's centre at (40, 40) when x is "0"; the
        // presses in the tests rely on those numbers. Links and disabling also go through the
        // wrapper, by its name or as the knob's parentView.
        CView* w = view(root, wrapper,
                        {{"placement", "overlay"}, {"width", "80"}, {"height", "80"}, {"outer-border", x}}, "ui:view");
        CAttrMap args;
        // The attributes go in with the creation instead of being set afterwards, so the knob has
        // them from the start.
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        CKnob* knob = nullptr;
        lastErrors = chainText(w->createChild(knob, CString("test:knob"), CString("knob-base"), true, nullptr, &args));
        // A failure is recorded without ending the test, because ASSERT cannot be used in a
        // function that returns a value. The knob may then be null, which is why callers check the
        // pointer themselves.
        EXPECT_EQ(std::vector<std::string>{}, lastErrors);
        layout();
        return knob;
    }
    // Reads the parameter, not knob->value, so it shows what a gesture really stored. The stored
    // text has four decimals, hence the comparisons within kTextPrecision.
    static double valueOf(CKnob* knob) { return knob->uiParam->getConvertedValues(0, -1).v[0]; }
    // Goes through the parameter as well, with a record whose first value is v. Tests that want an
    // odd value without the parameter, such as -1, write knob->value directly.
    static void setValue(CKnob* knob, double v)
    {
        CParamValueRecord record;
        record.v[0] = v;
        knob->uiParam->setConvertedValues(0, record, -1);
    }
    // A point at angle position t (0 left, 0.25 up, 0.5 right, 0.75 down) and distance r.
    static void pointAt(const CKnob* knob, double t, double r, double& x, double& y)
    {
        // Turns t into an angle with 0 pointing right. Since y grows downwards, t 0.25 gives -90
        // degrees and a point above the centre, and t 0.75 gives +90 degrees and one below.
        const double a = (t - 0.5) * 2.0 * kPi;
        x = knob->centerPxX + r * std::cos(a);
        y = knob->centerPxY + r * std::sin(a);
    }
    // Sets the height that drags are measured from. Call it before a press to fix the starting
    // point; moveTo calls it again for the moves. Both fields get the same value, so frame and raw
    // pointer agree.
    void pointer(double y)
    {
        sharedData->hidInfo.framePointerY = y;
        sharedData->hidInfo.pointerY = y;
    }
    std::vector<std::string> run(CObject* object, const char* event, AttrInits attrs = {})
    {
        CAttrMap args;
        for (const auto& [key, value] : attrs)
            args.findOrInsert(CString(key))->value.setFromText(value);
        return chainText(object->runEvent(CString(event), args));
    }
    // The position is in the same coordinates as centerPxX and centerPxY, and decides the zone.
    // The shared pointer is left as it is, so a test that drags afterwards calls pointer() first.
    std::vector<std::string> press(CKnob* knob, double x, double y, AttrInits flags = {},
                                   const char* event = "mouse-press")
    {
        CAttrMap args;
        args[CString("x")].setDouble(x);
        args[CString("y")].setDouble(y);
        for (const auto& [key, value] : flags)
            args.findOrInsert(CString(key))->value.setFromText(value);
        return chainText(knob->runEvent(CString(event), args));
    }
    // A move of the pointer to screen height y with the button held.
    std::vector<std::string> moveTo(CKnob* knob, double y, char button = 'L', AttrInits flags = {})
    {
        // The shared pointer must move before the event runs, because a relative drag reads it and
        // not the event's own position. That position stays on the centre, so this helper does not
        // suit radial moves, whose angle comes from x and y.
        pointer(y);
        CAttrMap args;
        args[CString("button")].setInt(button);
        args[CString("x")].setDouble(knob->centerPxX);
        args[CString("y")].setDouble(knob->centerPxY);
        for (const auto& [key, value] : flags)
            args.findOrInsert(CString(key))->value.setFromText(value);
        return chainText(knob->runEvent(CString("mouse-move"), args));
    }

    CObjectClass knobClass, controllerClass, timerClass, paramClass, settingsClass, swatchClass, listClass, bridgeClass;
    CObjectClass labelsClass, textViewClass, stateClass;
    CGlobalSettings* settings = nullptr;
    CColorSwatch* swatch = nullptr;
};

TEST_F(KnobTest, GeometryFollowsTheLayout)
{
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    EXPECT_EQ(knob->centerPxX, 40.0);
    EXPECT_EQ(knob->centerPxY, 40.0);
    // Both radii are in pixels and bound the press zones tested below: inside 20, the ring from 20
    // up to 40, and outside.
    EXPECT_EQ(knob->innerRadiusPx, 20.0);
    EXPECT_EQ(knob->outerRadiusPx, 40.0);
    EXPECT_NE(nullptr, knob->controller);
    EXPECT_EQ(knob->uiParam, knob->findObjectByPath(CString(".ui-param")));
    // The fresh parameter stands at 0.5, the value many tests start from without setting it.
    EXPECT_NEAR(knob->value, 0.5, kTextPrecision);
}

TEST_F(KnobTest, PressZonesDecideTheGesture)
{
    // One press on a fresh knob: where it lands, and what drag state and value it leaves. State 0
    // means no gesture, 1 a relative drag and 2 a radial one.
    struct Case {
        const char* what;
        bool radial;
        double dx, dy; // from the centre
        AttrInits flags;
        int32_t dragState;
        double value; // after the press
    };
    // The borders belong to the outer zone: a distance of exactly 20 is already the ring, and
    // exactly 40 is already outside. The radial row lands at t 0, which is 0.125 past the zone's
    // start at 0.875, out of a zone 0.75 long, so the value jumps to 0.1667. The double-click
    // inside resets to the parameter's default, 0.25.
    const Case cases[] = {
        {"inside the inner circle: relative", true, 5.0, 0.0, {}, 1, 0.5},
        {"exactly on the inner circle: the ring, radial", true, -20.0, 0.0, {}, 2, 0.0 + 0.125 / 0.75},
        {"the ring without radial mode: relative", false, -30.0, 0.0, {}, 1, 0.5},
        {"exactly on the outer circle: nothing", true, -40.0, 0.0, {}, 0, 0.5},
        {"outside, forwarded by a meter: relative", true, 0.0, 60.0, {{"is-from-level-meter", "true"}}, 1, 0.5},
        {"a double-click inside resets without a gesture", true, 0.0, 0.0, {{"is-double-click", "true"}}, 0, 0.25},
        {"a double-click outside does nothing", true, 0.0, 41.0, {{"is-double-click", "true"}}, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each row, as the settings object outlives the knobs and would keep the mode of
        // the row before.
        ASSERT_EQ(std::vector<std::string>{}, set(settings, "radial-knob-mode", c.radial ? "true" : "false"));
        CKnob* knob = makeKnob();
        ASSERT_NE(nullptr, knob);
        EXPECT_EQ(std::vector<std::string>{}, press(knob, 40.0 + c.dx, 40.0 + c.dy, c.flags));
        EXPECT_EQ(knob->dragState, c.dragState);
        // The knob's state and the controller's flag have to agree, or a drag would stay open on
        // one side.
        EXPECT_EQ(knob->controller->isDragging, c.dragState != 0);
        EXPECT_NEAR(valueOf(knob), c.value, kTextPrecision);
        // Sent after the rows without a gesture too: a release with nothing to end must be
        // accepted without an error.
        EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-release"));
        EXPECT_EQ(knob->dragState, 0);
        // Removes the wrapper with the knob in it, so the next row can use the name "w1" again.
        CObject::destroyTree(knob->parent);
    }
}

TEST_F(KnobTest, TheRadialMappingRunsClockwiseAndTheGapSnapsToTheNearerEnd)
{
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    struct Case {
        double t;
        double position;
    };
    // Zone start 0.875 is 0, zone end 0.625 is 1; the gap's middle, 0.75, straight below, gives 1.
    for (const Case& c : {Case{0.875, 0.0}, Case{0.0, 0.125 / 0.75}, Case{0.5, 0.625 / 0.75}, Case{0.625, 1.0},
                          Case{0.8, 0.0}, Case{0.7, 1.0}, Case{0.75, 1.0}}) {
        double x = 0.0, y = 0.0;
        pointAt(knob, c.t, 30.0, x, y);
        EXPECT_NEAR(knob->radialPosition(x, y), c.position, 1e-12) << c.t;
    }
    // The tie once more as plain coordinates, 30 px below the centre, and compared exactly: it
    // must fall on 1 and not near it.
    EXPECT_EQ(knob->radialPosition(40.0, 70.0), 1.0);
}

TEST_F(KnobTest, ARadialMoveFollowsThePointersAngle)
{
    ASSERT_EQ(std::vector<std::string>{}, set(settings, "radial-knob-mode", "true"));
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    // 30 px above the centre lies in the ring, so this press is radial. It maps to 0.5, where the
    // parameter stood already, so it is the move below that proves the value follows the angle.
    EXPECT_EQ(std::vector<std::string>{}, press(knob, 40.0, 10.0)); // straight up: t 0.25
    EXPECT_NEAR(valueOf(knob), 0.375 / 0.75, kTextPrecision);
    // The arguments are built here because moveTo reports the centre as the position, which has no
    // angle. The pointer at (75, 40) is 35 px to the right, t 0.5, which gives 0.8333.
    CAttrMap args;
    args[CString("button")].setInt('L');
    args[CString("x")].setDouble(75.0); // straight right: t 0.5
    args[CString("y")].setDouble(40.0);
    ASSERT_EQ(nullptr, knob->runEvent(CString("mouse-move"), args));
    EXPECT_NEAR(valueOf(knob), 0.625 / 0.75, kTextPrecision);
    EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-release"));
    // The knob's own copy must have followed the parameter, since the painted frame is chosen from
    // it.
    EXPECT_NEAR(knob->value, 0.625 / 0.75, kTextPrecision);
}

TEST_F(KnobTest, ACtrlDragWithoutLinksRunsInLinkModeAndDoesNotPinTheRangeEnd)
{
    // The same drag without and with Ctrl, told apart by the value after the pointer has come back
    // 10 px.
    struct Case {
        const char* ctrl;
        double afterMovingBack;
    };
    // From 0.9: 50 pixels up cross the range end (1.0093), 50 more go past it, 10 come back. Pinned
    // at the crossing, the way back starts there; unpinned, the value waits.
    for (const Case& c : {Case{"false", 0.9 + 40.0 * kDragFactor}, Case{"true", 1.0}}) {
        CKnob* knob = makeKnob();
        ASSERT_NE(nullptr, knob);
        setValue(knob, 0.9);
        pointer(300.0);
        EXPECT_EQ(std::vector<std::string>{}, press(knob, 40.0, 40.0, {{"is-ctrl", c.ctrl}}));
        // Ctrl alone turns link mode on, though this knob has no linked knobs.
        EXPECT_EQ(knob->isLinked, std::string(c.ctrl) == "true");
        for (double y : {250.0, 200.0}) {
            EXPECT_EQ(std::vector<std::string>{}, moveTo(knob, y, 'L', {{"is-ctrl", c.ctrl}}));
            EXPECT_EQ(valueOf(knob), 1.0);
        }
        EXPECT_EQ(std::vector<std::string>{}, moveTo(knob, 210.0, 'L', {{"is-ctrl", c.ctrl}}));
        EXPECT_NEAR(valueOf(knob), c.afterMovingBack, kTextPrecision) << c.ctrl;
        EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-release"));
        // Link mode belongs to the gesture and must not last beyond its release.
        EXPECT_FALSE(knob->isLinked);
        CObject::destroyTree(knob->parent);
    }
}

TEST_F(KnobTest, TheWheelStepsTheElementUnlessItIsNegative)
{
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    ASSERT_EQ(std::vector<std::string>{}, set(settings, "mouse-wheel-precision", "0.5"));
    EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-wheel", {{"delta", "1"}}));
    // One notch at precision 0.5 adds 0.2 times the root of 0.025, about 0.0316, so the value ends
    // near 0.5316.
    EXPECT_NEAR(valueOf(knob), 0.5 + 0.2 * std::sqrt(0.024999999999999998), kTextPrecision);
    setValue(knob, 0.5);
    // A negative element leaves the knob with nothing to edit: it counts as disabled, and both
    // wheel and press are accepted without an error but change nothing. Setting the element back
    // to 0 enables it again.
    ASSERT_EQ(std::vector<std::string>{}, set(knob, "element", "-1"));
    EXPECT_TRUE(knob->isDisabled);
    EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-wheel", {{"delta", "1"}}));
    EXPECT_EQ(std::vector<std::string>{}, press(knob, 40.0, 40.0));
    EXPECT_EQ(knob->dragState, 0);
    EXPECT_NEAR(valueOf(knob), 0.5, kTextPrecision);
    ASSERT_EQ(std::vector<std::string>{}, set(knob, "element", "0"));
    EXPECT_FALSE(knob->isDisabled);
}

TEST_F(KnobTest, HoveringShowsTheLabelsOnlyWithTheSetting)
{
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    auto* labels = dynamic_cast<CKnobLabels*>(knob->findObjectByPath(CString(".knob-labels")));
    ASSERT_NE(nullptr, labels);
    // The knob's stored reference must lead to the very object found by path; the checks below
    // read that object's states.
    EXPECT_EQ(knob->knobLabels.resolve(), labels);
    for (const char* setting : {"true", "false"}) {
        ASSERT_EQ(std::vector<std::string>{}, set(settings, "show-knob-labels", setting));
        EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-enter"));
        // The labels are shown by a state called "show" among their active states, so its presence
        // is compared with the setting. After the exit it must be gone in both passes.
        EXPECT_EQ(labels->activeStates.find(CString("show")) != nullptr, std::string(setting) == "true") << setting;
        EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-exit"));
        EXPECT_EQ(nullptr, labels->activeStates.find(CString("show")));
    }
}

// A disabled knob shows no labels. Those the hover showed before the knob was disabled go when
// the pointer leaves it, or when the gesture it was disabled under ends with the pointer still
// over it; an enabled knob keeps them at the end of its gesture, while it is hovered.
TEST_F(KnobTest, ADisabledKnobHidesTheLabelsItsHoverShowed)
{
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    auto* labels = dynamic_cast<CKnobLabels*>(knob->findObjectByPath(CString(".knob-labels")));
    ASSERT_NE(nullptr, labels);
    // One hover on a shared knob, with or without a gesture, then an ending. The rows run on the
    // same knob, so each has to leave it enabled, idle and without the hover.
    struct Case {
        const char* what;
        const char* press; // null: no gesture
        char button;
        const char* ending; // what comes after the knob's disabled state is set
        bool disabled;
        bool shown; // the labels after the ending
    };
    // The disabled rows must lose the labels whichever way the gesture ends. The last two, left
    // enabled, are the counterpart: a gesture's end alone does not hide labels while the pointer
    // is still over the knob.
    const Case cases[] = {
        {"hovered, disabled, left", nullptr, 'L', "mouse-exit", true, false},
        {"a left drag, disabled, cancelled", "mouse-press", 'L', "mouse-cancel", true, false},
        {"a left drag, disabled, released", "mouse-press", 'L', "mouse-release", true, false},
        {"a right drag, disabled, cancelled", "mouse-press-r", 'R', "mouse-cancel-r", true, false},
        {"a right drag, disabled, released", "mouse-press-r", 'R', "mouse-release-r", true, false},
        {"a left drag, cancelled", "mouse-press", 'L', "mouse-cancel", false, true},
        {"a left drag, released", "mouse-press", 'L', "mouse-release", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-enter"));
        ASSERT_NE(nullptr, labels->activeStates.find(CString("show")));
        // The gesture has to be running before the knob is disabled; a disabled knob would not
        // start one. The move of 10 px makes it a real drag and not just a press.
        if (c.press != nullptr) {
            pointer(300.0);
            ASSERT_EQ(std::vector<std::string>{}, press(knob, 40.0, 40.0, {}, c.press));
            ASSERT_EQ(std::vector<std::string>{}, moveTo(knob, 290.0, c.button));
            ASSERT_NE(0, knob->dragState);
        }
        // Disables the wrapper and not the knob itself, so the state reaches the knob from its
        // parent. In the enabled rows this call changes nothing.
        ASSERT_EQ(nullptr, knob->parentView->setDisabled(c.disabled));
        EXPECT_EQ(std::vector<std::string>{}, run(knob, c.ending));
        EXPECT_EQ(0, knob->dragState);
        EXPECT_EQ(c.shown, labels->activeStates.find(CString("show")) != nullptr);
        // Enabled again, it shows none until the pointer comes back.
        ASSERT_EQ(nullptr, knob->parentView->setDisabled(false));
        EXPECT_EQ(c.shown, labels->activeStates.find(CString("show")) != nullptr);
        // Ends the hover, so that "show" is not carried over and the next row's enter has to set
        // it afresh.
        EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-exit"));
    }
}

TEST_F(KnobTest, LinkedKnobsFollowLinkModeDoubleClicksAndInvertedRightDrags)
{
    // The first knob names its own wrapper as well as the other's, separated by a space. Its own
    // has to be dropped, or a drag would be applied to the knob twice.
    CKnob* first = makeKnob("w1", {{"linked-knob", "^w2 ^w1"}});
    CKnob* second = makeKnob("w2", {{"linked-knob", "^w1"}}, "L100");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Run by hand now that both wrappers exist, because w2 was not there yet when the first knob
    // was created.
    first->updateLinkedKnobs();
    ASSERT_EQ(first->linkedKnobs.size(), 1u) << "no link to itself";
    EXPECT_EQ(first->resolvedLinkedKnobs(), std::vector<CKnob*>{second});

    // Ctrl+double-click resets both.
    setValue(second, 0.8);
    EXPECT_EQ(std::vector<std::string>{}, press(first, 40.0, 40.0, {{"is-double-click", "true"}, {"is-ctrl", "true"}}));
    EXPECT_EQ(std::vector<std::string>{}, run(first, "mouse-release"));
    EXPECT_NEAR(valueOf(first), 0.25, kTextPrecision);
    EXPECT_NEAR(valueOf(second), 0.25, kTextPrecision);

    // One gesture on the first knob and the second one's share in it: 1 is the same change, -1 the
    // opposite and 0 none.
    struct Case {
        const char* what;
        const char* event;
        char button;
        const char* ctrl;
        double secondDirection; // of the second knob's change, relative to the first's
    };
    // The right button links by itself, and Ctrl then inverts the link; for the left button Ctrl
    // is what links. With the 10 px of the drag the first knob reaches 0.5219, and the second
    // 0.5219, 0.4781, 0.5219 and 0.5 in turn.
    for (const Case& c : {Case{"left with Ctrl: the same way", "mouse-press", 'L', "true", 1.0},
                          Case{"right with Ctrl: the other way", "mouse-press-r", 'R', "true", -1.0},
                          Case{"right without Ctrl: the same way", "mouse-press-r", 'R', "false", 1.0},
                          Case{"left without Ctrl: not linked", "mouse-press", 'L', "false", 0.0}}) {
        SCOPED_TRACE(c.what);
        setValue(first, 0.5);
        setValue(second, 0.5);
        pointer(300.0);
        EXPECT_EQ(std::vector<std::string>{}, press(first, 40.0, 40.0, {{"is-ctrl", c.ctrl}}, c.event));
        // The first move settles the direction (an inverted link restarts the linked drags, which
        // puts the pointer back on the press point); the second one drags.
        for (double y : {300.0, 290.0})
            EXPECT_EQ(std::vector<std::string>{}, moveTo(first, y, c.button, {{"is-ctrl", c.ctrl}}));
        EXPECT_NEAR(valueOf(first), 0.5 + 10.0 * kDragFactor, kTextPrecision);
        EXPECT_NEAR(valueOf(second), 0.5 + c.secondDirection * 10.0 * kDragFactor, kTextPrecision);
        EXPECT_EQ(std::vector<std::string>{}, run(first, c.button == 'R' ? "mouse-release-r" : "mouse-release"));
        EXPECT_FALSE(first->isLinked);
        // Releasing the first knob must also end the drag it started on the second, which gets no
        // release event of its own.
        EXPECT_EQ(second->dragState, 0);
        EXPECT_FALSE(second->controller->isDragging);
    }
}

TEST_F(KnobTest, KnobsThatLinkEachOtherEndOnce)
{
    // The links form a circle. Ending one knob ends those it links, so an end that was passed on
    // without a stop would run between the two for ever.
    CKnob* first = makeKnob("w1", {{"linked-knob", "^w2"}});
    CKnob* second = makeKnob("w2", {{"linked-knob", "^w1"}}, "L100");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    pointer(300.0);
    // A right press links without Ctrl, so both knobs are in the gesture from here on.
    EXPECT_EQ(std::vector<std::string>{}, press(first, 40.0, 40.0, {}, "mouse-press-r"));
    // A linked knob that is itself in link mode when the gesture ends.
    second->isLinked = true;
    first->endEdit();
    // The second knob was already ended through the first. Ending it again has to be harmless and
    // leave both idle.
    second->endEdit();
    EXPECT_FALSE(first->isLinked);
    EXPECT_FALSE(second->isLinked);
    EXPECT_EQ(first->dragState, 0);
    EXPECT_EQ(second->dragState, 0);
}

// A gesture whose release never reaches the knob still ends every edit it opened. The window
// cancels the view it pressed when the release lands on another view or the held button is pressed
// again, or when the knob was disabled (its wrapper view, as a stage switched off disables it) since
// the press: the knob ends its drag, and its linked knobs', as the release would. A press that reaches
// the knob while a drag runs and no cancel came first (a level meter forwards its presses to its
// knob, and the window cancels the meter) ends the running drag, the linked knobs' with it, before
// it starts its own, even when the new press does not link.
TEST_F(KnobTest, AGestureWhoseReleaseWentElsewhereEndsEveryEditItOpened)
{
    CKnob* first = makeKnob("w1", {{"linked-knob", "^w2"}});
    CKnob* second = makeKnob("w2", {{"linked-knob", "^w1"}}, "L100");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // A drag on the first knob and the event that arrives in place of its release; linked says
    // whether the second knob takes part.
    struct Case {
        const char* what;
        const char* press;
        char button;
        const char* ctrl;
        bool linked;
        const char* ending;    // the event that comes instead of the release
        bool disabled = false; // the knob is disabled before it
    };
    // The two rows that end in a left press cover a new gesture over a running one; the others are
    // cancels, with the name that goes with the button. The last three repeat the cancels on a
    // disabled knob, which must still close what it opened.
    const Case cases[] = {
        {"a left drag, cancelled", "mouse-press", 'L', "false", false, "mouse-cancel"},
        {"a left drag with Ctrl, cancelled", "mouse-press", 'L', "true", true, "mouse-cancel"},
        {"a right drag, cancelled", "mouse-press-r", 'R', "false", true, "mouse-cancel-r"},
        {"a right drag, then a left press", "mouse-press-r", 'R', "false", true, "mouse-press"},
        {"a left drag with Ctrl, then a left press", "mouse-press", 'L', "true", true, "mouse-press"},
        {"a left drag, disabled, cancelled", "mouse-press", 'L', "false", false, "mouse-cancel", true},
        {"a left drag with Ctrl, disabled, cancelled", "mouse-press", 'L', "true", true, "mouse-cancel", true},
        {"a right drag, disabled, cancelled", "mouse-press-r", 'R', "false", true, "mouse-cancel-r", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setValue(first, 0.5);
        setValue(second, 0.5);
        pointer(300.0);
        ASSERT_EQ(std::vector<std::string>{}, press(first, 40.0, 40.0, {{"is-ctrl", c.ctrl}}, c.press));
        for (double y : {300.0, 290.0})
            ASSERT_EQ(std::vector<std::string>{}, moveTo(first, y, c.button, {{"is-ctrl", c.ctrl}}));
        // By now the moves have opened an edit on the first knob. The second has one only if the
        // gesture links, which makes the closing checks below meaningful.
        ASSERT_TRUE(first->controller->isEditOpen);
        ASSERT_EQ(c.linked, second->controller->isEditOpen);
        // Comes after the drag has started and before the ending, the order in which a stage
        // switched off under the pointer would act.
        ASSERT_EQ(nullptr, first->parentView->setDisabled(c.disabled));

        // The new press carries no Ctrl, so it starts a plain relative drag. If the old links were
        // left to this new gesture to end, the second knob's edit would stay open.
        const bool pressed = std::string(c.ending) == "mouse-press";
        if (pressed) {
            EXPECT_EQ(std::vector<std::string>{}, press(first, 40.0, 40.0, {}, c.ending));
        } else {
            EXPECT_EQ(std::vector<std::string>{}, run(first, c.ending));
        }
        // Holds after a new press too: a press starts a drag, but it has not opened an edit yet,
        // so an open one here could come only from the old gesture.
        EXPECT_FALSE(first->controller->isEditOpen) << "the first gesture's edit is closed";
        EXPECT_EQ(pressed, first->controller->isDragging) << "only a press starts another drag";
        EXPECT_EQ(pressed ? 1 : 0, first->dragState);
        EXPECT_FALSE(first->isLinked);
        EXPECT_FALSE(second->controller->isEditOpen) << "the linked knob's edit is closed";
        EXPECT_FALSE(second->controller->isDragging);
        EXPECT_EQ(0, second->dragState);
        // An ending closes the edit but does not undo it: the 10 px already dragged stay, 0.5219
        // on the first knob and, where linked, on the second.
        EXPECT_NEAR(valueOf(first), 0.5 + 10.0 * kDragFactor, kTextPrecision);
        EXPECT_NEAR(valueOf(second), c.linked ? 0.5 + 10.0 * kDragFactor : 0.5, kTextPrecision);
        if (pressed) {
            // The new drag needs its own release, or the next row would start on a knob that is
            // still being dragged.
            EXPECT_EQ(std::vector<std::string>{}, run(first, "mouse-release"));
        }
        EXPECT_FALSE(first->controller->isDragging);
        ASSERT_EQ(nullptr, first->parentView->setDisabled(false));
    }
}

TEST_F(KnobTest, MultichangeItemsFollowTheGroupList)
{
    CObject* ui = top->findObjectByPath(CString("ui"));
    CValueList* groups = dynamic_cast<CValueList*>(child(ui, "ui:value-list-manual", "groups", {}));
    ASSERT_NE(nullptr, groups);
    CView* multichange = nullptr;
    ASSERT_EQ(nullptr, root->createChild(multichange, CString("test:multichange"), CString("multichange"), true,
                                         nullptr, nullptr));
    CKnob* knob = makeKnob("w1", {{"knob-multichange", "^^multichange"}, {"active-audio-groups", "ui.groups"}});
    ASSERT_NE(nullptr, knob);
    CStringArray list;
    // An entry counts when it has exactly two parts around one semicolon: "a;b;c" and "plain" are
    // dropped. The second part does not filter, so "Side;0" and "Side;x" both stay, repeated name
    // and all.
    for (const char* text : {"Left;1", "a;b;c", "plain", "Side;0", "Side;x", "Right;2"})
        list.add(CString(text));
    ASSERT_EQ(nullptr, groups->setValues(list));

    CStringArray names, values;
    ASSERT_EQ(nullptr, knob->collectMultichangeItems(names, values));
    std::vector<std::string> got;
    for (int i = 0; i < names.count(); ++i)
        got.push_back(CPaintView::text(names[i]));
    EXPECT_EQ(got, (std::vector<std::string>{"Left", "Side", "Side", "Right"}));

    // Alt at a press shows the view and links the groups; the items follow the list.
    EXPECT_EQ(std::vector<std::string>{}, press(knob, 40.0, 40.0, {{"is-alt", "true"}}));
    EXPECT_TRUE(knob->isMultichangeShown);
    EXPECT_TRUE(knob->controller->isGroupLinked);
    CObject* items = multichange->findObjectByPath(CString(".items"));
    ASSERT_NE(nullptr, items);
    ASSERT_EQ(items->children.count(), 4);
    EXPECT_EQ(CPaintView::text(items->children.getAs<CObject>(3)->getAttr(CString("group-name"))), "Right");
    // Kept to prove later that the first item is reused and not made anew.
    CObject* kept = items->children.getAs<CObject>(0);
    EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-release"));
    // The view and the group link last as long as the gesture; the items themselves stay behind
    // for the next time.
    EXPECT_FALSE(knob->isMultichangeShown);
    EXPECT_FALSE(knob->controller->isGroupLinked);

    // Fewer groups: the surplus items go, the first ones stay.
    CStringArray shorter;
    shorter.add(CString("Only;1"));
    ASSERT_EQ(nullptr, groups->setValues(shorter));
    EXPECT_EQ(std::vector<std::string>{}, press(knob, 40.0, 40.0, {{"is-alt", "true"}}));
    // Surplus items are released through the event bridge, so they remain children until the
    // messages have been pumped; counting before that could still find them.
    platform::pumpThreadMessages();
    ASSERT_EQ(items->children.count(), 1);
    EXPECT_EQ(items->children.getAs<CObject>(0), kept);
    // The reused item must take its name from the new list: it was "Left" before and is "Only"
    // now.
    EXPECT_EQ(CPaintView::text(kept->getAttr(CString("group-name"))), "Only");
    EXPECT_EQ(std::vector<std::string>{}, run(knob, "mouse-release"));
}

TEST_F(KnobTest, TheFrameFollowsTheClampedValue)
{
    CKnob* knob = makeKnob();
    ASSERT_NE(nullptr, knob);
    struct Case {
        int32_t first, last;
        double value;
        int32_t frame;
    };
    // The value is clamped to 0..1 and spread over the range: 0.125 * 84 = 10.5 rounds up to 11. A
    // range of one frame gives that frame for any value, and the empty range 0..-1 gives -1,
    // meaning no frame.
    for (const Case& c : {Case{0, 84, -0.5, 0}, Case{0, 84, 1.5, 84}, Case{0, 84, 0.5, 42}, Case{0, 84, 0.125, 11},
                          Case{7, 7, 0.9, 7}, Case{0, -1, 0.5, -1}}) {
        // The fields are written directly, as the choice of frame depends on just these three; no
        // layout or parameter is involved.
        knob->rangeFirst = c.first;
        knob->rangeLast = c.last;
        knob->value = c.value;
        EXPECT_EQ(knob->frameForValue(), c.frame) << c.first << ".." << c.last << " " << c.value;
    }
}

TEST_F(KnobTest, ThePaintDrawsTheFrameInItsSlotsAndLogsAMissingRange)
{
    // Frames 0..2 of one layer each, 10 pixels wide, in slots 0, 1 and 2.
    for (int32_t i = 0; i < 3; ++i)
        imageSetObject->imageSet->setImage(i, blockImage(10, 10, 255, 255, i, 1));
    imageSetObject->imageSet->ranges.findOrInsert(CString())->value = CImageRange{0, 2};
    setFlatColor(*testPalette, "Custom6", 66);
    setFlatColor(*testPalette, "PanelIndicator", 99);
    CKnob* knob = makeKnob("w1", {{"color-index", "5"}});
    ASSERT_NE(nullptr, knob);
    // Slot 2 takes its colour from the swatch: index 5 leads to "Custom6", stored with a slash in
    // front.
    EXPECT_EQ(CPaintView::text(knob->colorSlots->imageSlotNames[2]), "/Custom6");
    struct Case {
        double value;
        int grey;
    };
    // Values outside 0..1 are clamped, so -1 paints frame 0 in the panel's 200 and 2 paints frame
    // 2 in the swatch colour, 66. The value 0.5 falls on frame 1 and the indicator's 99.
    for (const Case& c : {Case{-1.0, 200}, Case{0.5, 99}, Case{2.0, 66}}) {
        knob->value = c.value;
        // Writing the field does not announce a change, so the knob is marked for repainting by
        // hand.
        knob->invalidate();
        render(knob, 0);
        EXPECT_EQ(grey(knob->imagePosX + 5, knob->imagePosY + 5), c.grey) << c.value;
    }

    // A range the set lacks: nothing drawn, one line per paint.
    ASSERT_EQ(std::vector<std::string>{}, set(knob, "image-set-range", "Nope"));
    layout();
    // Runs the area update directly, with the knob's present rectangles, so that it takes place
    // even if the layout found nothing moved. The unknown range must leave the empty one, with -1
    // as its last frame.
    ASSERT_EQ(nullptr, knob->handleViewAreaUpdate(knob->totalRect, knob->windowRect));
    EXPECT_EQ(knob->rangeLast, -1);
    // Starts after the layout, so the two lines counted below come from the two paints and from
    // nothing earlier.
    CLogCapture log;
    for (int i = 0; i < 2; ++i)
        render(knob, 0, 3);
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "Range not found <Nope>"), 2);
    // The background value 3 has survived where the frame used to be, so nothing was drawn.
    EXPECT_EQ(grey(knob->imagePosX + 5, knob->imagePosY + 5), 3);
}

TEST_F(KnobTest, TheSwatchSlotIsSlashAloneWithoutAnEntryOrASwatch)
{
    // The swatch holds keys 0 to 7, so 12 finds no name and the slash stands alone.
    CKnob* unlisted = makeKnob("w1", {{"color-index", "12"}});
    ASSERT_NE(nullptr, unlisted);
    EXPECT_EQ(CPaintView::text(unlisted->colorSlots->imageSlotNames[2]), "/");
    CObject::destroyTree(unlisted->parent);
    // From here on the member swatch points to a destroyed object and must not be used. Knobs made
    // later have to manage without a swatch, and get the same bare slash.
    CObject::destroyTree(swatch);
    CKnob* noSwatch = makeKnob("w1");
    ASSERT_NE(nullptr, noSwatch);
    EXPECT_EQ(CPaintView::text(noSwatch->colorSlots->imageSlotNames[2]), "/");
    CObject::destroyTree(noSwatch->parent);
    // Without an image set nothing is drawn.
    CKnob* bare = makeKnob("w1");
    ASSERT_NE(nullptr, bare);
    ASSERT_EQ(std::vector<std::string>{}, set(bare, "image-set", ""));
    EXPECT_EQ(nullptr, bare->imageSet);
    // The paint has to pass over the missing image set: the background value 7 is still there at
    // the knob's centre.
    render(bare, 0, 7);
    EXPECT_EQ(grey(40, 40), 7);
}

} // namespace
} // namespace qor::test
