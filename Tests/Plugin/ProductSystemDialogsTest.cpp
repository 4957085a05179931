// The system's own file dialogs of the preset manager and the questions and messages they open over
// themselves, when the host closes the editor that asked for them (under Windows: the stand-in of
// the POSIX build shows no dialog). The user opens bank Save or Load, types a file name and presses
// Return; the save dialog asks whether to replace the file that is there, the open dialog tells
// that the file is not there. The host then closes the editor and opens it again, or deletes the
// instance and makes a new one with a new editor. Every window of the closed editor goes at once,
// the question included: none is left for the user to answer (the host's process would otherwise
// run the answer on what the dialog's close has freed), nothing is written, and a Gain drag in the
// new editor reaches the host as it is made.
#include "MessagePump.h"
#include "ProductUndoStepsSupport.h"

#include "Core/StreamTestFolder.h"

#include "UI/Presets/CFileDialog.h"

#include "Core/CApplicationData.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace qor::test::product_system_dialogs {
namespace {

// Window messages the hand sends to a dialog as its keys and buttons do.
constexpr uint32_t kWmSetText = 0x000C;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uintptr_t kIdOk = 1;
constexpr uintptr_t kIdCancel = 2;
constexpr uintptr_t kIdYes = 6;
constexpr uintptr_t kIdNo = 7;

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

class SystemDialogsFixture : public WindowMessageFixture {
protected:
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

    // The hand's ticks started, a click on the button that opens the dialog, then the thread's
    // messages run until done holds (15 s at most); the ticks stop then.
    template <class Done>
    bool playUntil(CWindowRenderer& window, const CView& button, Done done)
    {
        uint32_t error = 0;
        EXPECT_NE(0u, platform::startWindowTimer(handWindow, kHandTimer, 20, error));
        // As the system sends the click to the window: the dialog starts from the message it posts.
        clickByMessages(window, button);
        const bool happened = pumpUntil(done, 15000);
        platform::stopWindowTimer(handWindow, kHandTimer);
        return happened;
    }

    const CString kHandClass{"qor test system dialogs hand"};
    platform::WindowHandle handWindow = nullptr;
};

class ProductSystemDialogsTest : public SystemDialogsFixture, public ::testing::WithParamInterface<DialogRow> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-system-dialogs"); }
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

    // The hand: the dialog's file name put into its box and Return pressed there, as the system
    // brings a key to the dialog's loop (the question that follows comes from the dialog's own
    // handling of that key); once the dialogs the row names stand, the host acts; then it waits for
    // them to go. A question still there after 3 s is answered with Yes, as a user who found it would.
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
                platform::injectKey(platform::kKeyReturn, true);
                platform::injectKey(platform::kKeyReturn, false);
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
    ASSERT_TRUE(playUntil(*manager, *button, [&] { return step == Step::Done && standingDialogs().empty(); }))
        << "the dialogs did not close; windows of the closed editor left: " << ::testing::PrintToString(left);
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

// Another modal window runs above the dialog of the editor that goes: the Open dialog of a second
// instance's editor (the user opened bank Load in both editors of one host, the second inside the
// first dialog's loop), or a message box of the host's own ("Save changes?") shown while the Open
// dialog is up. The closed editor's dialog is left as it stands, and not cancelled, while that
// window's loop runs above its own; it closes by itself as soon as its own loop runs again. The
// closed editor's own windows go at once, whichever dialog's loop runs. The other editor's dialog
// is not touched and still answers its Cancel; the host's box is the host's to answer.
// The host's question may also be owned by the plug-in's dialog, as a host that owns its boxes by the
// active window asks it ("Save changes?" with Yes and No, or Yes, No and Cancel), asked before the
// host closes the editor or deletes the instance, which it then does inside the box's loop, or
// asked once it has: the box is the host's all the same, stays until the hand clicks its button and
// returns that button, and only then does the closed editor's dialog go, from its own loop. The
// same over the Save dialog's own overwrite prompt (the host's box then owned by the prompt): the
// box is the host's, the prompt the dialog's, which gets its No once the box has returned.
enum class Above { SecondEditorsDialog, HostsBox, HostsQuestionOverTheDialog };
enum class Act {
    CloseFirst,  // the host closes the editor whose dialog is below
    DeleteFirst, // the host deletes that instance (its editor open)
    ReopenFirst, // the host closes that editor and opens it again
    CloseSecond, // the host closes the editor whose dialog runs above
    CloseFirstThenSecond,
    CloseSecondThenFirst,
};

using BoxButtons = testhost::HostFrame::BoxButtons;
struct AboveRow {
    const char* name;
    Above above;
    Act act;
    BoxButtons buttons = BoxButtons::OkCancel; // the host's box
    uintptr_t click = kIdOk;                   // the button of the host's box the hand clicks
    bool actsBeforeAsking = false;             // the host acts, then asks its question
    bool overPrompt = false;                   // bank Save, the name of the file there and Return first
};

const AboveRow kAboveRows[] = {
    {"FirstEditorClosed", Above::SecondEditorsDialog, Act::CloseFirst},
    {"FirstInstanceDeleted", Above::SecondEditorsDialog, Act::DeleteFirst},
    {"FirstEditorReopened", Above::SecondEditorsDialog, Act::ReopenFirst},
    {"SecondEditorClosed", Above::SecondEditorsDialog, Act::CloseSecond},
    {"FirstThenSecondClosed", Above::SecondEditorsDialog, Act::CloseFirstThenSecond},
    {"SecondThenFirstClosed", Above::SecondEditorsDialog, Act::CloseSecondThenFirst},
    {"HostsBoxEditorClosed", Above::HostsBox, Act::CloseFirst},
    {"HostsBoxEditorReopened", Above::HostsBox, Act::ReopenFirst},
    {"HostsBoxInstanceDeleted", Above::HostsBox, Act::DeleteFirst},
    {"HostsYesNoOverTheDialogEditorClosedInside", Above::HostsQuestionOverTheDialog, Act::CloseFirst, BoxButtons::YesNo,
     kIdYes},
    {"HostsYesNoOverTheDialogInstanceDeletedInside", Above::HostsQuestionOverTheDialog, Act::DeleteFirst,
     BoxButtons::YesNo, kIdYes},
    {"HostsYesNoCancelOverTheDialogEditorClosedInside", Above::HostsQuestionOverTheDialog, Act::CloseFirst,
     BoxButtons::YesNoCancel, kIdNo},
    {"HostsYesNoCancelOverTheDialogInstanceDeletedInside", Above::HostsQuestionOverTheDialog, Act::DeleteFirst,
     BoxButtons::YesNoCancel, kIdYes},
    {"HostsYesNoOverTheDialogAfterEditorClosed", Above::HostsQuestionOverTheDialog, Act::CloseFirst, BoxButtons::YesNo,
     kIdYes, true},
    {"HostsYesNoOverTheDialogAfterInstanceDeleted", Above::HostsQuestionOverTheDialog, Act::DeleteFirst,
     BoxButtons::YesNo, kIdYes, true},
    {"HostsYesNoCancelOverTheDialogAfterEditorClosed", Above::HostsQuestionOverTheDialog, Act::CloseFirst,
     BoxButtons::YesNoCancel, kIdYes, true},
    {"HostsYesNoCancelOverTheDialogAfterInstanceDeleted", Above::HostsQuestionOverTheDialog, Act::DeleteFirst,
     BoxButtons::YesNoCancel, kIdNo, true},
    {"HostsYesNoOverThePromptEditorClosedInside", Above::HostsQuestionOverTheDialog, Act::CloseFirst, BoxButtons::YesNo,
     kIdYes, false, true},
    {"HostsYesNoCancelOverThePromptInstanceDeletedInside", Above::HostsQuestionOverTheDialog, Act::DeleteFirst,
     BoxButtons::YesNoCancel, kIdNo, false, true},
    {"HostsYesNoOverThePromptAfterEditorClosed", Above::HostsQuestionOverTheDialog, Act::CloseFirst, BoxButtons::YesNo,
     kIdYes, true, true},
};

bool closesFirst(Act act)
{
    return act != Act::CloseSecond;
}
bool closesSecond(Act act)
{
    return act == Act::CloseSecond || act == Act::CloseFirstThenSecond || act == Act::CloseSecondThenFirst;
}

// The shown dialog of each registered request, by the owner window of the request, in the order
// the requests were made; the innermost dialog of each chain.
struct ShownDialog {
    platform::WindowHandle owner;
    platform::WindowHandle dialog;
};
std::vector<ShownDialog> shownDialogs()
{
    std::vector<ShownDialog> out;
    CFileDialog& dialogs = CFileDialog::processDialogs();
    for (const int32_t id : dialogs.dialogIds()) {
        const platform::WindowHandle owner = dialogs.findDialog(id).ownerWindow;
        platform::WindowHandle chain[8] = {};
        const int count = std::min(platform::listDialogsOf(owner, chain, 8), 8);
        if (count > 0)
            out.push_back({owner, chain[count - 1]});
    }
    return out;
}

class ProductDialogUnderAnotherLoopTest : public SystemDialogsFixture, public ::testing::WithParamInterface<int> {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-dialog-under-another-loop"); }
    void TearDown() override
    {
        second.close();
        SystemDialogsFixture::TearDown();
    }
    // One wheel notch up on Gain through the main window of that host's editor, as the system sends
    // it; true when the host heard Gain's value.
    bool notchOnGainHeard(testhost::TestHost& of)
    {
        const platform::WindowHandle window = mainHandleOf(of);
        if (window == nullptr)
            return false;
        auto* open = dynamic_cast<CAudioWrapperVSTEditor*>(instance(of).getEditor());
        auto* knob = find<CKnob>(open->renderer()->rootView, std::string(".") + kGainKnob);
        if (knob == nullptr)
            return false;
        const double x = knob->totalRect.x + knob->centerPxX;
        const double y = knob->totalRect.y + knob->centerPxY;
        platform::PixelRect rect{};
        platform::getWindowRect(window, rect);
        of.clearCalls();
        platform::sendWindowMessage(window, kMove, 0, intptr_t(std::lround(y)) << 16 | intptr_t(std::lround(x)));
        const intptr_t at = intptr_t(rect.top + std::lround(y)) << 16 | intptr_t(rect.left + std::lround(x));
        platform::sendWindowMessage(window, kWheel, uintptr_t(120) << 16, at);
        settle();
        second.idleEditor();
        return editCalls(of, of.findParameter("OGain")).find('A') != std::string::npos;
    }

    testhost::TestHost second;
};

TEST_P(ProductDialogUnderAnotherLoopTest, TheClosedEditorsDialogWaitsForItsOwnLoopAndNothingElseIsTouched)
{
    const AboveRow row = kAboveRows[GetParam()];
    streamtest::TestFolder folder("dialog-under-another-loop");
    folder.put("session.cbf", kExistingContent);
    const CurrentFolderBack currentFolderBack;
    rememberBankFolder(folder.folder());
    std::string folderName = folder.folder();
    std::replace(folderName.begin(), folderName.end(), '/', '\\');
    const bool twoInstances = row.above == Above::SecondEditorsDialog;

    ASSERT_TRUE(host.openEditor()) << host.error();
    if (host.editorFrame().handle() == nullptr)
        GTEST_SKIP() << "the system's dialogs show only under Windows";
    settle();
    CWindowRenderer* firstManager = openPresetManagerBesideTheEditor();
    ASSERT_NE(nullptr, firstManager);
    auto* firstLoad =
        find<CView>(firstManager->rootView, row.overPrompt ? ".c.banks.buttons.save" : ".c.banks.buttons.load");
    ASSERT_NE(nullptr, firstLoad);
    CWindowRenderer* secondManager = nullptr;
    CView* secondLoad = nullptr;
    if (twoInstances) {
        ASSERT_TRUE(second.open(&createVstEffect)) << second.error();
        second.resume();
        ASSERT_TRUE(second.openEditor()) << second.error();
        settle();
        second.idleEditor();
        secondManager = openPresetManagerBesideTheEditorOf(second);
        ASSERT_NE(nullptr, secondManager);
        secondLoad = find<CView>(secondManager->rootView, ".c.banks.buttons.load");
        ASSERT_NE(nullptr, secondLoad);
    }
    // The windows of each editor, to tell which stay on screen.
    const std::vector<platform::WindowHandle> firstWindows{mainHandle(), firstManager->windowHandle};
    const std::vector<platform::WindowHandle> secondWindows =
        twoInstances ? std::vector<platform::WindowHandle>{mainHandleOf(second), secondManager->windowHandle}
                     : std::vector<platform::WindowHandle>{};

    // The hand and the host, on a timer of the test's own window, which whatever loop is on top
    // runs. Once the first Open dialog stands, the second window is opened above it: the second
    // editor's bank Load (its dialog's loop then runs inside the first one's), or the host's box.
    // Once that stands the host acts; for a while every tick checks what stands; then the hand
    // cancels the second editor's dialog or answers the host's box, and what the row leaves open
    // is cancelled by the hand at the end.
    enum class Step { FirstDialog, Prompt, AboveOpening, Acting, Watching, Answered, Done };
    Step step = Step::FirstDialog;
    ShownDialog first{};
    ShownDialog above{};
    bool reopened = true;
    std::vector<std::string> faults;
    auto fault = [&](const std::string& text) {
        if (std::find(faults.begin(), faults.end(), text) == faults.end())
            faults.push_back(text);
    };
    auto acted = std::chrono::steady_clock::time_point::max();
    auto answered = std::chrono::steady_clock::time_point::max();
    auto shownAbove = [&]() -> platform::WindowHandle {
        platform::WindowHandle boxes[4] = {};
        if (row.above == Above::HostsQuestionOverTheDialog) {
            const int over = row.overPrompt ? 2 : 1;
            return platform::listDialogsOf(first.owner, boxes, 4) > over ? boxes[over] : nullptr;
        }
        if (!twoInstances)
            return platform::listDialogsOf(handWindow, boxes, 4) > 0 ? boxes[0] : nullptr;
        const std::vector<ShownDialog> dialogs = shownDialogs();
        for (const ShownDialog& each : dialogs) {
            if (each.owner != first.owner)
                return each.dialog;
        }
        return nullptr;
    };
    // The host closes an editor and keeps its window (as hosts that show the next editor there do):
    // what the editor leaves on screen stays visible until the editor takes it away.
    auto act = [&] {
        switch (row.act) {
        case Act::CloseFirst:
            host.closeEditorInFrame();
            break;
        case Act::DeleteFirst:
            host.close();
            ASSERT_TRUE(host.open(&createVstEffect)) << host.error();
            host.resume();
            reopened = host.openEditor();
            break;
        case Act::ReopenFirst:
            host.closeEditorInFrame();
            reopened = host.openEditorInFrame();
            break;
        case Act::CloseSecond:
            second.closeEditorInFrame();
            break;
        case Act::CloseFirstThenSecond:
            host.closeEditorInFrame();
            second.closeEditorInFrame();
            break;
        case Act::CloseSecondThenFirst:
            second.closeEditorInFrame();
            host.closeEditorInFrame();
            break;
        }
    };
    auto anyShown = [](const std::vector<platform::WindowHandle>& windows) {
        return std::any_of(windows.begin(), windows.end(), [](platform::WindowHandle each) { return isShown(each); });
    };
    g_tick = [&] {
        const auto now = std::chrono::steady_clock::now();
        switch (step) {
        case Step::FirstDialog: {
            const std::vector<ShownDialog> dialogs = shownDialogs();
            if (dialogs.empty() || !isShown(dialogs.front().dialog))
                return;
            first = dialogs.front();
            if (row.overPrompt) {
                // The name of the file there, and Return, as the system brings the key.
                const std::string name = folderName + "session.cbf";
                platform::sendWindowMessage(platform::focusedWindow(), kWmSetText, 0,
                                            reinterpret_cast<intptr_t>(name.c_str()));
                platform::injectKey(platform::kKeyReturn, true);
                platform::injectKey(platform::kKeyReturn, false);
                step = Step::Prompt;
                return;
            }
            step = Step::AboveOpening;
            if (twoInstances) {
                clickByMessages(*secondManager, *secondLoad);
                return;
            }
            [[fallthrough]];
        }
        case Step::Prompt: {
            // The innermost of the dialog's own windows: the dialog, or its prompt.
            platform::WindowHandle chain[4] = {};
            const int count = platform::listDialogsOf(first.owner, chain, 4);
            if (step == Step::Prompt && (count < 2 || !isShown(chain[1])))
                return;
            const platform::WindowHandle asked = chain[std::min(count, 4) - 1];
            step = Step::AboveOpening;
            // The host's box runs its own loop inside this tick; the ticks go on inside it.
            platform::WindowHandle owner = handWindow;
            if (row.above == Above::HostsQuestionOverTheDialog) {
                if (row.actsBeforeAsking) {
                    act();
                    if (!isShown(asked))
                        fault("the dialog was gone before the host asked");
                }
                owner = testhost::HostFrame::activeWindow();
                if (owner != asked)
                    fault("the active window the host's question is owned by is not the plug-in's dialog");
            }
            const int answer = testhost::HostFrame::showMessageBox(owner, "Save changes?", row.buttons);
            if (answer != int(row.click))
                fault("the host's box returned " + std::to_string(answer) + ", not the button clicked (" +
                      std::to_string(row.click) + ")");
            return;
        }
        case Step::AboveOpening: {
            const platform::WindowHandle window = shownAbove();
            if (window == nullptr || !isShown(window))
                return;
            above = {nullptr, window};
            // The host's calls run the thread's messages, these ticks among them.
            step = Step::Acting;
            if (!row.actsBeforeAsking)
                act();
            acted = std::chrono::steady_clock::now();
            step = Step::Watching;
            return;
        }
        case Step::Acting:
            return;
        case Step::Watching: {
            // The window above runs its loop: the dialog below is not touched, whoever closed.
            if (isShown(above.dialog) && !isShown(first.dialog))
                fault("the first dialog ended while a loop ran above its own");
            if (closesFirst(row.act) && anyShown(firstWindows))
                fault("a window of the closed first editor stayed while the window above stood");
            if (closesSecond(row.act) && anyShown(secondWindows))
                fault("a window of the closed second editor stayed while the first dialog stood");
            const bool aboveGoesByItself = twoInstances && closesSecond(row.act);
            if (!aboveGoesByItself && !isShown(above.dialog))
                fault("the window above was closed or answered by the module");
            if (now - acted < std::chrono::milliseconds(400))
                return;
            if (aboveGoesByItself && isShown(above.dialog))
                fault("the closed second editor's dialog did not close from its own loop");
            // The user answers the window above: the second dialog's Cancel, the box's button.
            step = Step::Answered;
            answered = now;
            if (isShown(above.dialog))
                platform::postWindowMessage(above.dialog, kWmCommand, twoInstances ? kIdCancel : row.click, 0);
            return;
        }
        case Step::Answered: {
            if (isShown(above.dialog))
                return;
            if (closesFirst(row.act)) {
                // Its own loop runs again: it closes by itself.
                if (!isShown(first.dialog)) {
                    step = Step::Done;
                    return;
                }
                if (now - answered > std::chrono::seconds(3)) {
                    fault("the closed editor's dialog stayed once its own loop ran again");
                    platform::postWindowMessage(first.dialog, kWmCommand, kIdCancel, 0);
                    step = Step::Done;
                }
                return;
            }
            // The editor whose dialog it is stays: its dialog still works, and the user cancels it.
            if (now - answered < std::chrono::milliseconds(200))
                return;
            if (!isShown(first.dialog))
                fault("the open editor's dialog was closed by the module");
            platform::postWindowMessage(first.dialog, kWmCommand, kIdCancel, 0);
            step = Step::Done;
            return;
        }
        case Step::Done:
            return;
        }
    };
    ASSERT_TRUE(playUntil(*firstManager, *firstLoad,
                          [&] { return step == Step::Done && CFileDialog::processDialogs().dialogCount() == 0; }))
        << "the dialogs did not close; faults: " << ::testing::PrintToString(faults);
    EXPECT_EQ(std::vector<std::string>{}, faults);
    EXPECT_FALSE(isShown(first.dialog));
    EXPECT_FALSE(anyShown(closesFirst(row.act) ? firstWindows : std::vector<platform::WindowHandle>{}));
    EXPECT_FALSE(anyShown(closesSecond(row.act) ? secondWindows : std::vector<platform::WindowHandle>{}));
    EXPECT_TRUE(pumpUntil([] { return platform::pumpThreadMessages() == 0; }, 2000)) << "the thread's queue empties";
    EXPECT_EQ(kExistingContent, folder.get("session.cbf"));
    ASSERT_TRUE(reopened) << host.error();

    // Each editor that is open is heard, and the host closes it.
    for (testhost::TestHost* each : {&host, &second}) {
        if (!each->isEditorOpen())
            continue;
        settle();
        EXPECT_TRUE(notchOnGainHeard(*each)) << (each == &host ? "the first editor" : "the second editor");
        each->closeEditor();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, ProductDialogUnderAnotherLoopTest, ::testing::Range(0, int(std::size(kAboveRows))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kAboveRows[info.param].name);
                         });

} // namespace
} // namespace qor::test::product_system_dialogs
