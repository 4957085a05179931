// The preset manager's bank Save and Load as the system shows them under Windows: its own Save and
// Open dialogs and the windows they open over themselves (the Save dialog's overwrite prompt, the
// Open dialog's message for a file that does not exist). The user's hand at those dialogs is a
// timer of the thread, which their own loops run: it types a name and presses the dialog's button,
// and once the prompt is up the host closes the editor and opens it again, or deletes the instance,
// from inside that loop. Everything of the closed editor then goes as at its Cancel: the prompt,
// the dialog, the closed editor's windows; nothing is written, and the new editor's drag
// reaches the host as it is made. A prompt or dialog the closed editor left up is answered a while
// later as a user would: the prompt with Yes (or its OK), the dialog with Cancel.
#ifdef _WIN32

#include "ProductUndoStepsSupport.h"

#include "UI/Presets/CFileDialog.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Window/CFileDialogClass.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <windows.h>

namespace qor::test::product_system_file_dialog {
namespace {

// What the host does while the dialog's prompt (or the dialog, where none comes) is up: closes the
// editor and opens it again, closes it and deletes the instance, or deletes the instance with its
// editor open.
enum class HostAct { Reopen, Delete, DeleteOpen };

struct SystemDialogRow {
    const char* name;
    const char* button; // below the preset manager's root view
    const char* typed;  // a file of the test's folder typed into the name box; null: nothing typed
    bool prompts;       // the dialog opens a window over itself at its button
    HostAct act;
};

const SystemDialogRow kSystemDialogRows[] = {
    {"Save, the overwrite prompt up, the editor closed and opened", "c.banks.buttons.save", "session.cbf", true,
     HostAct::Reopen},
    {"Save, the overwrite prompt up, the instance deleted", "c.banks.buttons.save", "session.cbf", true,
     HostAct::Delete},
    {"Save, the overwrite prompt up, the instance deleted with its editor open", "c.banks.buttons.save", "session.cbf",
     true, HostAct::DeleteOpen},
    {"Open, the message of a missing file up, the editor closed and opened", "c.banks.buttons.load", "missing.cbf",
     true, HostAct::Reopen},
    {"Open, the editor closed and opened", "c.banks.buttons.load", nullptr, false, HostAct::Reopen},
    {"Open, the instance deleted", "c.banks.buttons.load", nullptr, false, HostAct::Delete},
};

void PrintTo(const SystemDialogRow& row, std::ostream* out)
{
    *out << row.name;
}

// What a file holds before the dialog: a save would write a bank over it.
constexpr char kExistingBytes[] = "a bank saved before, kept as it is";

// The thread timer's tick, run inside whatever loop the thread runs.
std::function<void()> g_tick;

void CALLBACK tickHand(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_tick)
        g_tick();
}

std::wstring className(HWND window)
{
    wchar_t name[128] = {};
    const int length = GetClassNameW(window, name, 128);
    return std::wstring(name, length > 0 ? size_t(length) : 0);
}

// The visible top-level windows of the system's dialog class on this thread, each with its owner.
std::vector<std::pair<HWND, HWND>> shownDialogs()
{
    std::vector<std::pair<HWND, HWND>> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM list) -> BOOL {
            if (IsWindowVisible(window) && className(window) == L"#32770")
                reinterpret_cast<std::vector<std::pair<HWND, HWND>>*>(list)->emplace_back(window,
                                                                                          GetWindow(window, GW_OWNER));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A click on a button of a dialog as the button reports it to the dialog.
void clickDialogButton(HWND dialog, int id)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class ProductSystemFileDialogTest : public WindowMessageFixture, public ::testing::WithParamInterface<SystemDialogRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-system-file-dialog"); }
    void TearDown() override
    {
        if (timer != 0)
            KillTimer(nullptr, timer);
        g_tick = nullptr;
        WindowMessageFixture::TearDown();
        platform::setCursorPos(1 << 20, 1 << 20);
        platform::pumpThreadMessages();
    }

    // The preset manager, opened by its button in the main window's row, beside the main window.
    CPresetManager* openPresetManager()
    {
        managerWindow = openPresetManagerBesideTheEditor();
        return managerWindow != nullptr ? dynamic_cast<CPresetManager*>(managerWindow->rootView) : nullptr;
    }

    // The system's dialog of the file dialogs' hidden owner, and the window it opened over itself.
    static HWND fileDialog()
    {
        const CString& name = CFileDialogClass::processClass().name();
        std::wstring ownerClass;
        for (int i = 0; i < name.length(); ++i)
            ownerClass.push_back(wchar_t(name.charAt(i)));
        for (const auto& [window, owner] : shownDialogs()) {
            if (owner != nullptr && className(owner) == ownerClass)
                return window;
        }
        return nullptr;
    }
    static HWND windowOver(HWND dialog)
    {
        for (const auto& [window, owner] : shownDialogs()) {
            if (owner == dialog && dialog != nullptr)
                return window;
        }
        return nullptr;
    }

    CWindowRenderer* managerWindow = nullptr;
    UINT_PTR timer = 0;
};

TEST_P(ProductSystemFileDialogTest, TheDialogAndItsPromptCloseWithTheEditor)
{
    const SystemDialogRow& row = GetParam();
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    const auto [bx, by] = itemPoint(*manager->bankList, 0);
    clickByMessages(*managerWindow, bx, by);
    settle();
    ASSERT_EQ(0, manager->selectedBank()) << "the Session Bank";
    settings->folder.put("session.cbf", kExistingBytes);

    // The hand at the dialog, tick by tick.
    enum class Stage { Dialog, Prompt, Answer };
    Stage stage = Stage::Dialog;
    int ticks = 0;
    HWND dialog = nullptr;
    HWND prompt = nullptr;
    std::vector<std::pair<const char*, platform::WindowHandle>> closedWindows;
    bool promptStayed = false;
    bool dialogStayed = false;
    std::string heardAtOnce = "?";
    std::string gesture = "?";
    g_tick = [&] {
        ++ticks;
        if (stage == Stage::Dialog) {
            dialog = fileDialog();
            if (dialog == nullptr)
                return;
            ticks = 0;
            stage = Stage::Prompt;
            if (row.typed != nullptr) {
                std::string path = settings->folder.file(row.typed);
                std::replace(path.begin(), path.end(), '/', '\\');
                const std::wstring wide(path.begin(), path.end());
                // The name box: the explorer-style dialog's file name combo box, else its edit box.
                HWND box = GetDlgItem(dialog, 0x47c);
                if (box == nullptr)
                    box = GetDlgItem(dialog, 0x480);
                if (box == nullptr) {
                    ADD_FAILURE() << "the dialog has no file name box";
                    stage = Stage::Answer;
                    clickDialogButton(dialog, IDCANCEL);
                    return;
                }
                SetWindowTextW(box, wide.c_str());
                clickDialogButton(dialog, IDOK);
            }
            if (row.prompts)
                return;
        }
        if (stage == Stage::Prompt) {
            if (row.prompts) {
                prompt = windowOver(dialog);
                if (prompt == nullptr && ticks < 100)
                    return;
                if (prompt == nullptr) {
                    ADD_FAILURE() << "the dialog's prompt did not come up";
                    stage = Stage::Answer;
                    clickDialogButton(dialog, IDCANCEL);
                    return;
                }
            }
            ticks = 0;
            stage = Stage::Answer;
            closedWindows = {{"the dialog", dialog},
                             {"the prompt", prompt},
                             {"the closed editor's main window", mainHandle()},
                             {"the closed editor's preset manager", managerWindow->windowHandle}};
            managerWindow = nullptr;
            if (row.act != HostAct::Reopen) {
                host.close(row.act == HostAct::Delete);
                return;
            }
            host.closeEditor();
            ASSERT_TRUE(host.openEditor()) << host.error();
            host.clearCalls();
            pressKnob(kGainKnob, 'L');
            moveBy('L', -4.0);
            heardAtOnce = calls("OGain");
            moveBy('L', -4.0);
            release('L');
            gesture = calls("OGain");
            return;
        }
        // What the closed editor left up a while later is answered as the user would: the prompt
        // with Yes (or OK), the dialog with Cancel.
        if (ticks == 10 && prompt != nullptr && IsWindow(prompt) && IsWindowVisible(prompt)) {
            promptStayed = true;
            clickDialogButton(prompt, GetDlgItem(prompt, IDYES) != nullptr ? IDYES : IDOK);
        }
        if (ticks == 30 && IsWindow(dialog) && IsWindowVisible(dialog)) {
            dialogStayed = true;
            clickDialogButton(dialog, IDCANCEL);
        }
    };
    timer = SetTimer(nullptr, 0, 30, tickHand);
    ASSERT_NE(0u, timer);
    auto* button = find<CView>(manager, std::string(".") + row.button);
    ASSERT_NE(nullptr, button);
    clickByMessages(*managerWindow, *button);
    settle();
    KillTimer(nullptr, timer);
    timer = 0;
    g_tick = nullptr;

    ASSERT_NE(Stage::Dialog, stage) << "the system's dialog opened";
    EXPECT_FALSE(promptStayed) << "the prompt stayed over the closed editor";
    EXPECT_FALSE(dialogStayed) << "the dialog stayed over the closed editor";
    for (const auto& [name, window] : closedWindows) {
        EXPECT_FALSE(window != nullptr && IsWindow(static_cast<HWND>(window))) << name << " stays";
    }
    EXPECT_EQ(kExistingBytes, settings->folder.get("session.cbf")) << "nothing was written";
    EXPECT_EQ(0, CFileDialog::processDialogs().dialogCount());
    if (row.act == HostAct::Reopen) {
        EXPECT_EQ("BA", heardAtOnce) << "the drag in the new editor reaches the host as it is made";
        EXPECT_TRUE(isOneGesture(gesture)) << gesture;
        // The new editor is the only one, and a drag in it is heard once everything else has gone.
        host.clearCalls();
        dragByMessages(kGainKnob, 'L', 2, -4.0, [](int) { return false; });
        EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
        EXPECT_TRUE(fatalWindows().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProductSystemFileDialogTest, ::testing::ValuesIn(kSystemDialogRows),
                         [](const ::testing::TestParamInfo<SystemDialogRow>& info) {
                             return testName(info.param.name);
                         });

} // namespace
} // namespace qor::test::product_system_file_dialog

#endif
