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
#include "ProductGestureTestSupport.h"

#include "TestText.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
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

} // namespace
} // namespace qor::test::product_gestures
