// A drag on the product's editor whose release never reaches it: the effect from its entry point in
// our test host, the editor from effEditOpen over the module's own description and skin, and the
// drag delivered as pointer input through the renderer of the window it runs in (the main window or
// one the user opens from it): a knob's with each button, a linked right-button drag of the delays,
// a scroller bar's, a window's own and a control surface's. The editor learns that the button is up
// from the next move, by asking the system at the host's idle call or a tick of the windows' render
// timers, or as the host closes it: the drag ends there as a cancel, the host hears its edit gesture
// whole and nothing after its end, the history gets its step, and the pointer shows again and is free.
#include "ProductGestureTestSupport.h"

#include "MessagePump.h"

#include "Plugin/VstEntry.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Surface/CControlSurface.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qor::test::product_lost_release {
namespace {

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

const char kPanKnob[] = "c.mix.pan.knob.knob-base";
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

} // namespace
} // namespace qor::test::product_lost_release
