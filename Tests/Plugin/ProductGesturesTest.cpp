// What a host and the editor's undo history receive from a gesture on a knob of the product's
// editor: the effect from its entry point in our test host, the editor from effEditOpen over the
// module's own description and skin, and the gesture delivered as pointer input through the main
// window's renderer. A gesture that changes a parameter reaches the host as one edit gesture (its
// begin edit, the automate calls, its end edit, in this order) and makes one undo step; a gesture
// that changes nothing reaches the host as no automation and makes no undo step. A press ends as a
// release would whatever happens while the button is held (the host switches a stage off or
// force-mono on, which disables the control; an error window opens and blocks the main window):
// the gesture still reaches the host whole, makes its undo step and leaves the control at rest,
// and a button disabled meanwhile does not act on the release. A knob that the host disables and
// enables again, under a drag or under the pointer, is drawn as before once the pointer has left.
#include "ProductEditorTestSupport.h"

#include "MessagePump.h"
#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qor::test::product_gestures {
namespace {

enum class Gesture {
    DoubleClick,    // a click and a double click at the knob's centre
    DragSideways,   // the left button pressed at its centre, 20 pixels to the right in four moves, released
    DragUp,         // the same 20 pixels up
    LinkedDblClick, // a double click with the right button, which resets the knob and its linked knob
};

struct GestureRow {
    const char* name;
    const char* knob;  // below the main window's root view
    const char* param; // the host parameter it edits
    const char* start; // the parameter's display value set by the host before (null: its default)
    Gesture gesture;
    const char* shown;                // the parameter's display text after the gesture
    const char* undoStep;             // the label of the undo step the gesture makes, or null for none
    const char* linked;               // a second host parameter, starting where the first does, that the gesture
                                      // edits in the same way with an undo step of its own, or null
    const char* linkedStep = nullptr; // the label of that step
};

const GestureRow kRows[] = {
    {"reset", "c.mix.side-mix.knob.knob-base", "SideMix", "70", Gesture::DoubleClick, "50.0", "Side mix reset",
     nullptr},
    {"reset of the delay", "c.delay.delay-r.knob.knob-base", "DelayR", "5", Gesture::DoubleClick, "0.000",
     "Delay time reset (Right)", nullptr},
    {"reset at the default", "c.mix.side-mix.knob.knob-base", "SideMix", nullptr, Gesture::DoubleClick, "50.0", nullptr,
     nullptr},
    {"reset of linked knobs", "c.delay.delay-r.knob.knob-base", "DelayR", "5", Gesture::LinkedDblClick, "0.000",
     "Delay time reset (Right)", "DelayL", "Delay time reset (Left)"},
    {"drag", "c.mix.side-mix.knob.knob-base", "SideMix", "70", Gesture::DragUp, "74.4", "Side mix change", nullptr},
    {"sideways drag", "c.mix.side-mix.knob.knob-base", "SideMix", "70", Gesture::DragSideways, "70.0", nullptr,
     nullptr},
};

class ProductGesturesTest : public ProductEditorClockedTest, public ::testing::WithParamInterface<GestureRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-gestures"); }
    void beforeResume() override { ASSERT_TRUE(host.setParameterText(host.findParameter("DlyEnab"), "On")); }

    // Pointer input at a point of the main window.
    void send(const char* event, double x, double y, std::initializer_list<std::pair<const char*, int>> ints)
    {
        ProductEditorClockedTest::send(mainWindow(), event, x, y, ints);
        pointerWarpFlag() = false;
    }
    void drive(const CKnob& knob, Gesture gesture)
    {
        const double x = knob.totalRect.x + knob.centerPxX;
        const double y = knob.totalRect.y + knob.centerPxY;
        send("mouse-move", x, y, {});
        switch (gesture) {
        case Gesture::DoubleClick:
        case Gesture::LinkedDblClick: {
            const int button = gesture == Gesture::DoubleClick ? 'L' : 'R';
            for (int second = 0; second < 2; ++second) {
                send("mouse-button", x, y, {{"button", button}, {"is-button-down", 1}, {"is-double-click", second}});
                send("mouse-button", x, y, {{"button", button}, {"is-button-down", 0}});
                clock.at(now += 50);
            }
            break;
        }
        case Gesture::DragSideways:
        case Gesture::DragUp: {
            placeSystemPointer(mainWindow(), x, y);
            const double dx = gesture == Gesture::DragSideways ? 5.0 : 0.0;
            const double dy = gesture == Gesture::DragUp ? -5.0 : 0.0;
            send("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
            for (int step = 1; step <= 4; ++step) {
                clock.at(now += 50);
                send("mouse-move", x + dx * step, y + dy * step, {{"is-button-l", 1}});
                host.idleEditor();
            }
            send("mouse-button", x + dx * 4, y + dy * 4, {{"button", 'L'}, {"is-button-down", 0}});
            break;
        }
        }
        clock.at(now += 50);
        settle();
    }
};

TEST_P(ProductGesturesTest, TheHostAndTheHistoryReceiveWhatHappened)
{
    const GestureRow& row = GetParam();
    const int32_t param = host.findParameter(row.param);
    ASSERT_GE(param, 0) << row.param;
    for (const char* name : {row.param, row.linked}) {
        if (name != nullptr && row.start != nullptr) {
            ASSERT_TRUE(host.setParameterText(host.findParameter(name), row.start)) << name;
        }
    }
    const std::string before = host.parameterDisplay(param);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* knob = dynamic_cast<CKnob*>(
        editor().renderer()->rootView->findObjectByPath(CString((std::string(".") + row.knob).c_str())));
    auto* client =
        dynamic_cast<CAudioInterfaceClient*>(editor().editorRoot()->findObjectByPath(CString("ui.interface-client")));
    ASSERT_TRUE(knob != nullptr && client != nullptr);
    const int32_t steps = client->undoPosition;
    const int labels = client->undoLabels.count();
    host.clearCalls();

    drive(*knob, row.gesture);

    EXPECT_EQ(row.shown, host.parameterDisplay(param)) << "before: " << before;
    for (const char* edited : {row.param, row.linked}) {
        if (edited == nullptr)
            continue;
        SCOPED_TRACE(edited);
        const std::string calls = editCalls(host, host.findParameter(edited));
        if (row.undoStep != nullptr) {
            EXPECT_TRUE(isOneGesture(calls)) << calls;
            continue;
        }
        EXPECT_EQ(std::string::npos, calls.find('A')) << "automation of an unchanged value: " << calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), 'B'), std::count(calls.begin(), calls.end(), 'E')) << calls;
    }
    std::vector<std::string> madeSteps;
    for (int i = labels; i < client->undoLabels.count(); ++i)
        madeSteps.push_back(text8(client->undoLabels[i]));
    std::vector<std::string> expectedSteps;
    for (const char* step : {row.undoStep, row.linkedStep})
        if (step != nullptr)
            expectedSteps.push_back(step);
    std::sort(madeSteps.begin(), madeSteps.end());
    std::sort(expectedSteps.begin(), expectedSteps.end());
    EXPECT_EQ(expectedSteps, madeSteps);
    EXPECT_EQ(steps + static_cast<int32_t>(expectedSteps.size()), client->undoPosition);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(KnobGestures, ProductGesturesTest, ::testing::ValuesIn(kRows), rowName<GestureRow>);

// What happens while the button is held.
enum class Meanwhile {
    HostSets,   // the host sets a parameter from its display text
    ErrorOpens, // the editor opens its error window, which blocks the main window
};

struct EndingRow {
    const char* name;
    const char* control; // below the main window's root view: a knob, or a button
    int button;          // 'L' or 'R'
    bool ctrl;           // Ctrl held from the press on (a left drag that links)
    Meanwhile meanwhile;
    const char* host; // HostSets: the parameter the host sets, and its display text
    const char* to;
    bool disabled;      // the control is disabled when the button is released
    const char* edited; // the host parameter the gesture edits (null for the button, which must edit nothing)
    const char* linked; // the linked knob's parameter, which a linked drag edits too, or null
    int undoSteps;      // the steps the gesture adds to the history (a linked drag makes one)
};

void PrintTo(const EndingRow& row, std::ostream* out)
{
    *out << row.name;
}

// The instance starts with both stages on and every parameter at its default. A drag moves 10
// pixels up, then what the row says happens, then it moves 10 pixels more and is released.
const EndingRow kEndingRows[] = {
    {"left drag, force-mono on", "c.mix.pan.knob.knob-base", 'L', false, Meanwhile::HostSets, "FMono", "On", true,
     "Pan", nullptr, 1},
    {"right drag, force-mono on", "c.mix.pan.knob.knob-base", 'R', false, Meanwhile::HostSets, "FMono", "On", true,
     "Pan", nullptr, 1},
    {"left drag, delay off", "c.mix.pan.knob.knob-base", 'L', false, Meanwhile::HostSets, "DlyEnab", "Off", false,
     "Pan", nullptr, 1},
    {"right drag, delay off", "c.mix.pan.knob.knob-base", 'R', false, Meanwhile::HostSets, "DlyEnab", "Off", false,
     "Pan", nullptr, 1},
    {"left drag, error window", "c.mix.pan.knob.knob-base", 'L', false, Meanwhile::ErrorOpens, nullptr, nullptr, false,
     "Pan", nullptr, 1},
    {"right drag, error window", "c.mix.pan.knob.knob-base", 'R', false, Meanwhile::ErrorOpens, nullptr, nullptr, false,
     "Pan", nullptr, 1},
    // Linked pairs: force-mono disables the right knob only, a stage switched off both.
    {"linked right drag on the left knob, force-mono on", "c.delay.delay-l.knob.knob-base", 'R', false,
     Meanwhile::HostSets, "FMono", "On", false, "DelayL", "DelayR", 1},
    {"linked right drag, force-mono on", "c.delay.delay-r.knob.knob-base", 'R', false, Meanwhile::HostSets, "FMono",
     "On", true, "DelayR", "DelayL", 1},
    {"linked right drag, delay off", "c.delay.delay-r.knob.knob-base", 'R', false, Meanwhile::HostSets, "DlyEnab",
     "Off", true, "DelayR", "DelayL", 1},
    {"linked left drag with Ctrl, phase off", "c.phase.phase-l.knob.knob-base", 'L', true, Meanwhile::HostSets,
     "PhEnab", "Off", true, "PhaseL", "PhaseR", 1},
    {"linked right drag, error window", "c.phase.phase-r.knob.knob-base", 'R', false, Meanwhile::ErrorOpens, nullptr,
     nullptr, false, "PhaseR", "PhaseL", 1},
    // The swap button, pressed, then disabled by force-mono: released, it does not swap.
    {"swap button, force-mono on", "c.mix.swap.button", 'L', false, Meanwhile::HostSets, "FMono", "On", true, nullptr,
     nullptr, 0},
};

// The rectangle the system keeps the pointer in, as "left,top,right,bottom".
std::string pointerConfinement()
{
    platform::PixelRect rect;
    if (!platform::getPointerConfinement(rect))
        return "none";
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// Where a drag that hides the pointer keeps it: the dragged view's visible part on the screen and
// 2 pixels around it.
std::string confinementOf(CWindowRenderer& window, const CView& view)
{
    EXPECT_EQ("", firstLine(window.updateActualPosition()));
    const CRealRect& r = view.windowRect;
    return std::to_string(int32_t(std::floor(window.actualX + r.x - 2.0))) + "," +
           std::to_string(int32_t(std::floor(window.actualY + r.y - 2.0))) + "," +
           std::to_string(int32_t(std::ceil(window.actualX + r.x + r.width + 2.0))) + "," +
           std::to_string(int32_t(std::ceil(window.actualY + r.y + r.height + 2.0)));
}

// The instance with both stages on; pointer input at a point of the main window.
class GestureEndingFixture : public ProductStagesOnTest {
protected:
    void send(const char* event, double x, double y, std::initializer_list<std::pair<const char*, int>> ints)
    {
        pointer(mainWindow(), event, x, y, ints);
    }
};

class ProductGestureEndingTest : public GestureEndingFixture, public ::testing::WithParamInterface<EndingRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-gesture-endings"); }
};

TEST_P(ProductGestureEndingTest, APressEndsAsAReleaseWouldWhateverHappensMeanwhile)
{
    const EndingRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CView* control = mainView(row.control);
    auto* knob = dynamic_cast<CKnob*>(control);
    auto* button = dynamic_cast<CButton*>(control);
    auto* client =
        dynamic_cast<CAudioInterfaceClient*>(editor().editorRoot()->findObjectByPath(CString("ui.interface-client")));
    CWindowSharedData* shared = mainWindow().sharedData.resolve();
    ASSERT_TRUE((knob != nullptr || button != nullptr) && client != nullptr && shared != nullptr);
    ASSERT_FALSE(control->isDisabledInTree());
    std::vector<std::pair<const char*, std::string>> before;
    for (const char* name : {row.edited, row.linked, "LRSwap"}) {
        if (name != nullptr)
            before.emplace_back(name, host.parameterDisplay(host.findParameter(name)));
    }
    const int32_t steps = client->undoPosition;
    const std::string free = pointerConfinement();
    host.clearCalls();

    // The press, 10 pixels up, what the row says, 10 pixels more up, the release.
    const double x = control->totalRect.x + (knob != nullptr ? knob->centerPxX : control->totalRect.width / 2.0);
    const double y = control->totalRect.y + (knob != nullptr ? knob->centerPxY : control->totalRect.height / 2.0);
    const char* held = heldFlag(row.button);
    const int ctrl = row.ctrl ? 1 : 0;
    placeSystemPointer(mainWindow(), x, y);
    send("mouse-move", x, y, {});
    send("mouse-button", x, y, {{"button", row.button}, {"is-button-down", 1}, {"is-ctrl", ctrl}});
    for (int i = 1; i <= 2; ++i) {
        send("mouse-move", x, y - 5.0 * i, {{held, 1}, {"is-ctrl", ctrl}});
        step();
    }
    if (knob != nullptr) {
        ASSERT_NE(0, knob->dragState) << "the drag runs";
        ASSERT_FALSE(shared->hidInfo.isPointerVisible) << "the drag hides the pointer";
        EXPECT_EQ(confinementOf(mainWindow(), *control), pointerConfinement()) << "and keeps it over the knob";
    } else {
        ASSERT_TRUE(button->isPressed);
    }
    CWindowRenderer* errorWindow = nullptr;
    if (row.meanwhile == Meanwhile::HostSets) {
        ASSERT_TRUE(host.setParameterText(host.findParameter(row.host), row.to)) << row.host;
    } else {
        errorWindow = openErrorWindow();
        ASSERT_NE(nullptr, errorWindow);
        ASSERT_TRUE(mainWindow().getAttrBool("is-blocked"));
    }
    step();
    ASSERT_EQ(row.disabled, control->isDisabledInTree());
    for (int i = 3; i <= 4; ++i) {
        send("mouse-move", x, y - 5.0 * i, {{held, 1}, {"is-ctrl", ctrl}});
        step();
    }
    send("mouse-button", x, y - 20.0, {{"button", row.button}, {"is-button-down", 0}});
    step();

    // The host: one whole gesture on each parameter the drag edited, nothing on the others.
    for (const char* name : {row.edited, row.linked}) {
        if (name != nullptr) {
            EXPECT_TRUE(isOneGesture(calls(name))) << name << ": " << calls(name);
        }
    }
    if (button != nullptr) {
        EXPECT_EQ("", calls("LRSwap")) << "a disabled button does not act on the release";
        EXPECT_EQ(before.back().second, host.parameterDisplay(host.findParameter("LRSwap")));
    }
    EXPECT_EQ(steps + row.undoSteps, client->undoPosition);

    // What the user sees: the pointer back and free, the control at rest.
    EXPECT_TRUE(shared->hidInfo.isPointerVisible);
    EXPECT_EQ(free, pointerConfinement());
    if (knob != nullptr) {
        for (const char* name : {row.edited, row.linked}) {
            if (name == nullptr)
                continue;
            SCOPED_TRACE(name);
            CKnob* shown = knob;
            if (name == row.linked) {
                const std::vector<CKnob*> linked = knob->resolvedLinkedKnobs();
                ASSERT_EQ(1u, linked.size());
                shown = linked.front();
            }
            EXPECT_EQ(0, shown->dragState);
            EXPECT_FALSE(shown->isLinked);
            EXPECT_FALSE(shown->isMultichangeShown);
            const float value = host.effect()->getParameter(host.effect(), host.findParameter(name));
            EXPECT_NEAR(value, shown->value, 1e-6) << "the knob shows the host's value";
            auto* readOut = find<CReadOut>(shown, ".readout");
            ASSERT_NE(nullptr, readOut);
            EXPECT_EQ(host.parameterDisplay(host.findParameter(name)), text8(readOut->getAttr(CString("title"))));
        }
        // Its scale labels stay while the pointer, put back on the knob, is over a window that
        // takes input and the knob is enabled: a disabled knob shows none.
        auto* labels = find<CView>(knob, ".knob-labels");
        ASSERT_NE(nullptr, labels);
        EXPECT_EQ(errorWindow == nullptr && !row.disabled, labels->activeStates.find(CString("show")) != nullptr);
    } else {
        EXPECT_FALSE(button->isPressed);
        EXPECT_EQ(nullptr, button->activeStates.find(CString("pushed"))) << "the button is not shown pushed";
    }

    // The history takes the gesture back step by step.
    if (errorWindow != nullptr) {
        auto* close = find<CView>(errorWindow->rootView, ".window-title.close");
        ASSERT_NE(nullptr, close);
        click(*errorWindow, *close);
        ASSERT_FALSE(mainWindow().getAttrBool("is-blocked")) << "the error window closed";
    }
    CView* undo = mainView("button-row.history.history.button-undo");
    ASSERT_NE(nullptr, undo);
    for (int i = 0; i < row.undoSteps; ++i)
        click(mainWindow(), *undo);
    EXPECT_EQ(steps, client->undoPosition);
    for (const auto& [name, display] : before)
        EXPECT_EQ(display, host.parameterDisplay(host.findParameter(name))) << name;
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Endings, ProductGestureEndingTest, ::testing::ValuesIn(kEndingRows), rowName<EndingRow>);

// A knob the host disables under the pointer, with or without a drag running, and enables again.
struct RestRow {
    const char* name;
    const char* knob; // below the main window's root view
    int button;       // the button of the drag ('L' or 'R'), or 0: the pointer only rests on the knob
    const char* host; // the parameter the host sets meanwhile, to `to`, then back to `back`
    const char* to;
    const char* back;
};

void PrintTo(const RestRow& row, std::ostream* out)
{
    *out << row.name;
}

const RestRow kRestRows[] = {
    {"Pan dragged, force-mono on", "c.mix.pan.knob.knob-base", 'L', "FMono", "On", "Off"},
    {"Delay Left dragged, delay off", "c.delay.delay-l.knob.knob-base", 'L', "DlyEnab", "Off", "On"},
    {"Delay Right linked right drag, force-mono on", "c.delay.delay-r.knob.knob-base", 'R', "FMono", "On", "Off"},
    {"Delay Right linked right drag, delay off", "c.delay.delay-r.knob.knob-base", 'R', "DlyEnab", "Off", "On"},
    {"Pan hovered, force-mono on", "c.mix.pan.knob.knob-base", 0, "FMono", "On", "Off"},
};

class ProductKnobRestTest : public GestureEndingFixture, public ::testing::WithParamInterface<RestRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-knob-rest"); }
};

// The knob dragged, the host disables it while the button is held, the button released and the
// pointer moved away, the host enables it again and puts the values back.
// The knob, its read-out and the space its scale labels take are drawn as before the drag; also
// when the pointer only rested on the knob while the host disabled it.
TEST_P(ProductKnobRestTest, AKnobComesBackToRestHoweverItsGestureEnds)
{
    const RestRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* knob = dynamic_cast<CKnob*>(mainView(row.knob));
    ASSERT_NE(nullptr, knob);
    auto* labels = find<CView>(knob, ".knob-labels");
    ASSERT_NE(nullptr, labels);
    const int32_t hostParam = host.findParameter(row.host);
    ASSERT_GE(hostParam, 0);
    // Every value as it was, for the host to put back (the knob and its linked knob among them).
    std::vector<float> values;
    for (int32_t i = 0; i < host.effect()->numParams; ++i)
        values.push_back(host.effect()->getParameter(host.effect(), i));

    // Away from the knob: the top left corner of the window. The area: the knob with room for its
    // labels, which stand beyond it.
    const double awayX = 2.0, awayY = 2.0;
    const int margin = 24;
    const int x0 = static_cast<int>(knob->totalRect.x) - margin;
    const int y0 = static_cast<int>(knob->totalRect.y) - margin;
    const int x1 = static_cast<int>(knob->totalRect.x + knob->totalRect.width) + margin;
    const int y1 = static_cast<int>(knob->totalRect.y + knob->totalRect.height) + margin;
    auto rest = [&] {
        for (int i = 0; i < 20; ++i) {
            step();
            EXPECT_EQ("", firstLine(mainWindow().render()));
        }
    };
    send("mouse-move", awayX, awayY, {});
    rest();
    const std::vector<uint32_t> before = drawnPixels(mainWindow(), x0, y0, x1, y1);
    ASSERT_FALSE(before.empty());

    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    const char* held = row.button == 'R' ? "is-button-r" : "is-button-l";
    send("mouse-move", x, y, {});
    step();
    ASSERT_NE(nullptr, labels->activeStates.find(CString("show"))) << "hovered, the knob shows its labels";
    if (row.button != 0) {
        placeSystemPointer(mainWindow(), x, y);
        send("mouse-button", x, y, {{"button", row.button}, {"is-button-down", 1}});
        for (int i = 1; i <= 2; ++i) {
            send("mouse-move", x, y - 5.0 * i, {{held, 1}});
            step();
        }
        ASSERT_NE(0, knob->dragState) << "the drag runs";
    }
    ASSERT_TRUE(host.setParameterText(hostParam, row.to)) << row.host;
    step();
    ASSERT_TRUE(knob->isDisabledInTree());
    if (row.button != 0) {
        send("mouse-move", x, y - 15.0, {{held, 1}});
        step();
        send("mouse-button", x, y - 20.0, {{"button", row.button}, {"is-button-down", 0}});
        step();
        EXPECT_EQ(0, knob->dragState);
    }
    send("mouse-move", awayX, awayY, {});
    step();
    EXPECT_EQ(nullptr, labels->activeStates.find(CString("show"))) << "the labels of the disabled knob";
    ASSERT_TRUE(host.setParameterText(hostParam, row.back)) << row.host;
    for (int32_t i = 0; i < static_cast<int32_t>(values.size()); ++i)
        host.effect()->setParameter(host.effect(), i, values[static_cast<size_t>(i)]);
    settle();
    rest();
    ASSERT_FALSE(knob->isDisabledInTree());

    EXPECT_EQ(nullptr, labels->activeStates.find(CString("show")));
    const std::vector<uint32_t> after = drawnPixels(mainWindow(), x0, y0, x1, y1);
    ASSERT_EQ(before.size(), after.size());
    int differing = 0;
    for (size_t i = 0; i < before.size(); ++i)
        differing += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(0, differing) << "pixels of the knob's area that differ from before the drag";
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Rest, ProductKnobRestTest, ::testing::ValuesIn(kRestRows), rowName<RestRow>);

// --- a release that never arrives ------------------------------------------------------------

// What a drag tracks, and so what shows that it runs.
enum class Tracked {
    Knob,       // the knob's value
    Scroller,   // the scroller bar's offset
    WindowDrag, // the window's place on the screen
    Surface,    // the slider knob of a control surface
};

// How the editor learns that the button is up though no release came: a move that reports it up,
// or, asking the system, the host's idle call or a tick of the windows' render timers; or the host
// closes the editor while the button is held.
enum class Noticed { Move, HostIdle, Timer, EditorClose };

struct LostReleaseRow {
    const char* name;
    const char* window; // "main", or the name of a window in kOpenedWindows
    const char* view;   // below the window's root view ("" the root view, pressed at (80, 12))
    Tracked tracked;
    int button;         // 'L', 'R' or 'M'
    double dx, dy;      // each of the drag's steps, in pixels
    const char* edited; // the host parameter the drag edits, or null
    const char* linked; // the linked knob's parameter, or null
    int undoSteps;      // the steps the drag adds to the history
    Noticed noticed;
};

void PrintTo(const LostReleaseRow& row, std::ostream* out)
{
    *out << row.name;
}

const char kSide[] = "c.mix.side-mix.knob.knob-base";
const char kPanKnob[] = "c.mix.pan.knob.knob-base";
const char kDelayR[] = "c.delay.delay-r.knob.knob-base";
const char kDelayL[] = "c.delay.delay-l.knob.knob-base";
const char kRmsTime[] = "c.integration-time.knob.knob-base";
const char kWhatsNewBar[] = "c.text.scroller-v.bar";
const char kDragPrecision[] = "c.drag-precision.slider.surface";

const LostReleaseRow kLostReleaseRows[] = {
    {"Side, a move", "main", kSide, Tracked::Knob, 'L', 0.0, -5.0, "SideMix", nullptr, 1, Noticed::Move},
    {"Side, host idle", "main", kSide, Tracked::Knob, 'L', 0.0, -5.0, "SideMix", nullptr, 1, Noticed::HostIdle},
    {"Side, timer", "main", kSide, Tracked::Knob, 'L', 0.0, -5.0, "SideMix", nullptr, 1, Noticed::Timer},
    {"Side, editor closed", "main", kSide, Tracked::Knob, 'L', 0.0, 10.0, "SideMix", nullptr, 1, Noticed::EditorClose},
    {"Side 40 pixels down, a move", "main", kSide, Tracked::Knob, 'L', 0.0, 10.0, "SideMix", nullptr, 1, Noticed::Move},
    {"Side right button, a move", "main", kSide, Tracked::Knob, 'R', 0.0, 10.0, "SideMix", nullptr, 1, Noticed::Move},
    {"Side right button, host idle", "main", kSide, Tracked::Knob, 'R', 0.0, 10.0, "SideMix", nullptr, 1,
     Noticed::HostIdle},
    {"Side right button, timer", "main", kSide, Tracked::Knob, 'R', 0.0, 10.0, "SideMix", nullptr, 1, Noticed::Timer},
    {"Side right button, editor closed", "main", kSide, Tracked::Knob, 'R', 0.0, 10.0, "SideMix", nullptr, 1,
     Noticed::EditorClose},
    {"Side middle button, a move", "main", kSide, Tracked::Knob, 'M', 0.0, -5.0, "SideMix", nullptr, 1, Noticed::Move},
    {"Side middle button, host idle", "main", kSide, Tracked::Knob, 'M', 0.0, -5.0, "SideMix", nullptr, 1,
     Noticed::HostIdle},
    {"Pan, a move", "main", kPanKnob, Tracked::Knob, 'L', 0.0, -5.0, "Pan", nullptr, 1, Noticed::Move},
    {"Pan, host idle", "main", kPanKnob, Tracked::Knob, 'L', 0.0, -5.0, "Pan", nullptr, 1, Noticed::HostIdle},
    {"linked right drag of the delays, a move", "main", kDelayR, Tracked::Knob, 'R', 0.0, -5.0, "DelayR", "DelayL", 1,
     Noticed::Move},
    {"linked right drag of the delays, host idle", "main", kDelayR, Tracked::Knob, 'R', 0.0, -5.0, "DelayR", "DelayL",
     1, Noticed::HostIdle},
    {"linked right drag of the delays, timer", "main", kDelayR, Tracked::Knob, 'R', 0.0, -5.0, "DelayR", "DelayL", 1,
     Noticed::Timer},
    {"linked right drag of the delays, editor closed", "main", kDelayR, Tracked::Knob, 'R', 0.0, -5.0, "DelayR",
     "DelayL", 1, Noticed::EditorClose},
    {"Delay Right middle button, a move", "main", kDelayR, Tracked::Knob, 'M', 0.0, -5.0, "DelayR", nullptr, 1,
     Noticed::Move},
    {"RMS time, a move", "settings", kRmsTime, Tracked::Knob, 'L', 0.0, -5.0, nullptr, nullptr, 0, Noticed::Move},
    {"RMS time, host idle", "settings", kRmsTime, Tracked::Knob, 'L', 0.0, -5.0, nullptr, nullptr, 0,
     Noticed::HostIdle},
    {"RMS time, timer", "settings", kRmsTime, Tracked::Knob, 'L', 0.0, -5.0, nullptr, nullptr, 0, Noticed::Timer},
    {"scroller bar, a move", "what's new", kWhatsNewBar, Tracked::Scroller, 'L', 0.0, 5.0, nullptr, nullptr, 0,
     Noticed::Move},
    {"scroller bar, host idle", "what's new", kWhatsNewBar, Tracked::Scroller, 'L', 0.0, 5.0, nullptr, nullptr, 0,
     Noticed::HostIdle},
    {"window drag, a move", "settings", "", Tracked::WindowDrag, 'L', 10.0, 5.0, nullptr, nullptr, 0, Noticed::Move},
    {"window drag, host idle", "settings", "", Tracked::WindowDrag, 'L', 10.0, 5.0, nullptr, nullptr, 0,
     Noticed::HostIdle},
    {"control surface, a move", "global settings", kDragPrecision, Tracked::Surface, 'L', -10.0, 0.0, nullptr, nullptr,
     0, Noticed::Move},
    {"control surface, host idle", "global settings", kDragPrecision, Tracked::Surface, 'L', -10.0, 0.0, nullptr,
     nullptr, 0, Noticed::HostIdle},
    {"control surface, editor closed", "global settings", kDragPrecision, Tracked::Surface, 'L', -10.0, 0.0, nullptr,
     nullptr, 0, Noticed::EditorClose},
};

// The host's begin edit, automate and end edit calls, whatever the parameter, as "B12", "A12",
// "E12" (the parameter's index) separated by blanks.
std::string anyEditCalls(const testhost::TestHost& host)
{
    std::string out;
    for (const testhost::HostCall& call : host.calls()) {
        const char* kind = call.opcode == vst::audioMasterBeginEdit  ? "B"
                           : call.opcode == vst::audioMasterAutomate ? "A"
                           : call.opcode == vst::audioMasterEndEdit  ? "E"
                                                                     : nullptr;
        if (kind != nullptr)
            out += std::string(out.empty() ? "" : " ") + kind + std::to_string(call.index);
    }
    return out;
}

class ProductLostReleaseTest : public GestureEndingFixture, public ::testing::WithParamInterface<LostReleaseRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-lost-release"); }

    // A few blocks of silence through the effect, as a playing host sends them.
    void runAudio()
    {
        const int32_t channels = std::max(host.effect()->numInputs, host.effect()->numOutputs);
        std::vector<std::vector<float>> buffers(static_cast<size_t>(channels) * 2, std::vector<float>(256, 0.0f));
        std::vector<float*> inputs, outputs;
        for (int32_t i = 0; i < channels; ++i) {
            inputs.push_back(buffers[static_cast<size_t>(i)].data());
            outputs.push_back(buffers[static_cast<size_t>(channels + i)].data());
        }
        for (int block = 0; block < 4; ++block)
            host.process(inputs.data(), outputs.data(), 256);
    }

    // The window of the row, opened as a user opens it; null after a failure.
    CWindowRenderer* openRowWindow(const std::string& name)
    {
        if (name == "main")
            return &mainWindow();
        for (const OpenedWindow& opened : kOpenedWindows) {
            if (name == opened.name)
                return ProductEditorClockedTest::openRowWindow(opened);
        }
        ADD_FAILURE() << "no window " << name;
        return nullptr;
    }
    // The point a press takes, in window pixels.
    static std::pair<double, double> pressPoint(const LostReleaseRow& row, CView& view)
    {
        switch (row.tracked) {
        case Tracked::Knob: {
            auto& knob = dynamic_cast<CKnob&>(view);
            return {knob.totalRect.x + knob.centerPxX, knob.totalRect.y + knob.centerPxY};
        }
        case Tracked::Scroller: {
            const CRealRect& thumb = dynamic_cast<CScrollerBar&>(view).partRects[CScrollerBar::PART_BODY];
            return {view.totalRect.x + thumb.x + thumb.width / 2.0, view.totalRect.y + thumb.y + thumb.height / 2.0};
        }
        case Tracked::WindowDrag:
            return {80.0, 12.0};
        case Tracked::Surface: {
            const CSSlider& slider = dynamic_cast<CControlSurface&>(view).sliders[0];
            return {double(slider.knobX), double(slider.knobY)};
        }
        }
        return {0.0, 0.0};
    }
    // What the drag moves.
    static double tracked(const LostReleaseRow& row, CView& view, CWindowRenderer& window)
    {
        switch (row.tracked) {
        case Tracked::Knob:
            return dynamic_cast<CKnob&>(view).value;
        case Tracked::Scroller:
            return dynamic_cast<CScrollerBar&>(view).offset;
        case Tracked::WindowDrag:
            EXPECT_EQ("", firstLine(window.updateActualPosition()));
            return window.actualX * 10000.0 + window.actualY;
        case Tracked::Surface: {
            auto& surface = dynamic_cast<CControlSurface&>(view);
            const CSSlider& slider = surface.sliders[0];
            return surface.layerAt(slider.layer)->points.at(static_cast<size_t>(slider.point)).x;
        }
        }
        return 0.0;
    }
};

// A drag runs two steps; then its button goes up and the release never reaches the editor (it went
// where the editor's thread does not see it). The editor learns it from the next move, which
// reports the button up, or by asking the system: at the host's next idle call, or at a tick of
// the windows' render timers. The drag ends there as a cancel: the host gets the end of its edit
// gesture and the history one step, the pointer shows again and the window lets it go; the moves
// that follow, with no button held, change nothing and send the host nothing.
TEST_P(ProductLostReleaseTest, ADragEndsWhenItsButtonIsUpThoughNoReleaseArrives)
{
    const LostReleaseRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer* window = openRowWindow(row.window);
    ASSERT_NE(nullptr, window);
    CView* view = *row.view == '\0' ? window->rootView : find<CView>(window->rootView, std::string(".") + row.view);
    CWindowSharedData* shared = window->sharedData.resolve();
    auto* client =
        dynamic_cast<CAudioInterfaceClient*>(editor().editorRoot()->findObjectByPath(CString("ui.interface-client")));
    ASSERT_TRUE(view != nullptr && shared != nullptr && client != nullptr);
    const int32_t balance = platform::cursorDisplayBalance();
    const int32_t steps = client->undoPosition;
    const std::string free = pointerConfinement();
    const auto [x, y] = pressPoint(row, *view);
    const double before = tracked(row, *view, *window);
    const char* held = heldFlag(row.button);
    host.clearCalls();

    placeSystemPointer(*window, x, y);
    pointer(*window, "mouse-move", x, y);
    pointer(*window, "mouse-button", x, y, {{"button", row.button}, {"is-button-down", 1}});
    // Step i of the pointer from the press, in window pixels: the steps are fixed on the screen,
    // and a dragged window moves under them.
    const double left = window->actualX, top = window->actualY;
    auto at = [&](int i) {
        EXPECT_EQ("", firstLine(window->updateActualPosition()));
        return std::pair{x + row.dx * i + left - window->actualX, y + row.dy * i + top - window->actualY};
    };
    for (int i = 1; i <= 2; ++i) {
        const auto [px, py] = at(i);
        pointer(*window, "mouse-move", px, py, {{held, 1}});
        step();
    }
    // A knob of the settings window hands its values over on a timer of its own.
    ASSERT_TRUE(pumpUntil([&] { return tracked(row, *view, *window) != before; })) << "the drag runs";
    pumpFor(100);
    const double dragged = tracked(row, *view, *window);
    // A drag that hides the pointer (a knob's, the surface's) keeps it over what it drags, the pressed
    // knob for linked knobs, so that the release reaches the system; the others leave it free.
    EXPECT_EQ(shared->hidInfo.isPointerVisible ? free : confinementOf(*window, *view), pointerConfinement());

    // The button goes up; no release comes.
    HeldTestButtons::letGo();
    switch (row.noticed) {
    case Noticed::Move: {
        const auto [px, py] = at(3);
        pointer(*window, "mouse-move", px, py);
        EXPECT_EQ(dragged, tracked(row, *view, *window)) << "the move after the release moves nothing";
        break;
    }
    case Noticed::HostIdle:
        host.dispatch(vst::effEditIdle);
        break;
    case Noticed::Timer:
        pumpUntil([&] { return shared->pressedButton == '?'; });
        break;
    case Noticed::EditorClose: {
        // The host goes on with its idle calls and the audio: it hears nothing of the gesture after
        // its end.
        host.closeEditor();
        EXPECT_EQ(balance, platform::cursorDisplayBalance());
        EXPECT_EQ(free, pointerConfinement()) << "the pointer is free again";
        for (const char* name : {row.edited, row.linked}) {
            if (name != nullptr) {
                EXPECT_TRUE(isOneGesture(calls(name))) << name << ": " << calls(name);
            }
        }
        const std::string ended = anyEditCalls(host);
        settle();
        runAudio();
        settle();
        EXPECT_EQ(ended, anyEditCalls(host)) << "the host heard more after the end of the gesture";
        EXPECT_TRUE(fatalWindows().empty());
        return;
    }
    }
    EXPECT_EQ('?', shared->pressedButton) << "the press has ended";
    step();
    EXPECT_EQ(nullptr, platform::captureWindow());
    EXPECT_TRUE(shared->hidInfo.isPointerVisible);
    EXPECT_EQ(balance, platform::cursorDisplayBalance());
    EXPECT_EQ(free, pointerConfinement()) << "the pointer is free again";
    const double ended = tracked(row, *view, *window);
    EXPECT_EQ(dragged, ended);
    for (const char* name : {row.edited, row.linked}) {
        if (name != nullptr) {
            EXPECT_TRUE(isOneGesture(calls(name))) << name << ": " << calls(name);
        }
    }
    EXPECT_EQ(steps + row.undoSteps, client->undoPosition);
    // Whatever the host and the audio do now, it hears nothing of the gesture after its end.
    const std::string ending = anyEditCalls(host);
    settle();
    runAudio();
    step();
    EXPECT_EQ(ending, anyEditCalls(host)) << "the host heard more after the end of the gesture";

    // The pointer goes on with no button held.
    const std::vector<testhost::HostCall> hostCalls = host.calls();
    for (int i = 4; i <= 6; ++i) {
        const auto [px, py] = at(i);
        pointer(*window, "mouse-move", px, py);
        step();
    }
    EXPECT_EQ(ended, tracked(row, *view, *window)) << "nothing follows the pointer once the button is up";
    EXPECT_EQ(hostCalls.size(), host.calls().size()) << "the host gets nothing more";
    if (row.tracked == Tracked::Knob) {
        EXPECT_EQ(0, dynamic_cast<CKnob*>(view)->dragState);
    }
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(LostRelease, ProductLostReleaseTest, ::testing::ValuesIn(kLostReleaseRows),
                         rowName<LostReleaseRow>);

// --- the next press, inside the host's end edit ---------------------------------------------

// How a drag ends before the next one: its release, or a lost release noticed as in the table above.
enum class DragEnd { Release, MoveButtonUp, HostIdle, Timer };

struct NextPressRow {
    const char* name;
    const char* knob; // below the main window's root view
    int button;       // the first drag's button, 'L' or 'R'
    DragEnd end;
    int nextButton;       // the next press's button
    const char* edited;   // the host parameter the knob edits
    const char* linked;   // the parameter of the knob its right-button drags move along, or null
    const char* nextKnob; // that linked knob when the next press goes to it; null: the same knob
};

void PrintTo(const NextPressRow& row, std::ostream* out)
{
    *out << row.name;
}

const NextPressRow kNextPressRows[] = {
    {"Side, released", kSide, 'L', DragEnd::Release, 'L', "SideMix", nullptr, nullptr},
    {"Side, a move with the button up", kSide, 'L', DragEnd::MoveButtonUp, 'L', "SideMix", nullptr, nullptr},
    {"Side, host idle", kSide, 'L', DragEnd::HostIdle, 'L', "SideMix", nullptr, nullptr},
    {"Side right button, released, then the left", kSide, 'R', DragEnd::Release, 'L', "SideMix", nullptr, nullptr},
    {"Side right button, a move with the button up", kSide, 'R', DragEnd::MoveButtonUp, 'R', "SideMix", nullptr,
     nullptr},
    {"Side right button, host idle", kSide, 'R', DragEnd::HostIdle, 'R', "SideMix", nullptr, nullptr},
    {"Side right button, timer, then the left", kSide, 'R', DragEnd::Timer, 'L', "SideMix", nullptr, nullptr},
    {"linked right drag of the delays, released", kDelayR, 'R', DragEnd::Release, 'R', "DelayR", "DelayL", nullptr},
    {"linked right drag of the delays, released, then the left", kDelayR, 'R', DragEnd::Release, 'L', "DelayR",
     "DelayL", nullptr},
    {"linked right drag of the delays, a move with the button up", kDelayR, 'R', DragEnd::MoveButtonUp, 'R', "DelayR",
     "DelayL", nullptr},
    {"linked right drag of the delays, host idle", kDelayR, 'R', DragEnd::HostIdle, 'R', "DelayR", "DelayL", nullptr},
    {"linked right drag of the delays, host idle, then the left", kDelayR, 'R', DragEnd::HostIdle, 'L', "DelayR",
     "DelayL", nullptr},
    {"linked right drag of the delays, timer", kDelayR, 'R', DragEnd::Timer, 'R', "DelayR", "DelayL", nullptr},
    {"Delay Right, released, then the right", kDelayR, 'L', DragEnd::Release, 'R', "DelayR", "DelayL", nullptr},
    {"Delay Right, a move with the button up, then the right", kDelayR, 'L', DragEnd::MoveButtonUp, 'R', "DelayR",
     "DelayL", nullptr},
    {"linked right drag of the delays, released, then the left on Delay Left", kDelayR, 'R', DragEnd::Release, 'L',
     "DelayR", "DelayL", kDelayL},
    {"linked right drag of the delays, host idle, then the left on Delay Left", kDelayR, 'R', DragEnd::HostIdle, 'L',
     "DelayR", "DelayL", kDelayL},
    {"linked right drag of the delays, released, then the right on Delay Left", kDelayR, 'R', DragEnd::Release, 'R',
     "DelayR", "DelayL", kDelayL},
    {"linked right drag of the delays, timer, then the right on Delay Left", kDelayR, 'R', DragEnd::Timer, 'R',
     "DelayR", "DelayL", kDelayL},
};

// The number of whole gestures (a begin, values, an end) that the calls of one parameter make, or
// -1 when a value or an end comes outside one.
int wholeGestures(const std::string& calls)
{
    int gestures = 0;
    size_t at = 0;
    while (at < calls.size()) {
        const size_t end = calls.find('E', at);
        if (calls[at] != 'B' || end == std::string::npos || end < at + 2 || calls.find_first_not_of('A', at + 1) != end)
            return -1;
        ++gestures;
        at = end + 1;
    }
    return gestures;
}

class ProductNextPressTest : public GestureEndingFixture, public ::testing::WithParamInterface<NextPressRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-next-press"); }
    void TearDown() override
    {
        host.options().onCall = nullptr;
        GestureEndingFixture::TearDown();
    }
};

// A host that runs the editor inside its end edit call (it pumps the editor thread's messages
// there) lets the user's next press on the knob (or on the knob its first drag moved along) and its
// first moves in before the call returns: that press starts a gesture of its own. The host hears
// whole gestures, two undo steps, however the first one ended, and nothing of either outside its
// begin and end; a third drag after them is one more.
TEST_P(ProductNextPressTest, APressInsideTheHostsEndEditStartsAGestureOfItsOwn)
{
    const NextPressRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CWindowRenderer& window = mainWindow();
    auto* knob = find<CKnob>(window.rootView, std::string(".") + row.knob);
    auto* nextKnob =
        find<CKnob>(window.rootView, std::string(".") + (row.nextKnob != nullptr ? row.nextKnob : row.knob));
    CWindowSharedData* shared = window.sharedData.resolve();
    auto* client =
        dynamic_cast<CAudioInterfaceClient*>(editor().editorRoot()->findObjectByPath(CString("ui.interface-client")));
    ASSERT_TRUE(knob != nullptr && nextKnob != nullptr && shared != nullptr && client != nullptr);
    const int32_t steps = client->undoPosition;
    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    const double nx = nextKnob->totalRect.x + nextKnob->centerPxX;
    const double ny = nextKnob->totalRect.y + nextKnob->centerPxY;
    bool pressWaits = false;
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (opcode != vst::audioMasterEndEdit || !pressWaits)
            return;
        pressWaits = false;
        // The press the system took while the host heard the end (WM_LBUTTONDOWN, WM_RBUTTONDOWN),
        // and two moves with its button held (WM_MOUSEMOVE).
        HeldTestButtons::set(row.nextButton, true);
        const intptr_t at = intptr_t(std::lround(ny)) << 16 | intptr_t(std::lround(nx));
        EXPECT_EQ(0u, platform::postWindowMessage(window.windowHandle, row.nextButton == 'L' ? 0x0201 : 0x0204,
                                                  row.nextButton == 'L' ? 0x01 : 0x02, at));
        for (int i = 1; i <= 2; ++i) {
            const intptr_t to = intptr_t(std::lround(ny - 5.0 * i)) << 16 | intptr_t(std::lround(nx));
            EXPECT_EQ(
                0u, platform::postWindowMessage(window.windowHandle, 0x0200, row.nextButton == 'L' ? 0x01 : 0x02, to));
        }
        platform::pumpThreadMessages();
    };
    host.clearCalls();

    // Drags a knob 20 pixels from the press at (px, py), the last one with its button held on.
    auto dragFrom = [&](int button, double dy, double px, double py) {
        for (int i = 1; i <= 2; ++i) {
            pointer(window, "mouse-move", px, py + dy * i, {{heldFlag(button), 1}});
            step();
        }
    };
    auto release = [&](int button, double dy, double px, double py) {
        pointer(window, "mouse-button", px, py + dy, {{"button", button}, {"is-button-down", 0}});
        step();
    };
    placeSystemPointer(window, x, y);
    pointer(window, "mouse-move", x, y);
    pointer(window, "mouse-button", x, y, {{"button", row.button}, {"is-button-down", 1}});
    dragFrom(row.button, 10.0, x, y);
    pressWaits = true;
    switch (row.end) {
    case DragEnd::Release:
        release(row.button, 20.0, x, y);
        break;
    case DragEnd::MoveButtonUp:
        HeldTestButtons::set(row.button, false);
        pointer(window, "mouse-move", x, y + 30.0);
        break;
    case DragEnd::HostIdle:
        HeldTestButtons::set(row.button, false);
        host.dispatch(vst::effEditIdle);
        break;
    case DragEnd::Timer:
        HeldTestButtons::set(row.button, false);
        // Until the host hears the end: the next press may take the same button again.
        pumpUntil([&] { return !pressWaits; });
        break;
    }
    ASSERT_FALSE(pressWaits) << "the host heard the end of the first gesture";
    ASSERT_EQ(row.nextButton, shared->pressedButton) << "the next press arrived";
    settle();
    EXPECT_NE(0, nextKnob->dragState) << "the next drag was cut short";
    dragFrom(row.nextButton, -10.0, nx, ny);
    release(row.nextButton, -20.0, nx, ny);
    // A right-button drag moves the linked knob along, in one transaction with the dragged one's: a
    // gesture of its own each time, nested in neither of the other's nor cut by them.
    const bool nextOnKnob = row.nextKnob == nullptr;
    const int editedDrags = 1 + (nextOnKnob || row.nextButton == 'R');
    const int linkedDrags = (row.button == 'R') + (!nextOnKnob || row.nextButton == 'R');
    EXPECT_EQ(editedDrags, wholeGestures(calls(row.edited))) << calls(row.edited);
    EXPECT_EQ(steps + 2, client->undoPosition);
    if (row.linked != nullptr) {
        EXPECT_EQ(linkedDrags, wholeGestures(calls(row.linked))) << calls(row.linked);
    }

    // The knob's edits are as they were before: a plain drag is one gesture more.
    pointer(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
    dragFrom('L', 10.0, x, y);
    release('L', 20.0, x, y);
    settle();
    EXPECT_EQ(editedDrags + 1, wholeGestures(calls(row.edited))) << calls(row.edited);
    EXPECT_EQ(steps + 3, client->undoPosition);
    if (row.linked != nullptr) {
        EXPECT_EQ(linkedDrags, wholeGestures(calls(row.linked))) << calls(row.linked);
    }
    EXPECT_EQ(0, knob->dragState);
    EXPECT_EQ(0, nextKnob->dragState);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(NextPress, ProductNextPressTest, ::testing::ValuesIn(kNextPressRows), rowName<NextPressRow>);

// A drag held by the user, and a move of the host's own sent to the editor's window with no button
// flags (a host that forwards or makes pointer moves of its own).
struct HostMoveRow {
    const char* name;
    const char* knob;   // below the main window's root view
    int button;         // 'L', 'R' or 'M'
    const char* edited; // the host parameter the drag edits
    const char* linked; // the linked knob's parameter, or null
};

void PrintTo(const HostMoveRow& row, std::ostream* out)
{
    *out << row.name;
}

const HostMoveRow kHostMoveRows[] = {
    {"Side, left button", kSide, 'L', "SideMix", nullptr},
    {"linked right drag of the delays", kDelayR, 'R', "DelayR", "DelayL"},
    {"Side, middle button", kSide, 'M', "SideMix", nullptr},
};

class ProductHostMoveTest : public GestureEndingFixture, public ::testing::WithParamInterface<HostMoveRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-move"); }

    // The button pressed or released at a point of the main window (window pixels): the system's
    // own mouse where there is one to inject into (Windows), which then holds the button as the
    // editor asks it; the stand-in's otherwise, whose button state follows the test's input.
    void button(int which, bool down, double x, double y)
    {
        if (systemMouse) {
            ASSERT_TRUE(platform::injectMouse(buttonInput(which, down), screenX(x), screenY(y)));
            ASSERT_TRUE(pumpUntil([&] { return (shared()->pressedButton == which) == down; }))
                << (down ? "the press" : "the release") << " did not reach the editor";
            return;
        }
        pointer(mainWindow(), "mouse-button", x, y, {{"button", which}, {"is-button-down", down ? 1 : 0}});
    }
    // A move of the user's, with the button held.
    void userMove(int which, double x, double y)
    {
        if (systemMouse) {
            ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, screenX(x), screenY(y)));
            pumpFor(20);
            pointerWarpFlag() = false;
            return;
        }
        pointer(mainWindow(), "mouse-move", x, y, {{heldFlag(which), 1}});
    }
    int screenX(double x) { return static_cast<int>(std::lround(mainWindow().actualX + x)); }
    int screenY(double y) { return static_cast<int>(std::lround(mainWindow().actualY + y)); }
    CWindowSharedData* shared() { return mainWindow().sharedData.resolve(); }

    const bool systemMouse = platform::injectMouse(platform::MouseInput::Move, 1 << 20, 1 << 20);
};

// The host's move, with no button flags, comes in the middle of the drag, where the pointer is: the
// drag goes on, and the release ends it as one gesture and one undo step.
TEST_P(ProductHostMoveTest, AHostsOwnMoveLeavesTheDragOn)
{
    constexpr uint32_t kMouseMove = 0x0200;
    const HostMoveRow& row = GetParam();
    if (systemMouse)
        platform::setMouseButtonHook(nullptr);
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* knob = dynamic_cast<CKnob*>(mainView(row.knob));
    auto* client =
        dynamic_cast<CAudioInterfaceClient*>(editor().editorRoot()->findObjectByPath(CString("ui.interface-client")));
    ASSERT_TRUE(knob != nullptr && client != nullptr && shared() != nullptr);
    ASSERT_EQ("", firstLine(mainWindow().updateActualPosition()));
    const int32_t steps = client->undoPosition;
    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    host.clearCalls();

    placeSystemPointer(mainWindow(), x, y);
    if (systemMouse) {
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::Move, screenX(x), screenY(y)));
        ASSERT_TRUE(pumpUntil([&] { return mainWindow().isMouseTracked; })) << "the pointer did not reach the window";
    } else {
        pointer(mainWindow(), "mouse-move", x, y);
    }
    ASSERT_NO_FATAL_FAILURE(button(row.button, true, x, y));
    for (int i = 1; i <= 2; ++i) {
        ASSERT_NO_FATAL_FAILURE(userMove(row.button, x, y - 5.0 * i));
        step();
    }
    ASSERT_NE(0, knob->dragState) << "the drag runs";
    const float dragged = host.effect()->getParameter(host.effect(), host.findParameter(row.edited));

    // The host's move, where the system has the pointer.
    ASSERT_EQ("", firstLine(mainWindow().updateActualPosition()));
    const intptr_t windowX = static_cast<intptr_t>(shared()->hidInfo.pointerX - mainWindow().actualX);
    const intptr_t windowY = static_cast<intptr_t>(shared()->hidInfo.pointerY - mainWindow().actualY);
    platform::sendWindowMessage(mainWindow().windowHandle, kMouseMove, 0,
                                (windowY & 0xFFFF) << 16 | (windowX & 0xFFFF));
    pointerWarpFlag() = false;
    step();
    EXPECT_EQ(row.button, shared()->pressedButton) << "the press has ended";
    EXPECT_NE(0, knob->dragState) << "the drag has ended";
    EXPECT_EQ(std::string::npos, calls(row.edited).find('E')) << calls(row.edited);

    // The user goes on and lets go.
    for (int i = 3; i <= 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(userMove(row.button, x, y - 5.0 * i));
        step();
    }
    EXPECT_NE(dragged, host.effect()->getParameter(host.effect(), host.findParameter(row.edited)))
        << "the drag stopped following the pointer";
    ASSERT_NO_FATAL_FAILURE(button(row.button, false, x, y - 20.0));
    step();
    for (const char* name : {row.edited, row.linked}) {
        if (name != nullptr) {
            EXPECT_TRUE(isOneGesture(calls(name))) << name << ": " << calls(name);
        }
    }
    EXPECT_EQ(steps + 1, client->undoPosition);
    EXPECT_EQ(0, knob->dragState);
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(HostMove, ProductHostMoveTest, ::testing::ValuesIn(kHostMoveRows), rowName<HostMoveRow>);

class ProductWaitingReleaseTest : public GestureEndingFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-waiting-release"); }
};

// A click on Bypass whose release the system has taken when the host's idle call comes, before the
// editor's thread has handled it: the button is up, and its release waits in the thread's queue.
// The idle leaves the press to that release, which clicks: Bypass goes on. The input is the
// system's own mouse where there is one to inject into (Windows); the stand-in's otherwise, with
// the release posted to the window.
TEST_F(ProductWaitingReleaseTest, AReleaseWaitingInTheQueueAtIdleStillClicks)
{
    constexpr uint32_t kLeftUp = 0x0202;
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CView* bypass = mainView("window-title.bypass.button");
    CWindowSharedData* shared = mainWindow().sharedData.resolve();
    const int32_t param = host.findParameter("Bypass");
    ASSERT_TRUE(bypass != nullptr && shared != nullptr && param >= 0);
    ASSERT_EQ("Off", host.parameterDisplay(param));
    ASSERT_EQ("", firstLine(mainWindow().updateActualPosition()));
    const int x = static_cast<int>(bypass->totalRect.x + bypass->totalRect.width / 2.0);
    const int y = static_cast<int>(bypass->totalRect.y + bypass->totalRect.height / 2.0);
    const int screenX = static_cast<int>(mainWindow().actualX) + x;
    const int screenY = static_cast<int>(mainWindow().actualY) + y;
    host.clearCalls();

    if (platform::injectMouse(platform::MouseInput::Move, screenX, screenY)) {
        // The buttons are the system's own, as the editor asks them at idle.
        platform::setMouseButtonHook(nullptr);
        ASSERT_TRUE(pumpUntil([&] { return mainWindow().isMouseTracked; })) << "the pointer did not reach the window";
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftDown, screenX, screenY));
        ASSERT_TRUE(pumpUntil([&] { return shared->pressedButton == 'L'; })) << "the press did not arrive";
        ASSERT_TRUE(platform::injectMouse(platform::MouseInput::LeftUp, screenX, screenY));
    } else {
        pointer(mainWindow(), "mouse-move", x, y);
        pointer(mainWindow(), "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        HeldTestButtons::letGo();
        ASSERT_EQ(0u, platform::postWindowMessage(mainWindow().windowHandle, kLeftUp, 0, intptr_t(y) << 16 | x));
    }
    host.dispatch(vst::effEditIdle);
    EXPECT_EQ('L', shared->pressedButton) << "the press waits for its release";
    EXPECT_TRUE(pumpUntil([&] { return shared->pressedButton == '?'; })) << "the release did not arrive";
    settle();
    EXPECT_EQ("On", host.parameterDisplay(param)) << "the click acted";
    EXPECT_TRUE(isOneGesture(calls("Bypass"))) << calls("Bypass");
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

class ProductConfinedCloseTest : public GestureEndingFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-confined-close"); }
};

// The host closes the editor while Side is dragged with the pointer hidden and kept over it: the
// pointer shows again and is free.
TEST_F(ProductConfinedCloseTest, ClosingTheEditorMidDragFreesThePointer)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    auto* knob = dynamic_cast<CKnob*>(mainView(kSide));
    ASSERT_NE(nullptr, knob);
    const int32_t balance = platform::cursorDisplayBalance();
    const std::string free = pointerConfinement();
    const double x = knob->totalRect.x + knob->centerPxX;
    const double y = knob->totalRect.y + knob->centerPxY;
    placeSystemPointer(mainWindow(), x, y);
    send("mouse-move", x, y, {});
    send("mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
    for (int i = 1; i <= 2; ++i) {
        send("mouse-move", x, y - 5.0 * i, {{"is-button-l", 1}});
        step();
    }
    ASSERT_NE(0, knob->dragState) << "the drag runs";
    EXPECT_EQ(confinementOf(mainWindow(), *knob), pointerConfinement());
    host.closeEditor();
    EXPECT_EQ(free, pointerConfinement()) << "the pointer is free again";
    EXPECT_EQ(balance, platform::cursorDisplayBalance()) << "and shows";
    EXPECT_TRUE(isOneGesture(calls("SideMix"))) << calls("SideMix");
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_gestures
