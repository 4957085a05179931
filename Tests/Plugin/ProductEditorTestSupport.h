// The fixture of the tests of the product's editor as a user meets it: the effect from its entry
// point in our test host over the module's own description and skin (each suite starts the module
// with settings in a folder of its own), opened and resumed; the editor from effEditOpen and its main
// window; objects found by path; pointer input delivered as a window delivers it to its renderer.
#pragma once

#include "VstInstanceTestSupport.h"

#include "TestText.h"

#include "Module/EditorTreeFixture.h"

#include "Plugin/CAudioWrapperVSTEditor.h"
#include "Plugin/CHostChunk.h"
#include "Plugin/VstEntry.h"

#include "Audio/CAudioPreset.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/UiScale.h"
#include "UI/Controls/CCalculatorDelayTime.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CSelector.h"
#include "UI/Text/CTextLine.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/View/CView.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindowProc.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/TestUiClock.h"
#include "UI/Window/WindowPointerInput.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

// The pixels of a rectangle of the window as its renderer draws them (clipped to the window), one
// 0xRRGGBB a pixel, row by row.
inline std::vector<uint32_t> drawnPixels(CWindowRenderer& window, int x0, int y0, int x1, int y1)
{
    std::vector<uint32_t> out;
    EXPECT_EQ("", firstLine(window.render()));
    const CSectorMap* map = window.sectorMap;
    if (map == nullptr)
        return out;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, map->columns() * CSectorMap::kSectorSize);
    y1 = std::min(y1, map->rows() * CSectorMap::kSectorSize);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const CSectorMap::CSector* sector =
                map->sector((x >> CSectorMap::kSectorShift) + (y >> CSectorMap::kSectorShift) * map->columns());
            const CLinearBitmap& tile = sector->tile;
            const int tx = x & (CSectorMap::kSectorSize - 1), ty = y & (CSectorMap::kSectorSize - 1);
            if (tx >= tile.width() || ty >= tile.height()) {
                out.push_back(0);
                continue;
            }
            const uint8_t* p = tile.pixels() + static_cast<size_t>(ty) * tile.stride() + 4 * tx;
            out.push_back((uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]);
        }
    }
    return out;
}

// The host's begin edit, automate and end edit calls for a parameter, in the order they came, as a
// text: "B" begin, "A" automate, "E" end.
inline std::string editCalls(const testhost::TestHost& host, int32_t param)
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

// One edit gesture of the host as a whole: its begin edit, automate calls, its end edit.
inline bool isOneGesture(const std::string& calls)
{
    return calls.size() >= 3 && calls.front() == 'B' && calls.back() == 'E' &&
           calls.find_first_not_of('A', 1) == calls.size() - 1;
}

// The values the host heard for a parameter (its automate calls), in order.
inline std::vector<float> automatedValues(const testhost::TestHost& host, int32_t param)
{
    std::vector<float> out;
    for (const testhost::HostCall& call : host.calls()) {
        if (call.opcode == vst::audioMasterAutomate && call.index == param)
            out.push_back(call.opt);
    }
    return out;
}

// Whether the values heard are some of those heard one by one, in their order, with the same last:
// changes made while the host was inside its call reached it merged.
inline bool isMergedFrom(const std::vector<float>& oneByOne, const std::vector<float>& heard)
{
    if (oneByOne.empty() || heard.empty())
        return oneByOne.empty() && heard.empty();
    size_t at = 0;
    for (const float value : heard) {
        while (at < oneByOne.size() && oneByOne[at] != value)
            ++at;
        if (at == oneByOne.size())
            return false;
        ++at;
    }
    return heard.back() == oneByOne.back();
}

// One entry of a stored state: the parameter's name and the entry's bytes.
using StoredEntry = std::pair<std::string, std::vector<uint8_t>>;

// The current program's chunk as the host gets it, and its entries in their order.
inline void readProgramEntries(testhost::TestHost& host, std::vector<uint8_t>& chunk, std::vector<StoredEntry>& entries)
{
    void* data = nullptr;
    const intptr_t size = host.dispatch(vst::effGetChunk, 1, 0, &data);
    ASSERT_GT(size, CHostChunk::kHeaderBytes);
    ASSERT_NE(nullptr, data);
    chunk.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    CMemoryReader in(chunk.data() + CHostChunk::kHeaderBytes, static_cast<int>(size) - CHostChunk::kHeaderBytes);
    CByteBuffer record;
    ASSERT_EQ(nullptr, in.readCompressedData(record, kTagPreset));
    CMemoryReader recordIn(record.data(), record.size());
    CAudioPreset preset;
    ASSERT_EQ(nullptr, preset.read(recordIn));
    for (auto& entry : preset.entries) {
        CMemoryReader entryIn(entry.value.data(), entry.value.size());
        CString name;
        ASSERT_EQ(nullptr, entryIn.readString(name));
        entries.emplace_back(text8(name),
                             std::vector<uint8_t>(entry.value.data(), entry.value.data() + entry.value.size()));
    }
}

// The flag by which a move reports a button ('L', 'R' or 'M') held.
inline const char* heldFlag(int button)
{
    return button == 'L' ? "is-button-l" : button == 'R' ? "is-button-r" : "is-button-m";
}
// The system's mouse input that presses or releases a button ('L', 'R' or 'M').
inline platform::MouseInput buttonInput(int button, bool down)
{
    using platform::MouseInput;
    return button == 'M'   ? (down ? MouseInput::MiddleDown : MouseInput::MiddleUp)
           : button == 'R' ? (down ? MouseInput::RightDown : MouseInput::RightUp)
                           : (down ? MouseInput::LeftDown : MouseInput::LeftUp);
}

// A key as the keyboard hook hands it to the window that holds the key focus: down, then up.
inline void pressKey(int key)
{
    platform::sendWindowMessage(CKeyboardHook::boundWindow(), CWindowProc::kMessageKeyDown, key, 1);
    platform::sendWindowMessage(CKeyboardHook::boundWindow(), CWindowProc::kMessageKeyUp, key,
                                intptr_t(1) | intptr_t(0xC0000000u));
}
// The key that types a character of a number on a US layout: digits and capital letters are their
// own keys; '-' and '.' are not (0x2D and 0x2E are Insert and Delete).
inline int keyOfCharacter(char c)
{
    switch (c) {
    case '-':
        return platform::kKeyOemMinus;
    case '.':
        return platform::kKeyOemPeriod;
    default:
        return static_cast<unsigned char>(c);
    }
}
// Keys, one after the other, each handled before the next.
inline void typeKeys(const std::vector<int>& keys)
{
    ASSERT_TRUE(CKeyboardHook::isBound()) << "a view holds the keys";
    for (const int key : keys) {
        pressKey(key);
        platform::pumpThreadMessages();
    }
}

// The popup list that a view has open: its window's renderer and its list.
inline void popupList(CView& opener, CWindowRenderer*& window, CTextView*& list)
{
    window = opener.popupWindowName.isEmpty()
                 ? nullptr
                 : dynamic_cast<CWindowRenderer*>(opener.findObjectByPath(opener.popupWindowName));
    ASSERT_NE(nullptr, window) << "no popup open from " << text8(opener.fullName);
    ASSERT_TRUE(window->isWindowOpen);
    list = dynamic_cast<CTextView*>(window->parent->findChild(CString("list")));
    ASSERT_NE(nullptr, list);
}
// The middle of an item's first line, in the pixels of the list's window.
inline std::pair<double, double> itemPoint(CTextView& list, int32_t index)
{
    list.wrapper->layout();
    const CTextLine* line = list.wrapper->getParagraph(index)->line(0);
    return {list.totalRect.x + list.totalRect.width / 2.0, list.totalRect.y + line->y + line->height / 2.0};
}

// The name of a row of a parameterised suite: the row's name, each character but letters and
// digits made '_'.
// A text as a test's name: each character but letters and digits made '_'.
inline std::string testName(std::string name)
{
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}
template <class Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return testName(info.param.name);
}

// The UI scale buttons of the settings window, 100 % last so that a suite that goes through them
// ends at the default scale.
struct UiScaleButton {
    int button;
    double scale;
};
inline constexpr UiScaleButton kUiScaleButtons[] = {{0, 0.8}, {2, 1.25}, {1, 1.0}};

// The windows opened from the main window, as a user opens them: a click on a control of the main
// window, or of the settings window for the windows only it opens.
struct OpenedWindow {
    const char* name;
    const char* opener;     // below the main window's root view
    const char* fromWindow; // below the settings window's root view; null: opened by `opener`
};
inline constexpr OpenedWindow kOpenedWindows[] = {
    {"settings", ".button-row.settings.button", nullptr},
    {"global settings", ".button-row.settings.button", ".c.windows.global-settings.button"},
    {"what's new", ".button-row.settings.button", ".c.windows.whats-new.button"},
    {"correlation meter", ".c.meters.correlation-meter", nullptr},
    {"calculator", ".c.delay.calculator.button", nullptr},
    {"preset manager", ".button-row.presets.button", nullptr},
};

class ProductEditorUserTest : public VstInstanceTest {
protected:
    void SetUp() override
    {
        VstInstanceTest::SetUp();
        // A drag that put the pointer back on release waits for the move the system makes of
        // that; the stand-in makes none, so an earlier test's would swallow this test's first move.
        pointerWarpFlag() = false;
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        beforeResume();
        if (HasFatalFailure())
            return;
        host.resume();
    }
    // What a suite sets on the opened effect before it resumes.
    virtual void beforeResume() {}
    void TearDown() override
    {
        if (host.isEditorOpen())
            host.closeEditor();
        host.close();
        platform::pumpThreadMessages();
    }

    CAudioWrapperVSTEditor& editor() { return *dynamic_cast<CAudioWrapperVSTEditor*>(instance(host).getEditor()); }
    CWindowRenderer& mainWindow() { return *editor().renderer(); }
    template <class T>
    T* find(CObject* from, const std::string& path)
    {
        auto* found = from != nullptr ? dynamic_cast<T*>(from->findObjectByPath(CString(path.c_str()))) : nullptr;
        EXPECT_NE(nullptr, found) << path;
        return found;
    }

    // What the audio side and the editor's queues hold reaches the views.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            platform::pumpThreadMessages();
            host.idleEditor();
        }
    }
    // Pointer input at a point of the window (window pixels).
    void send(CWindowRenderer& window, const char* event, double x, double y,
              std::initializer_list<std::pair<const char*, int>> ints = {})
    {
        ASSERT_EQ("", firstLine(sendPointerInput(window, event, x, y, ints))) << event;
    }

    testhost::TestHost host;
    // The system's mouse buttons at idle: those the test's pointer input holds.
    HeldTestButtons heldButtons;
};

// The same on the UI clock the test sets, which each input steps on.
class ProductEditorClockedTest : public ProductEditorUserTest {
protected:
    // A left click at the centre of a view of the window, then what it set off settled.
    void click(CWindowRenderer& window, const CView& view)
    {
        const double x = view.totalRect.x + view.totalRect.width / 2.0;
        const double y = view.totalRect.y + view.totalRect.height / 2.0;
        send(window, "mouse-move", x, y);
        send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
        send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
        clock.at(now += 50);
        settle();
    }

    // A click on the first item of a list of the window whose text is the name (or, with
    // isPrefix, starts with it), then what it set off settled; a failure that names the list's
    // items when none is.
    void clickListItem(CWindowRenderer& window, CTextView& list, const std::string& name, bool isPrefix = false)
    {
        ASSERT_NE(nullptr, list.wrapper);
        CTextWrapper& doc = *list.wrapper;
        doc.layout();
        std::vector<std::string> shown;
        for (int32_t i = 0; i < doc.paragraphCount(); ++i) {
            const CTextParagraph* paragraph = doc.getParagraph(i);
            shown.push_back(text8(paragraph->text));
            if (isPrefix ? shown.back().compare(0, name.size(), name) != 0 : shown.back() != name)
                continue;
            const double x = list.totalRect.x + list.totalRect.width / 2.0;
            const double y = list.totalRect.y + doc.borderTop + paragraph->y + paragraph->height / 2.0;
            send(window, "mouse-move", x, y);
            send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 1}});
            send(window, "mouse-button", x, y, {{"button", 'L'}, {"is-button-down", 0}});
            clock.at(now += 50);
            settle();
            return;
        }
        ADD_FAILURE() << "no item \"" << name << "\" in " << text8(list.fullName) << ": "
                      << ::testing::PrintToString(shown);
    }

    // Opens the window that a click on a view of a window opens (the view's own popup or its
    // slot's), as a user does, laid out and drawn; null after a failure.
    CWindowRenderer* openWindow(CWindowRenderer& from, const std::string& openerPath)
    {
        auto* opener = find<CView>(from.rootView, openerPath);
        if (opener == nullptr)
            return nullptr;
        click(from, *opener);
        CView* slot = opener->popupWindowName.isEmpty() ? opener->parentView : opener;
        if (slot == nullptr || slot->popupWindowName.isEmpty()) {
            ADD_FAILURE() << "a click on " << openerPath << " opened no window";
            return nullptr;
        }
        auto* window = find<CWindowRenderer>(editor().editorRoot(), text8(slot->popupWindowName));
        if (window == nullptr)
            return nullptr;
        EXPECT_EQ("", firstLine(window->rootView->updateLayout()));
        settle();
        return window;
    }
    // Closes a window with its title bar's close button, as a user does.
    void closeWindow(CWindowRenderer& window)
    {
        const std::string name = text8(window.fullName);
        auto* close = find<CView>(window.rootView, ".window-title.close");
        ASSERT_NE(nullptr, close);
        click(window, *close);
        platform::pumpThreadMessages();
        EXPECT_EQ(nullptr, editor().editorRoot()->findObjectByPath(CString(name.c_str()))) << "the window stays open";
    }

    // The window a row names, opened from the main window as a user opens it; the window the
    // main window opened goes to *first (the row's window itself, or the one it opens from). Null
    // after a failure.
    CWindowRenderer* openRowWindow(const OpenedWindow& row, CWindowRenderer** first = nullptr)
    {
        CWindowRenderer* opened = openWindow(mainWindow(), row.opener);
        if (first != nullptr)
            *first = opened;
        if (opened == nullptr || row.fromWindow == nullptr)
            return opened;
        return openWindow(*opened, row.fromWindow);
    }

    // A window opened from the main window as the row says, as a user opens it, handed to `check`;
    // then the window and the one it was opened from are closed with their close buttons.
    template <class Check>
    void withOpenedWindow(const OpenedWindow& row, Check&& check)
    {
        CWindowRenderer* opened = nullptr;
        CWindowRenderer* window = openRowWindow(row, &opened);
        ASSERT_NE(nullptr, window);
        check(*window);
        if (window != opened) {
            ASSERT_NO_FATAL_FAILURE(closeWindow(*window));
        }
        ASSERT_NO_FATAL_FAILURE(closeWindow(*opened));
    }

    // The plug-in at a UI scale, as a user gets it: a click on the scale's button in the settings
    // window stores it, and the plug-in takes it when the host starts it again (the effect closed,
    // the module unloaded and loaded, a new effect from the entry point). The editor is open after.
    void restartAtScale(int button, double scale)
    {
        // Under Windows the system's pointer, where an earlier test left it, would hover a view of
        // a window opening under it (and give its hint): it goes to the desktop's far corner, clear
        // of the editor's windows.
        platform::setCursorPos(1 << 20, 1 << 20);
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
        CWindowRenderer* settingsWindow = openWindow(mainWindow(), ".button-row.settings.button");
        ASSERT_NE(nullptr, settingsWindow);
        auto* scales = find<CSelector>(settingsWindow->rootView, ".c.look.ui-scale.selector");
        ASSERT_NE(nullptr, scales);
        ASSERT_EQ(3, scales->buttonCount());
        click(*settingsWindow, *scales->buttonAt(button));
        host.closeEditor();
        host.close();
        platform::pumpThreadMessages();
        moduleProcessDetach();
        finalizeApplication();
        CApplication::releaseProcessState();
        ASSERT_TRUE(moduleProcessAttach(nullptr, productStartupSteps()));
        ASSERT_EQ(scale, uiScale);
        ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
        host.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        settle();
    }

    // Copies the delay of the calculator (its positions 0 and 480) to the left channel; the
    // calculator opens at the first copy and stays open.
    void copyCalculatorDelay()
    {
        if (calculator == nullptr) {
            calculator = openWindow(mainWindow(), ".c.delay.calculator.button");
            ASSERT_NE(nullptr, calculator);
            auto* panel = dynamic_cast<CCalculatorDelayTime*>(calculator->findObjectByPath(CString("^c.calculator")));
            ASSERT_NE(nullptr, panel);
            for (const auto& [field, text] :
                 {std::pair{panel->earlyPosReadOut, "0"}, std::pair{panel->laterPosReadOut, "480"}}) {
                ASSERT_EQ(nullptr, field->setAttributeText(CString("title"), CString(text), true));
                ASSERT_EQ(nullptr, field->notifyTextChanged());
                settle();
            }
            calculatorCopyL = find<CView>(panel, ".buttons.copy-l");
            ASSERT_NE(nullptr, calculatorCopyL);
        }
        click(*calculator, *calculatorCopyL);
    }

    TestUiClock clock;
    uint64_t now = 0;
    CWindowRenderer* calculator = nullptr;
    CView* calculatorCopyL = nullptr;
};

// The same with the instance's delay and phase stages on, so that their knobs take input, and what
// the tests of gestures on them do through the editor's windows.
class ProductStagesOnTest : public ProductEditorClockedTest {
protected:
    void beforeResume() override
    {
        for (const char* stage : {"DlyEnab", "PhEnab"}) {
            ASSERT_TRUE(host.setParameterText(host.findParameter(stage), "On")) << stage;
        }
    }

    CView* mainView(const std::string& path) { return find<CView>(mainWindow().rootView, "." + path); }
    // Pointer input at a point of a window; a move the drag made by putting the pointer back is
    // not waited for.
    void pointer(CWindowRenderer& window, const char* event, double x, double y,
                 std::initializer_list<std::pair<const char*, int>> ints = {})
    {
        send(window, event, x, y, ints);
        pointerWarpFlag() = false;
    }
    // The UI clock runs on by 50 ms and what it set off settles.
    void step()
    {
        clock.at(now += 50);
        settle();
    }
    // The editor's error window, opened as views ask for it (from the main window's settings slot).
    CWindowRenderer* openErrorWindow()
    {
        CView* opener = mainView("button-row.settings");
        if (opener == nullptr)
            return nullptr;
        CAttrMap args;
        args[CString("popup-tag")].setFromText("ui:win-error-message");
        EXPECT_EQ("", firstLine(opener->runEvent(CString("popup-toggle"), args)));
        if (opener->popupWindowName.isEmpty())
            return nullptr;
        auto* window = find<CWindowRenderer>(editor().editorRoot(), text8(opener->popupWindowName));
        if (window != nullptr) {
            EXPECT_EQ("", firstLine(window->rootView->updateLayout()));
        }
        return window;
    }
    // The host's begin edit, automate and end edit calls for a parameter, in the order they came.
    std::string calls(const char* name) { return editCalls(host, host.findParameter(name)); }
};

} // namespace qor::test
