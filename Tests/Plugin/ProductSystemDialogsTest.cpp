// The system's own file dialogs of the preset manager and the questions and messages they open over
// themselves, when the host closes the editor that asked for them (under Windows: the stand-in of
// the POSIX build shows no dialog). The user opens bank Save or Load, types a file name and presses
// Return; the save dialog asks whether to replace the file that is there, the open dialog tells
// that the file is not there. The host then closes the editor and opens it again, or deletes the
// instance and makes a new one with a new editor. Every window of the closed editor goes at once,
// the question included: none is left for the user to answer (the host's process would otherwise
// run the answer on what the dialog's close has freed), nothing is written, and a Gain drag in the
// new editor reaches the host as it is made.
#include "ProductUndoStepsSupport.h"

#include "Core/StreamTestFolder.h"
#include "MessagePump.h"

#include "UI/Presets/CFileDialog.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qor::test::product_system_dialogs {
namespace {

// Window messages the hand sends to a dialog as its keys and buttons do.
constexpr uint32_t kWmSetText = 0x000C;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uintptr_t kIdOk = 1;
constexpr uintptr_t kIdYes = 6;

// What the host does while the dialogs stand.
enum class HostAct { ReopenEditor, DeleteInstance };

struct DialogRow {
    const char* name;
    const char* button; // the preset manager's button that opens the dialog
    const char* typed;  // the file name the user types before Return; null: nothing typed
    int dialogsUp;      // the dialogs standing when the host acts: the file dialog and what it opened
    HostAct act;
};

const DialogRow kRows[] = {
    {"SaveOverwritePromptEditorReopened", "c.banks.buttons.save", "session.cbf", 2, HostAct::ReopenEditor},
    {"SaveOverwritePromptInstanceDeleted", "c.banks.buttons.save", "session.cbf", 2, HostAct::DeleteInstance},
    {"OpenDialogEditorReopened", "c.banks.buttons.load", nullptr, 1, HostAct::ReopenEditor},
    {"OpenDialogInstanceDeleted", "c.banks.buttons.load", nullptr, 1, HostAct::DeleteInstance},
    {"OpenDialogFileNotFoundEditorReopened", "c.banks.buttons.load", "missing.cbf", 2, HostAct::ReopenEditor},
};

// The content of the file that is there; the save dialog asks before replacing it.
constexpr char kExistingContent[] = "the user's own file";

// The hand's steps run on a timer of a window of the test's own, so that they come while the
// system's dialogs run their loops.
std::function<void()> g_tick;
constexpr uintptr_t kHandTimer = 1;

intptr_t handWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    if (message == platform::kMessageTimer && first == kHandTimer) {
        if (g_tick)
            g_tick();
        return 0;
    }
    return platform::defaultWindowProc(window, message, first, second);
}

// The dialogs standing over the owner window of the newest file dialog, outermost first.
std::vector<platform::WindowHandle> standingDialogs()
{
    CFileDialog& dialogs = CFileDialog::processDialogs();
    const std::vector<int32_t> ids = dialogs.dialogIds();
    if (ids.empty())
        return {};
    const platform::WindowHandle owner = dialogs.findDialog(ids.back()).ownerWindow;
    platform::WindowHandle chain[8] = {};
    const int count = std::min(platform::listDialogsOf(owner, chain, 8), 8);
    return std::vector<platform::WindowHandle>(chain, chain + count);
}

// Puts the process's current folder back as it was.
struct CurrentFolderBack {
    ~CurrentFolderBack()
    {
        std::error_code ignored;
        std::filesystem::current_path(was, ignored);
    }
    std::filesystem::path was = std::filesystem::current_path();
};

bool isShown(platform::WindowHandle window)
{
    platform::WindowDescription described;
    return platform::describeWindow(window, described) && described.visible;
}

class ProductSystemDialogsTest : public WindowMessageFixture, public ::testing::WithParamInterface<DialogRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-system-dialogs"); }
    void SetUp() override
    {
        WindowMessageFixture::SetUp();
        platform::registerWindowClass(kHandClass, 0, true, handWindowProc);
        uint32_t error = 0;
        handWindow = platform::createWindow(kHandClass, 0, platform::kStylePopup, 0, 0, 1, 1, nullptr, error);
        ASSERT_NE(nullptr, handWindow);
    }
    void TearDown() override
    {
        g_tick = nullptr;
        platform::destroyWindow(handWindow);
        platform::unregisterWindowClass(kHandClass);
        WindowMessageFixture::TearDown();
    }

    // The bank dialogs start in folder, as after a bank file chosen there.
    static void rememberBankFolder(const std::string& folder)
    {
        CMemoryWriteBuffer out;
        ASSERT_EQ(nullptr, out.writeString(CString(folder.c_str())));
        CByteBuffer bytes;
        out.takeBytes(bytes, true);
        CLocalData.writeValue(CString("defpath-bank"), bytes, nullptr, makeStreamTag('a', 'd', 'a', 't'));
    }

    const CString kHandClass{"qor test system dialogs hand"};
    platform::WindowHandle handWindow = nullptr;
};

TEST_P(ProductSystemDialogsTest, TheDialogsCloseWithTheirEditorAndTheNextEditorIsHeard)
{
    const DialogRow& row = GetParam();
    streamtest::TestFolder folder("system-dialogs");
    folder.put("session.cbf", kExistingContent);
    // The system's dialogs make the folder of the file chosen the process's current folder.
    const CurrentFolderBack currentFolderBack;
    rememberBankFolder(folder.folder());
    // The name typed with its folder, as the system writes it.
    std::string folderName = folder.folder();
    std::replace(folderName.begin(), folderName.end(), '/', '\\');

    ASSERT_TRUE(host.openEditor()) << host.error();
    if (host.editorFrame().handle() == nullptr)
        GTEST_SKIP() << "the system's dialogs show only under Windows";
    settle();
    CWindowRenderer* manager = openPresetManagerBesideTheEditor();
    ASSERT_NE(nullptr, manager);
    auto* button = find<CView>(manager->rootView, std::string(".") + row.button);
    ASSERT_NE(nullptr, button);
    const platform::WindowHandle managerHandle = manager->windowHandle;

    // The hand: the dialog's file name typed and Return (its default button); once the dialogs the row names stand, the
    // host acts; then it waits for them to go. A question still there after 3 s is answered with
    // Yes, as a user who found it would.
    enum class Step { Typing, Waiting, HostActed, Done };
    Step step = Step::Typing;
    std::vector<platform::WindowHandle> closedWindows;
    std::vector<platform::WindowHandle> standing;
    std::vector<std::string> left;
    bool reopened = false;
    auto acted = std::chrono::steady_clock::time_point::max();
    g_tick = [&] {
        const std::vector<platform::WindowHandle> dialogs = standingDialogs();
        switch (step) {
        case Step::Typing:
            if (dialogs.empty())
                return;
            if (row.typed != nullptr) {
                const platform::WindowHandle box = platform::focusedWindow();
                // The window procedure is reached as an 8-bit window's (SendMessageA): the text goes as such.
                const std::string name = folderName + row.typed;
                platform::sendWindowMessage(box, kWmSetText, 0, reinterpret_cast<intptr_t>(name.c_str()));
                platform::postWindowMessage(dialogs.front(), kWmCommand, kIdOk, 0);
            }
            step = Step::Waiting;
            return;
        case Step::Waiting:
            if (int(dialogs.size()) < row.dialogsUp)
                return;
            // The host's calls run messages of the thread, this timer's among them.
            step = Step::HostActed;
            standing = dialogs;
            closedWindows = dialogs;
            closedWindows.push_back(mainHandle());
            closedWindows.push_back(managerHandle);
            if (row.act == HostAct::ReopenEditor) {
                host.closeEditor();
            } else {
                host.close();
                ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
                host.resume();
            }
            reopened = host.openEditor();
            acted = std::chrono::steady_clock::now();
            return;
        case Step::HostActed: {
            bool anyShown = false;
            for (const platform::WindowHandle window : closedWindows)
                anyShown = anyShown || isShown(window);
            if (!anyShown && dialogs.empty()) {
                step = Step::Done;
                return;
            }
            if (acted == std::chrono::steady_clock::time_point::max() ||
                std::chrono::steady_clock::now() - acted < std::chrono::seconds(3))
                return;
            for (size_t i = 0; i < closedWindows.size(); ++i) {
                if (isShown(closedWindows[i]))
                    left.push_back(i < standing.size() ? "dialog " + std::to_string(i + 1) : "editor window");
            }
            if (!dialogs.empty())
                platform::postWindowMessage(dialogs.back(), kWmCommand, kIdYes, 0);
            step = Step::Done;
            return;
        }
        case Step::Done:
            return;
        }
    };
    uint32_t error = 0;
    ASSERT_NE(0u, platform::startWindowTimer(handWindow, kHandTimer, 20, error));
    click(*manager, *button);
    ASSERT_TRUE(pumpUntil([&] { return step == Step::Done && standingDialogs().empty(); }, 15000))
        << "the dialogs did not close; windows of the closed editor left: " << ::testing::PrintToString(left);
    platform::stopWindowTimer(handWindow, kHandTimer);
    EXPECT_EQ(std::vector<std::string>{}, left) << "windows of the closed editor that stayed on screen";
    EXPECT_EQ(row.dialogsUp, int(standing.size())) << "the dialogs that stood when the host acted";
    ASSERT_TRUE(reopened) << host.error();
    settle();
    EXPECT_EQ(0, CFileDialog::processDialogs().dialogCount());
    EXPECT_EQ(kExistingContent, folder.get("session.cbf")) << "the file that was there";

    host.clearCalls();
    pressKnob(kGainKnob, 'L');
    moveBy('L', -4.0);
    const std::string heardAtOnce = calls("OGain");
    moveBy('L', -4.0);
    release('L');
    EXPECT_EQ("BA", heardAtOnce) << "the drag in the new editor reaches the host as it is made";
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ProductSystemDialogsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DialogRow>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qor::test::product_system_dialogs
