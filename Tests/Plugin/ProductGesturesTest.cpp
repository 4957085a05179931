// What a host and the editor's undo history receive from a gesture on a knob of the product's
// editor: the effect from its entry point in our test host, the editor from effEditOpen over the
// module's own description and skin, and the gesture delivered as pointer input through the main
// window's renderer. A gesture that changes a parameter reaches the host as one edit gesture (its
// begin edit, the automate calls, its end edit, in this order) and makes one undo step; a gesture
// that changes nothing reaches the host as no automation and makes no undo step.
#include "ProductEditorTestSupport.h"

#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/VstEntry.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CKnob.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace qor::test::product_gestures {
namespace {

using testhost::TestHost;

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

// The host's begin edit, automate and end edit calls for a parameter, in the order they came, as a
// text: "B" begin, "A" automate, "E" end.
std::string editCalls(const TestHost& host, int32_t param)
{
    std::string out;
    for (const testhost::HostCall& call : host.calls()) {
        if (call.index != param)
            continue;
        if (call.opcode == vst::audioMasterBeginEdit)
            out += 'B';
        else if (call.opcode == vst::audioMasterAutomate)
            out += 'A';
        else if (call.opcode == vst::audioMasterEndEdit)
            out += 'E';
    }
    return out;
}

// One gesture as a whole to the host, or nothing at all: a begin edit, automate calls, an end edit.
bool isOneGesture(const std::string& calls)
{
    return calls.size() >= 3 && calls.front() == 'B' && calls.back() == 'E' &&
           calls.find_first_not_of('A', 1) == calls.size() - 1;
}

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

std::string rowName(const ::testing::TestParamInfo<GestureRow>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(KnobGestures, ProductGesturesTest, ::testing::ValuesIn(kRows), rowName);

} // namespace
} // namespace qor::test::product_gestures
