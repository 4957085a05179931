// What a host does in the middle of a gesture on the product's editor, and what the host and the
// user get: the effect from its entry point in our test host, the editor from effEditOpen over the
// module's own description and skin, and the gesture delivered as pointer input through the main
// window's renderer, or as the system's own mouse where there is one to inject into (Windows). A
// host that runs the editor inside its end edit call lets the user's next press in, which starts a
// whole gesture of its own; a host's own move with no button flags leaves a drag on; a release still
// waiting in the editor thread's queue at the host's idle call still clicks; a host that closes the
// editor mid-drag leaves the pointer free and shown.
#include "ProductGestureTestSupport.h"

#include "MessagePump.h"

#include "Plugin/VstEntry.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Controls/CKnob.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "UI/Window/WindowPointerInput.h"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

namespace qor::test::product_host_mid_gesture {
namespace {

// How a drag ends before the next one: its release, or a lost release noticed as in ProductLostReleaseTest.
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

const char kDelayL[] = "c.delay.delay-l.knob.knob-base";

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
} // namespace qor::test::product_host_mid_gesture
