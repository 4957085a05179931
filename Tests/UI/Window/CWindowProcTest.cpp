// The UI window procedure: every message the system cares about becomes the named event with its
// integer attributes on the window's renderer (a probe renderer of Fixtures/Scene.xml records
// them). Keys go through the keyboard state and the layout (a test hook holds Ctrl down where a
// case needs it).
#include "EditorTestSupport.h"

#include "Core/CHostCallScope.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"

namespace qor::test {
namespace {

constexpr uint32_t kActivate = 0x0006;
constexpr uint32_t kKillFocus = 0x0008;
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kEraseBackground = 0x0014;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kActivateApp = 0x001C;
constexpr uint32_t kMouseMove = 0x0200;
constexpr uint32_t kLeftDown = 0x0201;
constexpr uint32_t kLeftUp = 0x0202;
constexpr uint32_t kLeftDoubleClick = 0x0203;
constexpr uint32_t kRightDown = 0x0204;
constexpr uint32_t kMiddleUp = 0x0208;
constexpr uint32_t kMouseWheel = 0x020A;
constexpr uint32_t kExtraDown = 0x020B;
constexpr uint32_t kExtraUp = 0x020C;
constexpr uint32_t kMouseLeave = 0x02A3;

intptr_t point(int x, int y)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                 static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

uintptr_t words(uint32_t low, int high)
{
    return static_cast<uintptr_t>(low | static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

int g_heldKey = 0;
bool heldKey(int virtualKey)
{
    return virtualKey == g_heldKey;
}

int g_unicodeAnswer = 0;
int answerUnicode(uint32_t, const uint8_t*, char16_t* buffer, int)
{
    buffer[0] = u'a';
    buffer[1] = u'b';
    return g_unicodeAnswer;
}

class WindowProcTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(nullptr, renderer);
        window = renderer->windowHandle;
        ASSERT_NE(nullptr, window);
        ASSERT_TRUE(platform::getWindowRect(window, rect));
        // The first paint of the new window, so that its update region is empty.
        pumpUntil([] { return !eventsNamed("paint").empty(); }, 2000);
        uiEvents().clear();
    }

    void TearDown() override
    {
        platform::setKeyStateHook(nullptr);
        platform::setToUnicodeHook(nullptr);
        focusOnClick = true;
        SceneTest::TearDown();
    }

    intptr_t send(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        return CWindowProc::uiWindowProc(window, message, wParam, lParam);
    }

    // The events recorded since the last call, then forgotten.
    std::vector<UiEvent> take()
    {
        std::vector<UiEvent> events = uiEvents();
        uiEvents().clear();
        return events;
    }

    platform::WindowHandle window = nullptr;
    platform::PixelRect rect;
};

TEST_F(WindowProcTest, ButtonsCarryTheirButtonStateAndScreenPosition)
{
    EXPECT_EQ(0, send(kLeftDoubleClick, 0x1 | 0x4, point(-20, 7)));
    EXPECT_EQ(0, send(kLeftUp, 0x4, point(3, 4)));
    EXPECT_EQ(0, send(kRightDown, 0x2 | 0x8, point(1, 1)));
    EXPECT_EQ(0, send(kMiddleUp, 0, point(1, 1)));
    const std::vector<UiEvent> events = take();
    ASSERT_EQ(4u, events.size());
    const std::map<std::string, int32_t> doubleClick{
        {"x", rect.left - 20}, {"y", rect.top + 7}, {"is-button-l", 1}, {"is-button-r", 0},    {"is-alt", 0},
        {"is-ctrl", 0},        {"is-shift", 1},     {"button", 'L'},    {"is-button-down", 1}, {"is-double-click", 1}};
    EXPECT_EQ("mouse-button", events[0].event);
    EXPECT_EQ(doubleClick, events[0].ints);
    EXPECT_EQ(0, events[1].ints.at("is-button-down"));
    EXPECT_EQ(0, events[1].ints.at("is-double-click"));
    EXPECT_EQ('R', events[2].ints.at("button"));
    EXPECT_EQ(1, events[2].ints.at("is-ctrl"));
    EXPECT_EQ(1, events[2].ints.at("is-button-r"));
    EXPECT_EQ('M', events[3].ints.at("button"));
}

// The system's first extra button is the Win32 XBUTTON2: "xbutton" 2 for XBUTTON1.
TEST_F(WindowProcTest, ExtraButtonsAreNumberedTheOtherWayRound)
{
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        std::map<std::string, int32_t> expected;
    };
    const Case cases[] = {
        {kExtraDown,
         words(0x20 | 0x8, 1),
         {{"x", rect.left + 5},
          {"y", rect.top + 6},
          {"is-ctrl", 1},
          {"is-shift", 0},
          {"is-xbutton1", 0},
          {"is-xbutton2", 1},
          {"xbutton", 2},
          {"button", 'X'},
          {"is-button-down", 1},
          {"is-double-click", 0}}},
        {kExtraUp,
         words(0x40, 2),
         {{"x", rect.left + 5},
          {"y", rect.top + 6},
          {"is-ctrl", 0},
          {"is-shift", 0},
          {"is-xbutton1", 1},
          {"is-xbutton2", 0},
          {"xbutton", 1},
          {"button", 'X'},
          {"is-button-down", 0},
          {"is-double-click", 0}}},
        {kExtraDown,
         words(0, 3),
         {{"x", rect.left + 5},
          {"y", rect.top + 6},
          {"is-ctrl", 0},
          {"is-shift", 0},
          {"is-xbutton1", 0},
          {"is-xbutton2", 0},
          {"button", 'X'},
          {"is-button-down", 1},
          {"is-double-click", 0}}},
    };
    for (const Case& c : cases) {
        send(c.message, c.wParam, point(5, 6));
        const std::vector<UiEvent> events = take();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ("mouse-xbutton", events[0].event);
        EXPECT_EQ(c.expected, events[0].ints);
    }
}

TEST_F(WindowProcTest, APressTakesTheFocusOnlyWhileFocusOnClick)
{
    platform::setFocusWindow(nullptr);
    focusOnClick = false;
    send(kLeftDown, 0x1, point(1, 1));
    EXPECT_NE(window, platform::focusedWindow());
    focusOnClick = true;
    send(kExtraDown, words(0x20, 1), point(1, 1));
    EXPECT_NE(window, platform::focusedWindow());
    send(kLeftDown, 0x1, point(1, 1));
    EXPECT_EQ(window, platform::focusedWindow());
}

TEST_F(WindowProcTest, TheWheelGivesOneStepPerMessage)
{
    struct Case {
        int delta;
        int32_t step;
    };
    for (const Case& c : {Case{-120, -1}, Case{0, -1}, Case{120, 1}, Case{240, 1}}) {
        send(kMouseWheel, words(0x2, c.delta), point(-300, 40));
        const std::vector<UiEvent> events = take();
        ASSERT_EQ(1u, events.size());
        EXPECT_EQ("mouse-wheel", events[0].event);
        EXPECT_EQ(c.step, events[0].ints.at("delta")) << c.delta;
        EXPECT_EQ(-300, events[0].ints.at("x")); // screen coordinates as they come
        EXPECT_EQ(40, events[0].ints.at("y"));
        EXPECT_EQ(1, events[0].ints.at("is-button-r"));
    }
}

TEST_F(WindowProcTest, MovesAskOnceForTheLeaveNotice)
{
    EXPECT_FALSE(renderer->isMouseTracked);
    send(kMouseMove, 0, point(-2, 3));
    EXPECT_TRUE(renderer->isMouseTracked);
    send(kMouseMove, 0x1, point(4, 3));
    send(kMouseMove, 0x10, point(5, 3));
    std::vector<UiEvent> events = take();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(rect.left - 2, events[0].ints.at("x"));
    EXPECT_EQ(1, events[1].ints.at("is-button-l"));
    EXPECT_EQ(0, events[1].ints.at("is-button-m"));
    // The middle button's flag too: a move is how a press of it learns that its release was lost.
    EXPECT_EQ(1, events[2].ints.at("is-button-m"));
    EXPECT_EQ(0, events[2].ints.at("is-button-l"));
    renderer->isMouseInside = false;
    send(kMouseLeave, 0, 0);
    EXPECT_FALSE(renderer->isMouseTracked);
}

TEST_F(WindowProcTest, KeysBecomeKeyCodes)
{
    struct Case {
        const char* name;
        uint32_t message;
        int virtualKey;
        int held;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"Left arrow", CWindowProc::kMessageKeyDown, platform::kKeyLeft, 0, {0x7F0B}},
        {"Alt alone", CWindowProc::kMessageKeyDown, platform::kKeyMenu, platform::kKeyMenu, {0x7F11}},
        {"Delete released", CWindowProc::kMessageKeyUp, platform::kKeyDelete, 0, {0x7F03}},
        {"Return", CWindowProc::kMessageKeyDown, platform::kKeyReturn, 0, {0x7F06}},
        {"Escape", CWindowProc::kMessageKeyDown, platform::kKeyEscape, 0, {0x7F01}},
        {"Ctrl+C", CWindowProc::kMessageKeyDown, 'C', platform::kKeyControl, {'C'}},
        {"Ctrl+H is Backspace", CWindowProc::kMessageKeyDown, 'H', platform::kKeyControl, {0x7F04}},
        {"a key without text", CWindowProc::kMessageKeyDown, 0x7C /* F13 */, 0, {}},
    };
    for (const Case& c : cases) {
        g_heldKey = c.held;
        platform::setKeyStateHook(heldKey);
        send(c.message, c.virtualKey, 0);
        platform::setKeyStateHook(nullptr);
        std::vector<int32_t> codes;
        for (const UiEvent& e : take()) {
            EXPECT_EQ(c.message == CWindowProc::kMessageKeyDown ? "key-press" : "key-release", e.event) << c.name;
            EXPECT_EQ(c.held == platform::kKeyControl, e.ints.at("is-ctrl") == 1) << c.name;
            EXPECT_EQ(c.held == platform::kKeyMenu, e.ints.at("is-alt") == 1) << c.name;
            codes.push_back(e.ints.at("keycode"));
        }
        EXPECT_EQ(c.codes, codes) << c.name;
    }
    // A key giving two units raises two events in order; a dead key raises none.
    platform::setToUnicodeHook(answerUnicode);
    g_unicodeAnswer = 2;
    send(CWindowProc::kMessageKeyDown, 'A', 0);
    std::vector<UiEvent> events = take();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ('a', events[0].ints.at("keycode"));
    EXPECT_EQ('b', events[1].ints.at("keycode"));
    g_unicodeAnswer = -1;
    send(CWindowProc::kMessageKeyDown, 'A', 0);
    EXPECT_TRUE(take().empty());
}

TEST_F(WindowProcTest, PaintCopiesTilesOnlyForANonEmptyUpdateRegion)
{
    // Nothing to repaint: no paint, and WM_ERASEBKGND is answered without the renderer.
    EXPECT_EQ(0, send(kPaint, 0, 0));
    EXPECT_EQ(0, send(kEraseBackground, 0, 0));
    EXPECT_TRUE(take().empty());

    platform::invalidateWindowRect(window, platform::PixelRect{130, 10, 150, 20});
    EXPECT_EQ(0, send(kPaint, 0, 0));
    const std::vector<UiEvent> events = take();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("paint", events[0].event);
    EXPECT_EQ(130, events[0].ints.at("x"));
    EXPECT_EQ(10, events[0].ints.at("y"));
    EXPECT_EQ(20, events[0].ints.at("width"));
    EXPECT_EQ(10, events[0].ints.at("height"));
    platform::PixelRect update;
    EXPECT_FALSE(platform::getUpdateRect(window, update));
}

TEST_F(WindowProcTest, FocusAndActivation)
{
    CWindowSharedData* shared = find<CWindowSharedData>(root, "ui.window-shared-data");
    send(kKillFocus, 0, 0);
    send(kActivate, 0, 0);
    std::vector<UiEvent> events = take();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("focus-lost", events[0].event);
    EXPECT_EQ("deactivate-window", events[1].event);

    // The focus goes into a helper window of the editor: kept.
    renderer->isHelperWindow = true;
    send(kKillFocus, reinterpret_cast<uintptr_t>(renderer->outerWindow), 0);
    EXPECT_TRUE(take().empty());
    renderer->isHelperWindow = false;

    // Another application becomes active: the open popup closes.
    send(kActivateApp, 0, 0);
    EXPECT_TRUE(take().empty());
    shared->setPopup(nullptr, renderer);
    send(kActivateApp, 1, 0);
    EXPECT_TRUE(take().empty());
    send(kActivateApp, 0, 0);
    events = take();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("close-window", events[0].event);
}

// Input that comes while a call to the host is under way (the host pumps the editor's messages
// inside it) waits until the outermost call has returned; then each event comes in the order of its
// message, with the attributes the message gave it (Alt as it was held then). What is not input
// comes at once.
// A host that runs the editor's messages inside its call: the input reaches the views as it comes,
// each event with the state of its own message.
TEST_F(WindowProcTest, InputInsideAHostCallComesAsItComes)
{
    CHostCallScope call;
    g_heldKey = platform::kKeyMenu;
    platform::setKeyStateHook(heldKey);
    send(kMouseMove, 0x1, point(4, 3));
    platform::setKeyStateHook(nullptr);
    std::vector<UiEvent> events = take();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(rect.left + 4, events[0].ints.at("x"));
    EXPECT_EQ(1, events[0].ints.at("is-alt"));
    send(kLeftUp, 0, point(6, 3));
    send(CWindowProc::kMessageKeyDown, platform::kKeyLeft, 0);
    events = take();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("mouse-button", events[0].event);
    EXPECT_EQ(0, events[0].ints.at("is-alt"));
    EXPECT_EQ(0x7F0B, events[1].ints.at("keycode"));
}

// The host closed the editor (its windows stand until the calls under way return): what comes to
// them is for no one; the windows still paint.
TEST_F(WindowProcTest, InputToAClosedEditorIsDropped)
{
    renderer->closeInput();
    send(kMouseMove, 0x1, point(5, 3));
    send(kLeftDown, 0x1, point(5, 3));
    send(kMouseWheel, words(0, 120), point(rect.left + 5, rect.top + 3));
    send(CWindowProc::kMessageKeyDown, platform::kKeyLeft, 0);
    send(kWmKeyDown, platform::kKeyEscape, 0);
    send(kMouseLeave, 0, 0);
    EXPECT_TRUE(take().empty());
    send(kActivate, 0, 0);
    EXPECT_EQ(1u, take().size());
}

TEST_F(WindowProcTest, AWindowWithoutRendererGetsTheDefaultHandling)
{
    uint32_t error = 0;
    platform::WindowHandle bare = platform::createWindow(CWindowClass::processClasses().uiClassName(), 0,
                                                         platform::kStylePopup, 0, 0, 10, 10, nullptr, error);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(0, CWindowProc::uiWindowProc(bare, kEraseBackground, 0, 0));
    CWindowProc::uiWindowProc(bare, kLeftDown, 1, 0);
    EXPECT_TRUE(take().empty());
    platform::destroyWindow(bare);
}

} // namespace
} // namespace qor::test
