// The fixture of the tests of undo steps and of the host's edit gestures: the product's editor with
// both stages on, and what those tests do through its windows (drags, wheel notches, double clicks,
// typed values, undo and redo, the stored state as the host gets it).
#pragma once

#include "ProductEditorTestSupport.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Presets/CHistory.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CKeyboardHook.h"

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

// Knobs of the main window, below its root view.
inline constexpr char kGainKnob[] = "c.output.output-gain.knob.knob-base";
inline constexpr char kPan[] = "c.mix.pan.knob.knob-base";
inline constexpr char kDelayRight[] = "c.delay.delay-r.knob.knob-base";
inline constexpr char kDelayLeft[] = "c.delay.delay-l.knob.knob-base";
inline constexpr char kPhaseRight[] = "c.phase.phase-r.knob.knob-base";
inline constexpr char kPhaseLeft[] = "c.phase.phase-l.knob.knob-base";
inline constexpr char kSideMix[] = "c.mix.side-mix.knob.knob-base";

// The instance with both stages on, and what the tests do through the editor's windows.
class UndoStepsFixture : public ProductStagesOnTest {
public:
    using ProductStagesOnTest::click;
    using ProductStagesOnTest::copyCalculatorDelay;
    using ProductStagesOnTest::find;
    using ProductStagesOnTest::mainView;
    using ProductStagesOnTest::mainWindow;
    using ProductStagesOnTest::step;

    // Pointer input at a point of a window, the point kept as where the pointer last was.
    void pointer(CWindowRenderer& window, const char* event, double x, double y,
                 std::initializer_list<std::pair<const char*, int>> ints = {})
    {
        lastPointer = {x, y};
        ProductStagesOnTest::pointer(window, event, x, y, ints);
    }

    // A host parameter set ("Name=display", or null), the editor opened, then what comes first (or
    // null), as a test row describes them.
    void openEditorAfter(const char* setUp, void (*prepare)(UndoStepsFixture& test))
    {
        if (setUp != nullptr) {
            const std::string setting = setUp;
            const size_t equals = setting.find('=');
            ASSERT_TRUE(host.setParameterText(host.findParameter(setting.substr(0, equals).c_str()),
                                              setting.substr(equals + 1).c_str()));
        }
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        if (prepare != nullptr) {
            ASSERT_NO_FATAL_FAILURE(prepare(*this));
        }
    }
    // A window of the editor opened over the main window as its button in the row of buttons opens
    // it, while whatever the user does goes on (the window's tag, "ui:win-settings" say).
    CWindowRenderer* openWindowOverTheEditor(const char* tag)
    {
        CView* opener = mainView("button-row.settings");
        if (opener == nullptr)
            return nullptr;
        CAttrMap args;
        args[CString("popup-tag")].setFromText(tag);
        EXPECT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        if (opener->popupWindowName.isEmpty())
            return nullptr;
        return find<CWindowRenderer>(editor().editorRoot(), text8(opener->popupWindowName));
    }

    CAudioInterfaceClient* client()
    {
        return find<CAudioInterfaceClient>(editor().editorRoot(), "ui.interface-client");
    }
    CHistory* history() { return find<CHistory>(mainWindow().rootView, ".button-row.history.history"); }
    // The stored state as the host gets it (the current program's chunk): each entry's bytes by its
    // name.
    std::map<std::string, std::vector<uint8_t>> storedState()
    {
        std::vector<uint8_t> chunk;
        std::vector<StoredEntry> entries;
        EXPECT_NO_FATAL_FAILURE(readProgramEntries(host, chunk, entries));
        return std::map<std::string, std::vector<uint8_t>>(entries.begin(), entries.end());
    }
    std::string display(const char* name) { return host.parameterDisplay(host.findParameter(name)); }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        if (CAudioInterfaceClient* c = client()) {
            for (int i = 0; i < c->undoLabels.count(); ++i)
                out.push_back(text8(c->undoLabels[i]));
        }
        return out;
    }
    int32_t position()
    {
        CAudioInterfaceClient* c = client();
        return c != nullptr ? c->undoPosition : -1;
    }
    void undo()
    {
        CHistory* view = history();
        ASSERT_TRUE(view != nullptr && view->undoButton != nullptr);
        click(mainWindow(), *view->undoButton);
    }
    void redo()
    {
        CHistory* view = history();
        ASSERT_TRUE(view != nullptr && view->redoButton != nullptr);
        click(mainWindow(), *view->redoButton);
    }
    // Where the last pointer input came (window pixels).
    std::pair<double, double> lastPointer{0.0, 0.0};

    // The point of a knob of the main window that a press takes as its centre.
    std::pair<double, double> knobCentre(const char* path)
    {
        auto* knob = dynamic_cast<CKnob*>(mainView(path));
        EXPECT_NE(nullptr, knob) << path;
        if (knob == nullptr)
            return {0.0, 0.0};
        return {knob->totalRect.x + knob->centerPxX, knob->totalRect.y + knob->centerPxY};
    }
    // A drag up by the left button: 20 pixels in four moves.
    void dragUp(const char* knob) { drag(knob, 0.0, -5.0); }
    // A drag by a button ('L' or 'R') in four moves of (dx, dy) pixels each. With windowOpens, a
    // window opens over the editor after the second move: the settings window opens as its button
    // opens it and takes the focus from the main window; the pointer goes on moving and is released.
    void drag(const char* knob, double dx, double dy, int button = 'L', bool windowOpens = false)
    {
        const auto [x, y] = knobCentre(knob);
        const char* held = heldFlag(button);
        // The system's pointer where the press comes: under Windows one pulled in from elsewhere by
        // the drag's confinement makes a move of its own, which the drag follows.
        placeSystemPointer(mainWindow(), x, y);
        pointer(mainWindow(), "mouse-move", x, y);
        pointer(mainWindow(), "mouse-button", x, y, {{"button", button}, {"is-button-down", 1}});
        for (int i = 1; i <= 4; ++i) {
            pointer(mainWindow(), "mouse-move", x + dx * i, y + dy * i, {{held, 1}});
            step();
            if (!windowOpens || i != 2)
                continue;
            ASSERT_NE(nullptr, openWindowOverTheEditor("ui:win-settings"));
            EXPECT_EQ("", firstLine(mainWindow().runEvent(CString("focus-lost"))));
            step();
        }
        pointer(mainWindow(), "mouse-button", x + dx * 4, y + dy * 4, {{"button", button}, {"is-button-down", 0}});
        step();
    }
    // A left click on a knob's ring, on the right of its centre: with radial knobs on, the press
    // sets the value the ring shows there and the knob follows the pointer until the release.
    void clickRing(const char* knob)
    {
        auto* view = dynamic_cast<CKnob*>(mainView(knob));
        ASSERT_NE(nullptr, view) << knob;
        const auto [x, y] = knobCentre(knob);
        const double ringX = x + (view->innerRadiusPx + view->outerRadiusPx) / 2.0;
        pointer(mainWindow(), "mouse-move", ringX, y);
        pointer(mainWindow(), "mouse-button", ringX, y, {{"button", 'L'}, {"is-button-down", 1}});
        step();
        pointer(mainWindow(), "mouse-button", ringX, y, {{"button", 'L'}, {"is-button-down", 0}});
        step();
    }
    // Radial knobs on for this editor, as the global settings' switch turns them on.
    void radialKnobsOn(const char* knob)
    {
        auto* view = dynamic_cast<CKnob*>(mainView(knob));
        ASSERT_TRUE(view != nullptr && view->globalSettings.get() != nullptr) << knob;
        view->globalSettings.get()->isRadialKnobMode = true;
    }
    // One wheel notch on a knob of the main window (delta +120 up, -120 down).
    void wheel(const char* knob, int delta)
    {
        const auto [x, y] = knobCentre(knob);
        pointer(mainWindow(), "mouse-move", x, y);
        pointer(mainWindow(), "mouse-wheel", x, y, {{"delta", delta}});
        step();
    }
    // A double click at a knob's centre with a button.
    void doubleClick(const char* knob, int button)
    {
        const auto [x, y] = knobCentre(knob);
        pointer(mainWindow(), "mouse-move", x, y);
        for (int second = 0; second < 2; ++second) {
            pointer(mainWindow(), "mouse-button", x, y,
                    {{"button", button}, {"is-button-down", 1}, {"is-double-click", second}});
            pointer(mainWindow(), "mouse-button", x, y, {{"button", button}, {"is-button-down", 0}});
            clock.at(now += 50);
        }
        step();
    }
    // A click on a knob's read-out opens its edit box; the keys of the characters then go to the
    // box, which stays open.
    void openReadOutAndType(const char* knob, const char* keys)
    {
        auto* readOut = find<CReadOut>(mainView(knob), ".readout");
        ASSERT_NE(nullptr, readOut);
        click(mainWindow(), *readOut);
        ASSERT_TRUE(CKeyboardHook::isBound()) << "the edit box holds the keys";
        for (const char* c = keys; *c != '\0'; ++c) {
            pressKey(keyOfCharacter(*c));
            step();
        }
        ASSERT_FALSE(readOut->editBoxPath.isEmpty()) << "the box stays open";
    }
    // Types a number into a knob's read-out as a user does: a click opens its edit box, each key
    // reaches the window that holds the keys as the keyboard hook hands it over, Return commits.
    // The host then shows the number typed for the knob's parameter.
    void typeIntoReadOut(const char* knob, const char* param, const char* keys)
    {
        ASSERT_NO_FATAL_FAILURE(openReadOutAndType(knob, keys));
        pressKey(platform::kKeyReturn);
        step();
        const std::string shown = host.parameterDisplay(host.findParameter(param));
        EXPECT_NEAR(std::strtod(keys, nullptr), std::strtod(shown.c_str(), nullptr), 1e-9)
            << param << " shows " << shown << " after " << keys << " was typed";
    }
};

// Pointer input as the system sends it to the main window (WM_MOUSEMOVE, the button messages,
// WM_MOUSEWHEEL): through the window procedure, as a user's hand makes it. Once the host closed the
// editor, nothing more is sent.
class WindowMessageFixture : public UndoStepsFixture {
public:
    static constexpr uint32_t kMove = 0x0200;
    static constexpr uint32_t kWheel = 0x020A;
    static constexpr uintptr_t kFlagControl = 0x08;

    // The main window's handle, null while the editor is closed (of the fixture's host, or of another
    // host of the thread).
    platform::WindowHandle mainHandle() { return mainHandleOf(host); }
    static platform::WindowHandle mainHandleOf(testhost::TestHost& of)
    {
        if (of.effect() == nullptr)
            return nullptr;
        CAudioWrapperVSTEditor* open = dynamic_cast<CAudioWrapperVSTEditor*>(instance(of).getEditor());
        return open != nullptr && open->renderer() != nullptr ? open->renderer()->windowHandle : nullptr;
    }
    // A message at a point of the main window (window pixels) with the flags of a mouse message.
    void message(uint32_t id, double x, double y, uintptr_t flags)
    {
        const platform::WindowHandle window = mainHandle();
        if (window == nullptr)
            return;
        lastPointer = {x, y};
        platform::sendWindowMessage(window, id, flags, intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(x)));
    }
    // The flag of a button in a mouse message's flags.
    static uintptr_t flagOf(int button) { return button == 'L' ? 0x01 : button == 'R' ? 0x02 : 0x10; }
    // The button message of a button: its press, release or double click.
    static uint32_t buttonMessage(int button, bool down, bool doubleClick = false)
    {
        const uint32_t first = button == 'L' ? 0x0201 : button == 'R' ? 0x0204 : 0x0207;
        return doubleClick ? first + 2 : down ? first : first + 1;
    }
    // A press of a button at a knob's centre, the system's pointer put there first.
    void pressKnob(const char* knob, int button, bool ctrl = false)
    {
        const auto [x, y] = knobCentre(knob);
        placeSystemPointer(mainWindow(), x, y);
        message(kMove, x, y, 0);
        HeldTestButtons::set(button, true);
        message(buttonMessage(button, true), x, y, flagOf(button) | (ctrl ? kFlagControl : 0));
    }
    // A move of the pointer by dy pixels from where it was, the button held.
    void moveBy(int button, double dy, bool ctrl = false)
    {
        message(kMove, lastPointer.first, lastPointer.second + dy, flagOf(button) | (ctrl ? kFlagControl : 0));
    }
    // The release of the button where the pointer is.
    void release(int button, bool ctrl = false)
    {
        HeldTestButtons::set(button, false);
        message(buttonMessage(button, false), lastPointer.first, lastPointer.second, ctrl ? kFlagControl : 0);
    }
    // A drag of moves steps of dy pixels, Ctrl held at the press and at each move as ctrlAt says
    // (index 0 the press, 1.. the moves), released without Ctrl.
    template <class CtrlAt>
    void dragByMessages(const char* knob, int button, int moves, double dy, CtrlAt&& ctrlAt)
    {
        pressKnob(knob, button, ctrlAt(0));
        for (int i = 1; i <= moves; ++i)
            moveBy(button, dy, ctrlAt(i));
        release(button);
    }
    // A left click at a point of a window of the editor (window pixels), as the system sends it to
    // that window: the move there, the press, the release.
    static void clickByMessages(const CWindowRenderer& window, double x, double y)
    {
        const intptr_t at = intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(x));
        platform::sendWindowMessage(window.windowHandle, kMove, 0, at);
        HeldTestButtons::set('L', true);
        platform::sendWindowMessage(window.windowHandle, buttonMessage('L', true), flagOf('L'), at);
        HeldTestButtons::set('L', false);
        platform::sendWindowMessage(window.windowHandle, buttonMessage('L', false), 0, at);
    }
    // The same on the middle of a view of the window.
    static void clickByMessages(const CWindowRenderer& window, const CView& view)
    {
        clickByMessages(window, view.totalRect.x + view.totalRect.width / 2.0,
                        view.totalRect.y + view.totalRect.height / 2.0);
    }
    // A double click of the left button at a knob's centre.
    void doubleClickByMessages(const char* knob)
    {
        const auto [x, y] = knobCentre(knob);
        message(kMove, x, y, 0);
        for (const bool second : {false, true}) {
            HeldTestButtons::set('L', true);
            message(buttonMessage('L', true, second), x, y, flagOf('L'));
            HeldTestButtons::set('L', false);
            message(buttonMessage('L', false), x, y, 0);
        }
    }
    // One wheel notch over a knob, up unless told (delta -120: down; the point in screen pixels, as
    // the system sends it).
    void wheelByMessage(const char* knob, int delta = 120)
    {
        const auto [x, y] = knobCentre(knob);
        message(kMove, x, y, 0);
        const platform::WindowHandle window = mainHandle();
        if (window == nullptr)
            return;
        platform::PixelRect rect;
        platform::getWindowRect(window, rect);
        const intptr_t at = intptr_t(rect.top + std::lround(y)) << 16 | intptr_t(rect.left + std::lround(x));
        platform::sendWindowMessage(window, kWheel, uintptr_t(uint16_t(int16_t(delta))) << 16, at);
    }

    // The preset manager's window, opened by its button in the main window's row and placed beside
    // the main window, as a user places it to reach both; null when it did not open. Of the
    // fixture's editor, or of the editor of another host of the thread.
    CWindowRenderer* openPresetManagerBesideTheEditor() { return openPresetManagerBesideTheEditorOf(host); }
    CWindowRenderer* openPresetManagerBesideTheEditorOf(testhost::TestHost& of)
    {
        auto* open = dynamic_cast<CAudioWrapperVSTEditor*>(instance(of).getEditor());
        EXPECT_TRUE(open != nullptr && open->renderer() != nullptr);
        if (open == nullptr || open->renderer() == nullptr)
            return nullptr;
        CView* opener = find<CView>(open->renderer()->rootView, ".button-row.presets");
        if (opener == nullptr)
            return nullptr;
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-preset-manager");
        EXPECT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        CWindowRenderer* window = find<CWindowRenderer>(open->editorRoot(), text8(opener->popupWindowName));
        if (window == nullptr)
            return nullptr;
        settle();
        platform::PixelRect main{};
        platform::PixelRect own{};
        if (platform::getWindowRect(open->renderer()->windowHandle, main) &&
            platform::getWindowRect(window->windowHandle, own)) {
            EXPECT_TRUE(platform::setWindowPos(window->windowHandle, main.right + 8, main.top, own.right - own.left,
                                               own.bottom - own.top, 0));
            settle();
        }
        return window;
    }

    // What the history list showed inside the first begin edit the host hears for a wheel notch on
    // a knob, where an entry was chosen (choose: its index, from the entries' count and the
    // position shown).
    struct HistoryInsideBeginEdit {
        bool inside = false;
        int32_t entries = 0;
        int32_t shownAt = -1;
        std::string last; // the last entry's label
    };
    HistoryInsideBeginEdit chooseInHistoryInsideNotch(const char* knob,
                                                      int32_t (*choose)(int32_t entries, int32_t shownAt))
    {
        HistoryInsideBeginEdit seen;
        host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
            if (opcode != vst::audioMasterBeginEdit || seen.inside)
                return;
            seen.inside = true;
            CHistory* view = history();
            seen.entries = view->historyList->values.count();
            seen.last = seen.entries > 0 ? text8(view->historyList->values[seen.entries - 1]) : std::string();
            seen.shownAt = view->selectButton->getAttrInt(CString("selected-item"));
            CAttrMap choice;
            choice[CString("index")].setInt(choose(seen.entries, seen.shownAt));
            EXPECT_EQ(nullptr, view->onPopupResult(choice));
        };
        wheelByMessage(knob);
        host.options().onCall = nullptr;
        return seen;
    }
};

} // namespace qor::test
