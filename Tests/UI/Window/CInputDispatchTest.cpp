// Input dispatch: sequences of window events in (presses, releases, moves, keys at points of the
// Input.xml windows), the events the views receive out.
#include "EditorTestSupport.h"

#include "Core/Platform/PlatformUIWindow.h"
#include "UI/Window/CKeyboardHook.h"

#include <deque>
#include <iterator>

namespace qor::test {
namespace {

// One window event: a button ('L', 'R', 'M') pressed or released, a move, a wheel step or a key,
// at a point of a window (its window coordinates).
struct Step {
    enum Kind { Press, Release, Move, Wheel, Key } kind;
    const char* window; // "main" or "popup"
    double x = 0.0;
    double y = 0.0;
    int32_t code = 'L'; // the button, the wheel delta or the key code
    bool ctrl = false;
    bool shift = false;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

class InputDispatchTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        root = build("Input.xml");
        ASSERT_TRUE(loadErrors.empty()) << loadErrors.front();
        main = find<CWindowRenderer>(root, "ui.main-window.window-renderer");
        shared = find<CWindowSharedData>(root, "ui.window-shared-data");
        ASSERT_NE(nullptr, main);
        ASSERT_NE(nullptr, shared);
        ASSERT_TRUE(main->isWindowOpen);
    }

    CWindowRenderer* openFromOpener(const char* templateName, const char* name)
    {
        CView* opener = find<CView>(root, "ui.main-window.opener");
        CAttrMap& record = runtime.emplace_back();
        record[CString("window-alignment")].setFromText("bottom");
        CView* made = nullptr;
        const std::vector<std::string> errors =
            takeChain(opener->createChild(made, CString(templateName), CString(name), true, &record, nullptr));
        EXPECT_TRUE(errors.empty()) << errors.front();
        return made != nullptr ? find<CWindowRenderer>(made, ".window-renderer") : nullptr;
    }

    CWindowRenderer* windowNamed(const char* name) { return std::string(name) == "popup" ? popup : main; }

    // A move reports the button of the press in progress held, as the window's own moves do.
    void addHeldButtons(CAttrMap& args) const
    {
        args[CString("is-button-l")].setInt(shared->pressedButton == 'L' ? 1 : 0);
        args[CString("is-button-r")].setInt(shared->pressedButton == 'R' ? 1 : 0);
        args[CString("is-button-m")].setInt(shared->pressedButton == 'M' ? 1 : 0);
    }

    void run(const Step& step)
    {
        CWindowRenderer* window = windowNamed(step.window);
        ASSERT_NE(nullptr, window) << step.window;
        ASSERT_EQ(nullptr, window->updateActualPosition());
        CAttrMap args;
        const bool key = step.kind == Step::Key;
        if (!key) {
            args[CString("x")].setDouble(window->actualX + step.x);
            args[CString("y")].setDouble(window->actualY + step.y);
        }
        const char* command = "mouse-move";
        switch (step.kind) {
        case Step::Press:
        case Step::Release:
            command = "mouse-button";
            args[CString("button")].setInt(step.code);
            args[CString("is-button-down")].setInt(step.kind == Step::Press ? 1 : 0);
            break;
        case Step::Wheel:
            args[CString("delta")].setInt(step.code);
            addHeldButtons(args);
            break;
        case Step::Key:
            command = "key-press";
            args[CString("keycode")].setInt(step.code);
            args[CString("is-ctrl")].setInt(step.ctrl ? 1 : 0);
            args[CString("is-shift")].setInt(step.shift ? 1 : 0);
            break;
        case Step::Move:
            addHeldButtons(args);
            break;
        }
        const std::vector<std::string> errors = takeChain(window->runEvent(CString(command), args));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }

    // The input events the views received, as "<last name part>:<event>".
    static std::vector<std::string> received()
    {
        static const char* const kInput[] = {"mouse-press",         "mouse-press-r", "mouse-release",
                                             "mouse-release-r",     "mouse-cancel",  "mouse-cancel-r",
                                             "mouse-xbutton-press", "key-press",     "mouse-wheel",
                                             "close-window",        "focus",         "blur"};
        std::vector<std::string> out;
        for (const UiEvent& e : uiEvents()) {
            for (const char* name : kInput) {
                if (e.event == name)
                    out.push_back(e.object.substr(e.object.rfind('.') + 1) + ":" + e.event);
            }
        }
        return out;
    }

    // One sequence from idle to idle: the events it gave; then no button is held, nothing holds the
    // capture, and the key focus is given up for the next case.
    void runCase(const Case& c)
    {
        SCOPED_TRACE(c.name);
        uiEvents().clear();
        for (const Step& step : c.steps)
            run(step);
        EXPECT_EQ(c.expected, received());
        EXPECT_EQ('?', shared->pressedButton);
        EXPECT_EQ(nullptr, platform::captureWindow());
        ASSERT_EQ(nullptr, shared->setKeyFocus(nullptr, nullptr, false));
    }

    // A case whose first step is a press on the opener, with the popup of that name opened while
    // the press is held (as the opener's press opens it): the events, no button held and no
    // capture as runCase checks them, then check() with the popup still there; then the popup
    // closes.
    template <class Check>
    void runCaseWithPopup(const Case& c, const char* popupName, Check&& check)
    {
        SCOPED_TRACE(c.name);
        uiEvents().clear();
        run(c.steps[0]);
        popup = openFromOpener("popup", popupName);
        ASSERT_NE(nullptr, popup);
        for (size_t step = 1; step < c.steps.size(); ++step)
            run(c.steps[step]);
        EXPECT_EQ(c.expected, received());
        EXPECT_EQ('?', shared->pressedButton);
        EXPECT_EQ(nullptr, platform::captureWindow());
        check();
        // The test's popup root takes "close-window" without asking its renderer: the renderer closes.
        EXPECT_TRUE(takeChain(popup->runEvent(CString("perform-close-window"))).empty());
        EXPECT_EQ(nullptr, shared->getPopupWindow());
    }

    CObject* root = nullptr;
    CWindowRenderer* main = nullptr;
    CWindowRenderer* popup = nullptr;
    CWindowSharedData* shared = nullptr;
    std::deque<CAttrMap> runtime;
};

using S = Step;

// The press, release and cancel protocol in one window: which view receives what.
TEST_F(InputDispatchTest, PressAndReleaseInOneWindow)
{
    const Case cases[] = {
        {"click on the button",
         {{S::Press, "main", 40, 25}, {S::Release, "main", 90, 25}},
         {"button:focus", "button:mouse-press", "button:mouse-release"}},
        {"press on the button, release outside: cancel, no release",
         {{S::Press, "main", 40, 25}, {S::Release, "main", 250, 150}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel"}},
        {"press on the button, release on its child: cancel, then the button's release",
         {{S::Press, "main", 25, 25}, {S::Release, "main", 35, 35}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel", "button:mouse-release"}},
        {"a click-through label passes the press to its parent",
         {{S::Press, "main", 165, 35}, {S::Release, "main", 165, 35}},
         {"panel:focus", "panel:mouse-press", "panel:mouse-release"}},
        {"the right button presses -r and gives focus; cancel-r outside",
         {{S::Press, "main", 40, 25, 'R'}, {S::Release, "main", 250, 150, 'R'}},
         {"button:focus", "button:mouse-press-r", "button:mouse-cancel-r"}},
        {"the middle button never gives focus",
         {{S::Press, "main", 40, 25, 'M'}, {S::Release, "main", 40, 25, 'M'}},
         {"button:mouse-press-r", "button:mouse-release-r"}},
        {"a second button while one is held changes nothing",
         {{S::Press, "main", 40, 25},
          {S::Press, "main", 40, 25, 'R'},
          {S::Release, "main", 40, 25, 'R'},
          {S::Release, "main", 40, 25}},
         {"button:focus", "button:mouse-press", "button:mouse-release"}},
        {"a press of the held button (its release went elsewhere) cancels the view pressed first",
         {{S::Press, "main", 40, 25}, {S::Press, "main", 165, 35}, {S::Release, "main", 165, 35}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel", "button:blur", "panel:focus",
          "panel:mouse-press", "panel:mouse-release"}},
        {"the same with the right button, on the same view: cancel-r, then a whole click",
         {{S::Press, "main", 40, 25, 'R'}, {S::Press, "main", 40, 25, 'R'}, {S::Release, "main", 40, 25, 'R'}},
         {"button:focus", "button:mouse-press-r", "button:mouse-cancel-r", "button:mouse-press-r",
          "button:mouse-release-r"}},
        // The intercepting panel pressed, its release missed: the panel lets the pointer go with its
        // cancel, so the next press and its release reach the view under the pointer.
        {"a press of the held button after a press on the intercepting panel goes to the button",
         {{S::Press, "main", 160, 25}, {S::Press, "main", 40, 25}, {S::Release, "main", 40, 25}},
         {"panel:focus", "panel:mouse-press", "panel:mouse-cancel", "panel:blur", "button:focus", "button:mouse-press",
          "button:mouse-release"}},
        {"the same with the right button, the new press on the button's child",
         {{S::Press, "main", 160, 25, 'R'}, {S::Press, "main", 35, 35, 'R'}, {S::Release, "main", 35, 35, 'R'}},
         {"panel:focus", "panel:mouse-press-r", "panel:mouse-cancel-r", "panel:blur", "child:mouse-press-r",
          "child:mouse-release-r"}},
        {"a press of the held button on the panel again intercepts again: the release outside is the panel's",
         {{S::Press, "main", 160, 25}, {S::Press, "main", 165, 35}, {S::Release, "main", 40, 25}},
         {"panel:focus", "panel:mouse-press", "panel:mouse-cancel", "panel:mouse-press", "panel:mouse-release"}},
        {"a release of a button that is not held is for no one", {{S::Release, "main", 40, 25}}, {}},
        {"the wheel gives +1 or -1 to the view under the pointer",
         {{S::Wheel, "main", 40, 25, 3}, {S::Wheel, "main", 40, 25, -120}},
         {"button:mouse-wheel", "button:mouse-wheel"}},
    };
    for (const Case& c : cases)
        runCase(c);
}

TEST_F(InputDispatchTest, RecordsCarryViewCoordinatesAndTheWheelSign)
{
    run({S::Press, "main", 40, 25});
    std::vector<UiEvent> presses = eventsNamed("mouse-press");
    ASSERT_EQ(1u, presses.size());
    EXPECT_EQ(20, presses[0].ints["x"]);
    EXPECT_EQ(5, presses[0].ints["y"]);
    EXPECT_EQ(main->windowHandle, platform::captureWindow()); // the press took the capture
    run({S::Release, "main", 40, 25});
    EXPECT_EQ(nullptr, platform::captureWindow());
    run({S::Wheel, "main", 41, 26, -3});
    std::vector<UiEvent> wheels = eventsNamed("mouse-wheel");
    ASSERT_EQ(1u, wheels.size());
    EXPECT_EQ(-1, wheels[0].ints["delta"]);
    EXPECT_EQ(21, wheels[0].ints["x"]);
    EXPECT_EQ('?', wheels[0].ints["button"]);
}

// A window blocked by a modal dialog takes the capture but delivers nothing; its keys are dropped.
TEST_F(InputDispatchTest, ABlockedWindowTakesTheCaptureAndDeliversNothing)
{
    run({S::Press, "main", 40, 25});
    run({S::Release, "main", 40, 25});
    ASSERT_EQ("ui.main-window.button", text8(shared->keyFocusViewPath));
    ASSERT_NE(nullptr, openFromOpener("dialog", "dialog"));
    ASSERT_EQ(1, main->getAttrInt("is-blocked"));
    uiEvents().clear();
    run({S::Press, "main", 40, 25});
    EXPECT_EQ(main->windowHandle, platform::captureWindow());
    run({S::Key, "main", 0, 0, 'a'});
    run({S::Release, "main", 40, 25});
    EXPECT_EQ(nullptr, platform::captureWindow());
    EXPECT_EQ(std::vector<std::string>{}, received());
}

// A press always ends: the view that took it and is disabled by the time of the release (or of the
// press that shows the release was missed) gets its cancel instead, wherever the release lands, so
// that its gesture ends without it acting on the release. A view disabled at the press takes no
// press, so nothing ends there, even when it is enabled before the release.
TEST_F(InputDispatchTest, AViewDisabledSinceItsPressIsCancelledInsteadOfReleased)
{
    CView* button = find<CView>(root, "ui.main-window.button");
    CView* panel = find<CView>(root, "ui.main-window.panel");
    ASSERT_TRUE(button != nullptr && panel != nullptr);
    struct Row {
        const char* name;
        CView* view;         // disabled after the first step, enabled again after the case
        bool beforeThePress; // disabled before the first step instead, and enabled after it
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"released on it",
         button,
         false,
         {{S::Press, "main", 40, 25}, {S::Release, "main", 40, 25}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel"}},
        {"released on it, the right button",
         button,
         false,
         {{S::Press, "main", 40, 25, 'R'}, {S::Release, "main", 40, 25, 'R'}},
         {"button:focus", "button:mouse-press-r", "button:mouse-cancel-r"}},
        {"released outside",
         button,
         false,
         {{S::Press, "main", 40, 25}, {S::Release, "main", 250, 150}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel"}},
        {"released on its child",
         button,
         false,
         {{S::Press, "main", 40, 25}, {S::Release, "main", 35, 35}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel"}},
        {"the intercepting panel, released outside",
         panel,
         false,
         {{S::Press, "main", 160, 25}, {S::Release, "main", 40, 25}},
         {"panel:focus", "panel:mouse-press", "panel:mouse-cancel"}},
        {"its release missed: the next press cancels it first",
         button,
         false,
         {{S::Press, "main", 40, 25}, {S::Press, "main", 165, 35}, {S::Release, "main", 165, 35}},
         {"button:focus", "button:mouse-press", "button:mouse-cancel", "panel:focus", "panel:mouse-press",
          "panel:mouse-release"}},
        {"disabled at the press, enabled before the release",
         button,
         true,
         {{S::Press, "main", 40, 25}, {S::Release, "main", 40, 25}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uiEvents().clear();
        for (size_t i = 0; i < row.steps.size(); ++i) {
            if (i == 0 && row.beforeThePress) {
                ASSERT_EQ(nullptr, row.view->setDisabled(true));
            }
            run(row.steps[i]);
            if (i == 0) {
                ASSERT_EQ(nullptr, row.view->setDisabled(!row.beforeThePress));
            }
        }
        EXPECT_EQ(row.expected, received());
        EXPECT_EQ('?', shared->pressedButton);
        EXPECT_EQ(nullptr, platform::captureWindow());
        ASSERT_EQ(nullptr, row.view->setDisabled(false));
        ASSERT_EQ(nullptr, shared->setKeyFocus(nullptr, nullptr, false));
    }
}

// A modal dialog opened while a button is held blocks the window: the view that took the press
// gets its cancel on the release, which the blocked window delivers to no view otherwise.
TEST_F(InputDispatchTest, AViewWhoseWindowIsBlockedSinceItsPressIsCancelledOnTheRelease)
{
    run({S::Press, "main", 160, 25});
    ASSERT_NE(nullptr, openFromOpener("dialog", "dialog"));
    ASSERT_EQ(1, main->getAttrInt("is-blocked"));
    run({S::Release, "main", 40, 25});
    EXPECT_EQ((std::vector<std::string>{"panel:focus", "panel:mouse-press", "panel:mouse-cancel"}), received());
    EXPECT_EQ(nullptr, platform::captureWindow());
    EXPECT_TRUE(shared->interceptViewPath.isEmpty());
}

// A press outside an open popup only closes it: neither the press nor its release reaches a view,
// on another view or on the popup's opener; a press inside the popup reaches its view.
TEST_F(InputDispatchTest, APressOutsideAnOpenPopupOnlyClosesIt)
{
    popup = openFromOpener("popup", "popup");
    ASSERT_NE(nullptr, popup);
    ASSERT_EQ(popup, shared->getPopupWindow());
    ASSERT_TRUE(popup->isWindowOpen);
    const Case cases[] = {
        {"a press on another view of the main window",
         {{S::Press, "main", 160, 25}, {S::Release, "main", 160, 25}},
         {"popup#1:close-window"}},
        {"a press with the right button",
         {{S::Press, "main", 40, 25, 'R'}, {S::Release, "main", 40, 25, 'R'}},
         {"popup#1:close-window"}},
        {"a press inside the popup does not close it",
         {{S::Press, "popup", 20, 15}, {S::Release, "popup", 20, 15}},
         {"item:mouse-press", "item:mouse-release"}},
        {"a press on the opener, released over the popup's item",
         {{S::Press, "main", 30, 125}, {S::Release, "popup", 20, 15}},
         {"popup#1:close-window"}},
    };
    for (const Case& c : cases)
        runCase(c);
}

// The drop-down gesture: the press on the opener opens its popup (here the test opens it while the
// button is held); the release over the popup's item reaches the item, and one back on the opener
// is swallowed.
TEST_F(InputDispatchTest, TheDropDownGestureTakesTheReleaseInsideThePopupThatItsPressOpened)
{
    const Case cases[] = {
        {"release over the popup's item",
         {{S::Press, "main", 30, 125}, {S::Release, "popup", 20, 15}},
         {"opener:mouse-press", "item:mouse-release"}},
        {"release on the opener", {{S::Press, "main", 30, 125}, {S::Release, "main", 30, 125}}, {"opener:mouse-press"}},
    };
    const char* const names[] = {"popup-a", "popup-b"};
    for (size_t i = 0; i < std::size(cases); ++i)
        runCaseWithPopup(cases[i], names[i],
                         [&] { EXPECT_TRUE(popup->isWindowOpen) << "the gesture closed the popup"; });
}

// The press that opened the popup still held, a press outside the popup of another button, or of
// the same one (its release was missed): the popup closes and nothing else happens; the opener gets
// neither a cancel (its commands would open the popup again) nor a release, and the held button's
// release is for no one.
TEST_F(InputDispatchTest, APressOutsideThePopupWhileItsOpeningPressIsHeldOnlyClosesIt)
{
    const Case cases[] = {
        {"the middle button on another view, then the opening press's release there",
         {{S::Press, "main", 30, 125},
          {S::Press, "main", 160, 25, 'M'},
          {S::Release, "main", 160, 25, 'M'},
          {S::Release, "main", 160, 25}},
         {"opener:mouse-press", "popup-c:close-window"}},
        {"the left button again on the button (the opening press's release was missed)",
         {{S::Press, "main", 30, 125}, {S::Press, "main", 40, 25}, {S::Release, "main", 40, 25}},
         {"opener:mouse-press", "popup-d:close-window"}},
        {"the right button on no view",
         {{S::Press, "main", 30, 125},
          {S::Press, "main", 250, 150, 'R'},
          {S::Release, "main", 250, 150, 'R'},
          {S::Release, "main", 30, 125}},
         {"opener:mouse-press", "popup-e:close-window"}},
    };
    const char* const names[] = {"popup-c", "popup-d", "popup-e"};
    for (size_t i = 0; i < std::size(cases); ++i)
        runCaseWithPopup(cases[i], names[i], [&] { EXPECT_TRUE(shared->pressedViewPath.isEmpty()); });
}

// Keys go to the view with the key focus, with the editing shortcuts; without a focused view they
// are dropped.
TEST_F(InputDispatchTest, KeysReachTheFocusedViewWithTheirShortcuts)
{
    run({S::Key, "main", 0, 0, 'a'});
    EXPECT_TRUE(eventsNamed("key-press").empty()); // nobody holds the focus
    run({S::Press, "main", 40, 25});
    run({S::Release, "main", 40, 25});
    struct KeyCase {
        int32_t code;
        bool ctrl;
        bool shift;
        int32_t expected; // 0: dropped
    };
    const KeyCase keys[] = {
        {'a', false, false, 'a'},      {'c', true, false, 0x7F16},    {'C', true, false, 0x7F16},
        {0x7F02, true, false, 0x7F16}, {0x7F02, false, true, 0x7F17}, {'Z', true, true, 0x7F19},
        {'z', true, false, 0x7F18},    {'q', true, false, 0},         {'5', true, false, 0},
        {0x7F0F, false, false, 0},
    };
    for (const KeyCase& k : keys) {
        SCOPED_TRACE(k.code);
        uiEvents().clear();
        run({S::Key, "main", 0, 0, k.code, k.ctrl, k.shift});
        std::vector<UiEvent> got = eventsNamed("key-press");
        if (k.expected == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ("ui.main-window.button", got[0].object);
        EXPECT_EQ(k.expected, got[0].ints["keycode"]);
    }
}

// The focus binds the keyboard hook to the window; losing it, or destroying the window, unbinds.
TEST_F(InputDispatchTest, TheKeyFocusBindsTheKeyboardHook)
{
    run({S::Press, "main", 40, 25});
    run({S::Release, "main", 40, 25});
    EXPECT_TRUE(CKeyboardHook::isBound());
    EXPECT_EQ(main->windowHandle, CKeyboardHook::boundWindow());
    resetUiClock();
    uiClock = 1.0;
    EXPECT_EQ(nullptr, main->runEvent(CString("focus-lost")));
    EXPECT_FALSE(CKeyboardHook::isBound());
    EXPECT_TRUE(shared->keyFocusViewPath.isEmpty());

    run({S::Press, "main", 40, 25});
    run({S::Release, "main", 40, 25});
    ASSERT_TRUE(CKeyboardHook::isBound());
    main->destroySystemWindow(true);
    EXPECT_FALSE(CKeyboardHook::isBound());
    EXPECT_EQ(nullptr, CKeyboardHook::boundWindow());
    EXPECT_EQ(0, platform::installedKeyboardHooks());
}

// A press on an intercepting view gives it every move and the release, wherever the pointer is,
// until the release; then moves go to the view under the pointer again.
TEST_F(InputDispatchTest, AnInterceptingViewTakesTheEventsUntilTheRelease)
{
    run({S::Press, "main", 160, 25});
    EXPECT_EQ("ui.main-window.panel", text8(shared->interceptViewPath));
    run({S::Move, "main", 40, 25});
    run({S::Release, "main", 40, 25});
    run({S::Move, "main", 41, 25});
    std::vector<std::string> got;
    for (const char* event : {"mouse-move", "mouse-release", "mouse-cancel"}) {
        for (const UiEvent& e : eventsNamed(event))
            got.push_back(e.object + ":" + event);
    }
    const std::vector<std::string> expected = {"ui.main-window.panel:mouse-move", "ui.main-window.button:mouse-move",
                                               "ui.main-window.panel:mouse-release"};
    EXPECT_EQ(expected, got);
    EXPECT_TRUE(shared->interceptViewPath.isEmpty());
}

// After the program moved the pointer, exactly one move is ignored.
TEST_F(InputDispatchTest, OneMoveAfterAProgrammedPointerMoveIsIgnored)
{
    CView* button = find<CView>(root, "ui.main-window.button");
    button->setCursorPos(main->actualX + 50, main->actualY + 30, true);
    run({S::Move, "main", 40, 25});
    EXPECT_TRUE(eventsNamed("mouse-move").empty());
    EXPECT_EQ(main->actualX + 50, shared->hidInfo.pointerX); // not updated by the dropped move
    run({S::Move, "main", 40, 25});
    EXPECT_EQ(1u, eventsNamed("mouse-move").size());
}

} // namespace
} // namespace qor::test
