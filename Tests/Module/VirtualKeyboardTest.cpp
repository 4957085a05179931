// The on-screen keyboards of "UserInterface.xml" as a text view of the main window opens them: on
// focus, at the next layout pass, as the view's own popup; their keys (released as a pointer
// releases them) type into the view through its key presses.
#include "EditorTreeFixture.h"

#include "Core/CObjectTestFixture.h"

#include "Core/CAttrMap.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/UiClock.h"

#include <string>
#include <vector>

namespace qor::test {
namespace {

class VirtualKeyboardTest : public EditorTreeTest {
protected:
    VirtualKeyboardTest() : EditorTreeTest("virtual-keyboard") {}

    void SetUp() override
    {
        EditorTreeTest::SetUp();
        renderer = dynamic_cast<CWindowRenderer*>(root->findObjectByPath(window->getAttr("window")));
        ASSERT_NE(nullptr, renderer);
    }

    // An editable text view with the keyboard allowed, in the main window's button row, its text
    // "x" selected on focus (so the first key typed replaces it).
    CTextView* field(const char* name, const char* keyboard)
    {
        CAttrMap args;
        for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{
                 {"placement", "inline"},
                 {"width", "60"},
                 {"height", "20"},
                 {"font-name", "shared::font.small"},
                 {"is-read-only", "false"},
                 {"is-focusable", "true"},
                 {"title", "x"},
                 {"is-select-all-on-focus", "true"},
                 {"is-virtual-keyboard-allowed", "true"},
                 {"virtual-keyboard-tag", keyboard},
                 {"win-error-message-tag", "ui:win-error-message"},
             })
            args[CString(key)].setFromText(value);
        CObject* row = root->findObjectByPath(CString("ui.main-window.button-row"));
        CTextView* made = nullptr;
        EXPECT_EQ("", firstLine(row->createChild(made, CString("ui:textview"), CString(name), false, nullptr, &args)));
        return made;
    }
    // Gives the view the key focus as the window does and runs the layout pass that follows.
    void focus(CTextView* view)
    {
        CAttrMap args;
        args[CString("key-focus-view")].setText(view != nullptr ? view->fullName : CString());
        ASSERT_EQ("", firstLine(renderer->runEvent(CString("change-key-focus"), args)));
        ASSERT_EQ("", firstLine(renderer->render()));
    }
    // The root view of the keyboard a view has open, or null.
    CView* keyboardOf(CTextView* view)
    {
        if (view->popupWindowName.isEmpty())
            return nullptr;
        auto* keyboard = dynamic_cast<CWindowRenderer*>(view->findObjectByPath(view->popupWindowName));
        return keyboard != nullptr && keyboard->isWindowOpen ? keyboard->rootView : nullptr;
    }
    // A new field of that keyboard, given the focus: the keyboard it opened, or null.
    CView* focusedField(const char* name, const char* keyboard, CTextView*& view)
    {
        view = field(name, keyboard);
        if (view == nullptr)
            return nullptr;
        focus(view);
        return keyboardOf(view);
    }
    void press(CView* keyboard, const char* key)
    {
        auto* view = dynamic_cast<CView*>(keyboard->findObjectByPath(CString((std::string(".main.") + key).c_str())));
        ASSERT_NE(nullptr, view) << key;
        CAttrMap release;
        ASSERT_EQ("", firstLine(view->runEvent(CString("mouse-release"), release))) << key;
    }
    std::string typed(CTextView* view) { return text8(view->wrapper->getParagraph(0)->text); }

    CWindowRenderer* renderer = nullptr;
};

TEST_F(VirtualKeyboardTest, KeysTypeIntoTheViewThatOpenedTheKeyboard)
{
    CTextView* view = nullptr;
    CView* keyboard = focusedField("name", "ui:virtual-keyboard", view);
    ASSERT_NE(nullptr, keyboard);
    EXPECT_EQ(0, view->virtualKeyboardRequested);
    EXPECT_EQ(view->popupWindowName, renderer->getAttr("last-virtual-keyboard"));
    EXPECT_EQ(view, keyboard->parent) << "the keyboard is the view's own popup";

    // CAPS starts active: upper case; digits, signs and space whatever caps says; CAPS twice
    // restores and types nothing; the special keys act as their keys.
    struct Step {
        const char* key;
        std::string text;
    };
    const Step steps[] = {
        {"alpha.q", "Q"},
        {"digits.7", "Q7"},
        {"alpha.caps", "Q7"},
        {"alpha.q", "Q7q"},
        {"digits.dot", "Q7q."},
        {"digits.minus", "Q7q.-"},
        {"digits.7", "Q7q.-7"},
        {"alpha.space", "Q7q.-7 "},
        {"alpha.caps", "Q7q.-7 "},
        {"alpha.a", "Q7q.-7 A"},
        {"special.bkspace", "Q7q.-7 "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        press(keyboard, step.key);
        EXPECT_EQ(step.text, typed(view));
        EXPECT_EQ(1, view->hasFocus) << "the view keeps the focus";
    }
    // "OK" is Enter: a view without "is-accept-enter" splits the paragraph and keeps the edit.
    press(keyboard, "special.ok");
    EXPECT_EQ(2, view->wrapper->paragraphCount());
}

TEST_F(VirtualKeyboardTest, TheDigitalKeyboardHasNoCapsAndTypesDigits)
{
    CTextView* view = nullptr;
    CView* keyboard = focusedField("value", "ui:virtual-keyboard-digital", view);
    ASSERT_NE(nullptr, keyboard);
    EXPECT_EQ(nullptr, keyboard->findObjectByPath(CString(".main.alpha")));
    for (const char* key : {"digits.1", "digits.dot", "digits.5", "digits.minus"})
        press(keyboard, key);
    EXPECT_EQ("1.5-", typed(view));
}

TEST_F(VirtualKeyboardTest, OneKeyboardAWindowAndBlurClosesIt)
{
    CTextView* first = field("first", "ui:virtual-keyboard");
    CTextView* second = field("second", "ui:virtual-keyboard-digital");
    ASSERT_NE(nullptr, second);

    // Blur closes the view's keyboard. The window keeps its name, which no longer resolves and
    // is skipped when the next keyboard opens.
    focus(first);
    ASSERT_NE(nullptr, keyboardOf(first));
    focus(nullptr);
    EXPECT_EQ(nullptr, keyboardOf(first));
    platform::pumpThreadMessages();
    focus(first);
    CView* firstKeyboard = keyboardOf(first);
    ASSERT_NE(nullptr, firstKeyboard);
    const CString firstName(firstKeyboard->fullName);

    // The second view's keyboard closes the first view's, even while the first keeps the focus
    // (whose blur would close it too).
    second->virtualKeyboardRequested = 1;
    ASSERT_EQ("", firstLine(second->openVirtualKeyboard()));
    ASSERT_NE(nullptr, keyboardOf(second));
    EXPECT_EQ(nullptr, keyboardOf(first));
    EXPECT_EQ(1, first->hasFocus);
    EXPECT_EQ(second->popupWindowName, renderer->getAttr("last-virtual-keyboard"));
    platform::pumpThreadMessages();
    EXPECT_EQ(nullptr, root->findObjectByPath(firstName));
}

TEST_F(VirtualKeyboardTest, NoKeyboardWithoutTheSettingOrTheWindow)
{
    CTextView* view = field("name", "ui:virtual-keyboard");
    ASSERT_NE(nullptr, view);

    // With "show-virtual-keyboard" off the view asks for nothing.
    CObject* settings = root->findObjectByPath(CString("ui.global-settings"));
    ASSERT_NE(nullptr, settings);
    ASSERT_EQ("", firstLine(settings->setAttributeText(CString("show-virtual-keyboard"), CString("false"), true)));
    focus(view);
    EXPECT_EQ(0, view->virtualKeyboardRequested);
    EXPECT_EQ(nullptr, keyboardOf(view));
    focus(nullptr);

    // A request of a view whose root names no window is dropped: there is no window to keep a
    // keyboard for.
    const CString windowPath(window->getAttr("window"));
    ASSERT_EQ("", firstLine(window->setAttributeText(CString("window"), CString(), true)));
    view->virtualKeyboardRequested = 1;
    EXPECT_EQ("", firstLine(view->openVirtualKeyboard()));
    EXPECT_EQ(0, view->virtualKeyboardRequested);
    EXPECT_TRUE(view->popupWindowName.isEmpty());
    ASSERT_EQ("", firstLine(window->setAttributeText(CString("window"), windowPath, true)));
}

uint64_t g_tickMs = 0;
uint64_t testTicks()
{
    return g_tickMs;
}

// The keyboard's window takes the system focus as it opens: the "focus-lost" that follows within
// 0.2 s of UI clock leaves the view focused, a later one blurs it. Escape ends the edit at once,
// guard or not.
TEST_F(VirtualKeyboardTest, TheWindowIgnoresLosingTheFocusJustAfterTheKeyboardOpened)
{
    g_tickMs = 1000000;
    setUiTickSource(testTicks);
    resetUiClock();
    advanceUiClock();
    g_tickMs += 5000;
    advanceUiClock();
    struct Case {
        const char* name;
        double after; // seconds of UI clock between focus and "focus-lost"
        bool escape;  // Escape pressed instead
        bool kept;
    };
    const Case cases[] = {
        {"at once", 0.0, false, true},
        {"0.1 s later", 0.1, false, true},
        {"0.3 s later", 0.3, false, false},
        {"Escape", 0.0, true, false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextView* view = field(("guarded" + std::to_string(made++)).c_str(), "ui:virtual-keyboard");
        ASSERT_NE(nullptr, view);
        focus(view);
        ASSERT_EQ(1, view->hasFocus);
        if (c.escape) {
            CAttrMap key;
            key[CString("keycode")].setInt(CTextWrapper::keyEscape);
            ASSERT_EQ("", firstLine(view->runEvent(CString("key-press"), key)));
            EXPECT_EQ(0.0, renderer->focusLostGuardTime);
            EXPECT_EQ(0, view->hasFocus);
            platform::pumpThreadMessages();
            continue;
        }
        g_tickMs += uint64_t(c.after * 1000);
        advanceUiClock();
        ASSERT_EQ("", firstLine(renderer->runEvent(CString("focus-lost"))));
        EXPECT_EQ(c.kept ? 1 : 0, view->hasFocus);
        focus(nullptr);
        platform::pumpThreadMessages();
    }
    setUiTickSource(nullptr);
    resetUiClock();
}

} // namespace
} // namespace qor::test
