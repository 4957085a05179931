// The editor's edits while a system file dialog is open and while a host runs the editor inside its
// edit calls. The dialog (the preset manager's bank Load) runs its own message loop: the main
// window's input that it dispatches is handled as input outside every call, so each gesture reaches
// the host and the audio side as it is made, the host's own value shows on the knob, and the host's
// state read or set while the dialog is open holds every edit made before. Whatever reads the state
// the edits change behind edits that still wait (a preset added, Undo and Redo and whether they are
// enabled) sees every edit made before it, as the same hand sees it with a host that pumps nothing.
#include "ProductUndoStepsSupport.h"

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "UI/Presets/CFileDialog.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CTextParagraph.h"
#include "UI/Window/CKeyboardHook.h"
#include "UI/Window/CWindowSharedData.h"

#include "Core/CMemoryWriteBuffer.h"
#include "Core/Platform/PlatformDialogs.h"
#include "Core/Platform/PlatformSystem.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qor::test::product_host_file_dialog {
namespace {

// Knobs of the main window (the unity build keeps the support header's names for the first source
// that uses them).
constexpr char kPanKnob[] = "c.mix.pan.knob.knob-base";
constexpr char kSideKnob[] = "c.mix.side-mix.knob.knob-base";
constexpr char kDelayRightKnob[] = "c.delay.delay-r.knob.knob-base";

// What the hand does while the system's dialog is open, then next unless the product asked the
// dialog to close meanwhile (it then closed, as at its Cancel); then the dialog is cancelled, or
// confirmed with the chosen file.
std::function<void()> g_whileOpen;
std::function<void()> g_whileStillOpen;
int g_dialogs = 0;
// The file the user chooses in the dialog (its full path); empty: the user cancels.
std::u16string g_chosen;
// The owners of the dialogs the product asked to close.
std::vector<platform::WindowHandle> g_closeAsked;
// The owner of the dialog that is open.
platform::WindowHandle g_dialogOwner = nullptr;

void recordCloseAsked(platform::WindowHandle owner)
{
    g_closeAsked.push_back(owner);
}

bool runHandThenCancel(platform::FileDialogParams& params)
{
    ++g_dialogs;
    g_dialogOwner = params.owner;
    if (g_whileOpen)
        g_whileOpen();
    const bool closed = std::find(g_closeAsked.begin(), g_closeAsked.end(), params.owner) != g_closeAsked.end();
    if (!closed && g_whileStillOpen)
        g_whileStillOpen();
    if (closed || g_chosen.empty() || g_chosen.size() >= size_t(platform::kFileDialogNameUnits))
        return false;
    std::copy(g_chosen.begin(), g_chosen.end(), params.fileBuffer);
    params.fileBuffer[g_chosen.size()] = 0;
    return true;
}

class ProductHostFileDialogTest : public WindowMessageFixture {
protected:
    static void SetUpTestSuite() { startModule(nullptr, "vst-product-host-file-dialog"); }
    void SetUp() override
    {
        WindowMessageFixture::SetUp();
        g_dialogs = 0;
        g_closeAsked.clear();
        platform::setFileDialogRunner(runHandThenCancel);
        platform::setDialogCancelRunner(recordCloseAsked);
    }
    void TearDown() override
    {
        g_whileOpen = nullptr;
        g_whileStillOpen = nullptr;
        g_chosen.clear();
        platform::setDialogCancelRunner(nullptr);
        host.options().onCall = nullptr;
        platform::setFileDialogRunner(nullptr);
        platform::releasePointerConfinement();
        WindowMessageFixture::TearDown();
        // The system's pointer away from where the next test's windows open.
        platform::setCursorPos(1 << 20, 1 << 20);
        platform::pumpThreadMessages();
    }

    // The preset manager, opened by its button in the main window's row, beside the main window.
    CPresetManager* openPresetManager()
    {
        managerWindow = openPresetManagerBesideTheEditor();
        return managerWindow != nullptr ? dynamic_cast<CPresetManager*>(managerWindow->rootView) : nullptr;
    }
    // A click on a view of the preset manager's window.
    void clickInManager(const char* path)
    {
        auto* view = find<CView>(managerWindow->rootView, std::string(".") + path);
        ASSERT_NE(nullptr, view) << path;
        click(*managerWindow, *view);
    }
    std::string shown(const char* knob)
    {
        auto* readOut = find<CReadOut>(mainView(knob), ".readout");
        return readOut != nullptr ? text8(readOut->getAttr(CString("title"))) : std::string("(no read-out)");
    }
    float value(const char* name) { return host.effect()->getParameter(host.effect(), host.findParameter(name)); }
    int32_t program() { return int32_t(host.dispatch(vst::effGetProgram)); }
    void setValue(const char* name, float x)
    {
        host.effect()->setParameter(host.effect(), host.findParameter(name), x);
    }

    CWindowRenderer* managerWindow = nullptr;
};

// Gain dragged and Pan turned while the bank Load dialog is open: each reaches the host as it is
// made (begin, values, end; the audio side's value too), the host's own value shows on the knob
// and the next notch goes on from it, and the chunk the host saves meanwhile holds the edits.
TEST_F(ProductHostFileDialogTest, EditsReachTheHostWhileTheDialogIsOpen)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NE(nullptr, openPresetManager());
    const float gainBefore = value("OGain");
    const float panBefore = value("Pan");
    bool ranInside = false;
    g_whileOpen = [&] {
        ranInside = true;
        host.clearCalls();
        pressKnob(kGainKnob, 'L');
        moveBy('L', -4.0);
        EXPECT_EQ("BA", calls("OGain")) << "the host hears the begin and the first value at once";
        EXPECT_GT(value("OGain"), gainBefore) << "the audio side has the value";
        moveBy('L', -4.0);
        moveBy('L', -4.0);
        release('L');
        EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
        const float dragged = value("OGain");
        EXPECT_EQ(display("OGain"), shown(kGainKnob));
        const std::map<std::string, std::vector<uint8_t>> saved = storedState();
        EXPECT_EQ(1u, saved.count("audio.modMain.modLYR305.modOutGain.gain"));

        wheelByMessage(kPanKnob);
        EXPECT_TRUE(isOneGesture(calls("Pan"))) << calls("Pan");
        EXPECT_NE(panBefore, value("Pan"));

        // The host writes its own value: the knob shows it and a notch goes on from there.
        setValue("OGain", 0.3f);
        step();
        EXPECT_EQ(display("OGain"), shown(kGainKnob)) << "the host's value shows";
        EXPECT_NE(dragged, value("OGain"));
        host.clearCalls();
        wheelByMessage(kGainKnob);
        EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
        EXPECT_GT(value("OGain"), 0.3f);
        EXPECT_LT(value("OGain"), 0.3f + 0.05f) << "one notch from the host's value";
    };
    const float afterHand = [&] {
        clickInManager("c.banks.buttons.load");
        return value("OGain");
    }();
    ASSERT_TRUE(ranInside) << "the dialog opened";
    EXPECT_EQ(1, g_dialogs);
    EXPECT_GT(afterHand, 0.3f);
    EXPECT_LT(afterHand, 0.3f + 0.05f) << "nothing older overwrote the host's value at the dialog's close";
    EXPECT_EQ(display("OGain"), shown(kGainKnob));
    EXPECT_FALSE(client()->hasWaitingCommands());
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// Undo at the history's start and a chunk the host sets while the dialog is open.
TEST_F(ProductHostFileDialogTest, UndoAndTheHostsChunkWhileTheDialogIsOpen)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NE(nullptr, openPresetManager());
    std::vector<uint8_t> chunk;
    std::vector<StoredEntry> entries;
    ASSERT_NO_FATAL_FAILURE(readProgramEntries(host, chunk, entries));
    const float gainBefore = value("OGain");
    g_whileOpen = [&] {
        dragByMessages(kGainKnob, 'L', 3, -4.0, [](int) { return false; });
        ASSERT_EQ(1, position()) << "the drag is a step at once";
        clickByMessages(mainWindow(), *history()->undoButton);
        EXPECT_EQ(0, position());
        EXPECT_FLOAT_EQ(gainBefore, value("OGain")) << "undone while the dialog is open";
        clickByMessages(mainWindow(), *history()->redoButton);
        EXPECT_EQ(1, position());
        // A project loaded meanwhile: the host sets the chunk it saved before the drag.
        host.dispatch(vst::effSetChunk, 1, intptr_t(chunk.size()), chunk.data());
        step();
    };
    clickInManager("c.banks.buttons.load");
    EXPECT_FLOAT_EQ(gainBefore, value("OGain")) << "the chunk's value stays after the dialog closed";
    EXPECT_EQ(display("OGain"), shown(kGainKnob));
    host.closeEditor();
}

// A host that runs the editor inside the end edit of a wheel notch on Pan: the hand turns Gain by a
// notch there, then adds a preset to a user bank: the preset holds Gain's notch.
TEST_F(ProductHostFileDialogTest, APresetAddedBehindWaitingEditsHoldsThem)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    clickInManager("c.banks.buttons.add");
    ASSERT_EQ(1, manager->banks.count());
    // The new bank's name as offered: the box opens over the new row at the window's next frame, its
    // on-screen keyboard beside it (over the main window's knobs); Return takes the name and closes
    // both. Left to the window's update timer, the box would open at some moment of the hand's
    // gestures below, and the keyboard take a press meant for a knob.
    ASSERT_EQ("", firstLine(managerWindow->render()));
    settle();
    ASSERT_TRUE(CKeyboardHook::isBound()) << "the name box holds the keys";
    pressKey(platform::kKeyReturn);
    step();
    ASSERT_TRUE(manager->bankList->editBoxPath.isEmpty()) << "Return closed the name box";
    const CString keyboard = managerWindow->getAttr(CString("last-virtual-keyboard"));
    ASSERT_TRUE(keyboard.isEmpty() || managerWindow->findObjectByPath(keyboard) == nullptr) << "and its keyboard";
    const std::vector<uint8_t> gainBefore = storedState().at("audio.modMain.modLYR305.modOutGain.gain");
    bool inside = false;
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (opcode != vst::audioMasterEndEdit || inside)
            return;
        inside = true;
        wheelByMessage(kGainKnob);
        clickInManager("c.presets.buttons.add");
    };
    wheelByMessage(kPanKnob);
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(inside);
    ASSERT_EQ(1, manager->banks.at(0)->count()) << "the preset was added";
    const std::map<std::string, std::vector<uint8_t>> stored = storedState();
    // The added preset's entries hold the values the instance holds now, Gain's notch among them.
    CAudioPreset& added = *manager->banks.at(0)->at(0);
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(nullptr, added.save(buffer));
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    const std::vector<uint8_t>& gain = stored.at("audio.modMain.modLYR305.modOutGain.gain");
    const std::string presetBytes(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.size()));
    ASSERT_NE(gainBefore, gain) << "Gain was turned";
    EXPECT_NE(std::string::npos, presetBytes.find(std::string(gain.begin(), gain.end())))
        << "the preset holds Gain as the notch left it";
    EXPECT_EQ(std::string::npos, presetBytes.find(std::string(gainBefore.begin(), gainBefore.end())));
    host.closeEditor();
}

// Undo, Undo, Redo, Redo clicked inside a host's end edit of a drag: both undos and both redos act,
// as without the host's pump: the values end as the drag left them.
TEST_F(ProductHostFileDialogTest, UndoAndRedoClickedInsideAnEndEditAllAct)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    dragByMessages(kSideKnob, 'L', 3, -4.0, [](int) { return false; });
    settle();
    ASSERT_EQ(1, position());
    bool inside = false;
    int32_t shownInside = -1;
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (opcode != vst::audioMasterEndEdit || inside)
            return;
        inside = true;
        CHistory* view = history();
        clickByMessages(mainWindow(), *view->undoButton);
        clickByMessages(mainWindow(), *view->undoButton);
        shownInside = view->selectButton->getAttrInt(CString("selected-item"));
        clickByMessages(mainWindow(), *view->redoButton);
        clickByMessages(mainWindow(), *view->redoButton);
    };
    dragByMessages(kGainKnob, 'L', 3, -4.0, [](int) { return false; });
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(inside);
    EXPECT_EQ(0, shownInside) << "the list shows the two waiting undos";
    const float side = value("SideMix");
    const float gain = value("OGain");
    EXPECT_EQ(2, position()) << "both redone";
    // The same values as the hand without a pump: both drags in place.
    clickByMessages(mainWindow(), *history()->undoButton);
    EXPECT_NE(gain, value("OGain"));
    clickByMessages(mainWindow(), *history()->redoButton);
    EXPECT_FLOAT_EQ(gain, value("OGain"));
    EXPECT_FLOAT_EQ(side, value("SideMix"));
    host.closeEditor();
}

// Undo clicked, and the host runs the editor inside the first automate of the undo's replay (the
// delays' linked drags: two parameters a step): Undo, Redo and Redo clicked there all act, each
// after the replay before it and counting from where that left the history, so the values end
// where the three drags left them, as with a host that runs nothing there.
TEST_F(ProductHostFileDialogTest, UndoAndRedoClickedInsideAnUndosReplayAllAct)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    for (int i = 1; i <= 3; ++i) {
        dragByMessages(kDelayRightKnob, 'R', 2, -2.0 * i, [](int) { return false; });
        settle();
    }
    ASSERT_EQ(3, position());
    const float right = value("DelayR");
    const float left = value("DelayL");
    ASSERT_EQ(right, left) << "the drags moved both delays";
    bool inside = false;
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (opcode != vst::audioMasterAutomate || inside)
            return;
        inside = true;
        CHistory* view = history();
        for (CView* button : {view->undoButton, view->redoButton, view->redoButton}) {
            clickByMessages(mainWindow(), *button);
            clock.at(now += 100);
        }
    };
    clickByMessages(mainWindow(), *history()->undoButton);
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(inside);
    EXPECT_EQ(3, position()) << "two undos and two redos";
    EXPECT_FLOAT_EQ(right, value("DelayR"));
    EXPECT_FLOAT_EQ(left, value("DelayL"));
    host.closeEditor();
}

// The history list opened inside a wheel notch's begin edit lists the notch, the step still
// waiting to leave, as its last entry and shows it as the current one; the entry before it chosen
// there takes the notch back once it has left.
TEST_F(ProductHostFileDialogTest, TheHistoryListedInsideAnEditsCallHoldsItsStep)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    const float before = value("SideMix");
    const HistoryInsideBeginEdit seen =
        chooseInHistoryInsideNotch(kSideKnob, [](int32_t entries, int32_t) { return entries - 2; });
    settle();
    ASSERT_TRUE(seen.inside);
    EXPECT_EQ(2, seen.entries) << "the history's start and the notch";
    EXPECT_NE(std::string::npos, seen.last.find("Side")) << seen.last;
    EXPECT_EQ(1, seen.shownAt);
    EXPECT_FLOAT_EQ(before, value("SideMix")) << "the notch taken back";
    EXPECT_EQ(0, position());
    EXPECT_EQ(2, int(labels().size())) << "and still there to redo";
    host.closeEditor();
}

// Pan at 0.3 reset by a double click; a drag down on Pan comes while the host runs the editor
// inside the reset's begin edit: the drag starts from the reset's value and ends where the same
// hand ends with a host that runs nothing there.
TEST_F(ProductHostFileDialogTest, ADragInsideAResetsBeginEditStartsFromTheReset)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    float ends[2] = {};
    for (const bool pump : {false, true}) {
        setValue("Pan", 0.3f);
        step();
        bool inside = false;
        host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
            if (!pump || opcode != vst::audioMasterBeginEdit || index != host.findParameter("Pan") || inside)
                return;
            inside = true;
            dragByMessages(kPanKnob, 'L', 5, 4.0, [](int) { return false; });
        };
        doubleClickByMessages(kPanKnob);
        if (!pump)
            dragByMessages(kPanKnob, 'L', 5, 4.0, [](int) { return false; });
        host.options().onCall = nullptr;
        settle();
        EXPECT_EQ(pump, inside);
        ends[pump ? 1 : 0] = value("Pan");
        EXPECT_EQ(display("Pan"), shown(kPanKnob));
    }
    EXPECT_LT(ends[0], 0.5f) << "the drag went down from the reset";
    EXPECT_GT(ends[0], 0.3f);
    EXPECT_FLOAT_EQ(ends[0], ends[1]);
    host.closeEditor();
}

// The host closes the editor while the editor's bank Load dialog is open and opens it again in the
// same window, as a host does when its user closes the effect's window and opens it again. The
// dialog closes with the editor that asked for it, as at its Cancel: the closed editor's windows,
// which the dialog's loop held, are gone when the user turns to the new editor, whose Gain drag and
// Pan notch reach the host as they are made.
TEST_F(ProductHostFileDialogTest, TheDialogClosesWithItsEditor)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NE(nullptr, openPresetManager());
    platform::WindowHandle closedMain = nullptr;
    platform::WindowHandle closedManager = nullptr;
    g_whileOpen = [&] {
        closedMain = mainHandle();
        closedManager = managerWindow->windowHandle;
        managerWindow = nullptr;
        host.closeEditor();
        ASSERT_TRUE(host.openEditor()) << host.error();
        platform::pumpThreadMessages();
    };
    bool handDone = false;
    std::vector<std::string> closedShown;
    std::string heardAtOnce = "?";
    const float panBefore = value("Pan");
    auto handInNewEditor = [&] {
        handDone = true;
        for (const platform::WindowHandle window : {closedMain, closedManager}) {
            platform::WindowDescription shown;
            if (platform::describeWindow(window, shown) && shown.visible)
                closedShown.push_back(window == closedMain ? "the main window" : "the preset manager");
        }
        host.clearCalls();
        pressKnob(kGainKnob, 'L');
        moveBy('L', -4.0);
        heardAtOnce = calls("OGain");
        moveBy('L', -4.0);
        release('L');
        wheelByMessage(kPanKnob);
    };
    g_whileStillOpen = handInNewEditor;
    clickInManager("c.banks.buttons.load");
    EXPECT_EQ(1, g_dialogs);
    if (!handDone)
        handInNewEditor();
    EXPECT_EQ(std::vector<std::string>{}, closedShown)
        << "the closed editor's windows as the user turned to the new one";
    EXPECT_EQ("BA", heardAtOnce) << "the drag in the new editor reaches the host as it is made";
    EXPECT_TRUE(isOneGesture(calls("OGain"))) << calls("OGain");
    EXPECT_TRUE(isOneGesture(calls("Pan"))) << calls("Pan");
    EXPECT_NE(panBefore, value("Pan"));
    settle();
    EXPECT_EQ(display("OGain"), shown(kGainKnob));
    EXPECT_EQ(0, CFileDialog::processDialogs().dialogCount());
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// Two instances in one host thread, each editor with its preset manager: the first editor's bank
// Load dialog is open, and the second editor's, opened meanwhile, runs inside its loop. The host
// closes one of the editors while the second dialog is open (keeping its own window): the closed
// editor's windows go at once, not once the first dialog's loop has returned, and the other
// editor's stay.
TEST_F(ProductHostFileDialogTest, AnEditorClosedInsideAnotherEditorsDialogLeavesNoWindow)
{
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "the first editor closed" : "the second editor closed");
        g_dialogs = 0;
        g_closeAsked.clear();
        testhost::TestHost second;
        ASSERT_TRUE(second.open(&createVstEffect)) << second.error();
        second.resume();
        ASSERT_TRUE(host.openEditor()) << host.error();
        ASSERT_TRUE(second.openEditor()) << second.error();
        settle();
        ASSERT_NE(nullptr, openPresetManager());
        CWindowRenderer* secondManager = openPresetManagerBesideTheEditorOf(second);
        ASSERT_NE(nullptr, secondManager);
        auto* secondLoad = find<CView>(secondManager->rootView, ".c.banks.buttons.load");
        ASSERT_NE(nullptr, secondLoad);
        const std::vector<platform::WindowHandle> firstWindows{mainHandle(), managerWindow->windowHandle};
        const std::vector<platform::WindowHandle> secondWindows{mainHandleOf(second), secondManager->windowHandle};
        const std::vector<platform::WindowHandle>& closed = closeFirst ? firstWindows : secondWindows;
        const std::vector<platform::WindowHandle>& kept = closeFirst ? secondWindows : firstWindows;
        auto exists = [](platform::WindowHandle window) {
            platform::WindowDescription described;
            return platform::describeWindow(window, described);
        };
        std::vector<std::string> faults;
        g_whileOpen = [&] {
            if (g_dialogs == 1) {
                // The second editor's Load: its dialog's loop runs inside this one's.
                clickByMessages(*secondManager, *secondLoad);
                platform::pumpThreadMessages();
                return;
            }
            (closeFirst ? host : second).closeEditorInFrame();
            if (std::any_of(closed.begin(), closed.end(), exists))
                faults.push_back("a window of the closed editor stayed while the second dialog was open");
            if (!std::all_of(kept.begin(), kept.end(), exists))
                faults.push_back("a window of the other editor went");
        };
        auto* firstLoad = find<CView>(managerWindow->rootView, ".c.banks.buttons.load");
        ASSERT_NE(nullptr, firstLoad);
        clickByMessages(*managerWindow, *firstLoad);
        settle();
        g_whileOpen = nullptr;
        EXPECT_EQ(2, g_dialogs);
        EXPECT_EQ(std::vector<std::string>{}, faults);
        EXPECT_EQ(1u, g_closeAsked.size()) << "the closed editor's dialog, and only it, was asked to close";
        EXPECT_EQ(0, CFileDialog::processDialogs().dialogCount());
        managerWindow = nullptr;
        host.closeEditor();
        second.close();
        settle();
    }
    EXPECT_TRUE(fatalWindows().empty());
}

// The keys that reach a window of the stand-in dialog: each key pressed, in order.
std::vector<int>& dialogKeys()
{
    static std::vector<int> keys;
    return keys;
}

intptr_t standInDialogProc(platform::WindowHandle window, uint32_t message, uintptr_t first, intptr_t second)
{
    constexpr uint32_t kKeyDown = 0x0100;
    if (message == kKeyDown)
        dialogKeys().push_back(int(first));
    return platform::defaultWindowProc(window, message, first, second);
}

// While the preset Load dialog is open and holds the keyboard focus (a window owned by the dialog's
// owner, as the system's dialog is), a click on Pan's read-out opens its box, which holds the keys.
// The user types a file name and Return into the dialog: every key reaches the dialog, and the box
// stays open with Pan as it was. Keys that reach the editor's own window still go to the box: a
// digit, then Escape, which closes it untouched.
TEST_F(ProductHostFileDialogTest, KeysTypedIntoTheDialogReachItWhileAReadOutsBoxHoldsTheKeys)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NE(nullptr, openPresetManager());
    const CString dialogClass("LYR-305 stand-in file dialog");
    ASSERT_EQ(0u, platform::registerWindowClass(dialogClass, 0, true, standInDialogProc));
    dialogKeys().clear();
    const float panBefore = value("Pan");
    const std::string panShown = shown(kPanKnob);
    const std::vector<int> typed = {
        'I', 'N', 'T', 'A', 'C', 'T', platform::kKeyOemPeriod, 'C', 'P', 'F', platform::kKeyReturn};
    bool boxHeldTheKeys = false;
    bool boxStayedOpen = false;
    std::vector<int> keysInDialog;
    std::string boxTextFromTheEditor;
    g_whileOpen = [&] {
        uint32_t error = 0;
        platform::WindowHandle dialog =
            platform::createWindow(dialogClass, 0, platform::kStylePopup, 200, 200, 300, 200, g_dialogOwner, error);
        ASSERT_NE(nullptr, dialog) << error;
        platform::showWindow(dialog, platform::kShow);
        platform::setFocusWindow(dialog);
        platform::pumpThreadMessages();

        auto* readOut = find<CReadOut>(mainView(kPanKnob), ".readout");
        ASSERT_NE(nullptr, readOut);
        click(mainWindow(), *readOut);
        CWindowSharedData* shared = mainWindow().sharedData.get();
        ASSERT_NE(nullptr, shared);
        boxHeldTheKeys =
            CKeyboardHook::isBound() && text8(shared->keyFocusViewPath).find(".temp-editbox.") != std::string::npos;
        ASSERT_TRUE(boxHeldTheKeys) << "the read-out's box holds the keys";
        const std::string boxPath = text8(shared->keyFocusViewPath);

        for (const int key : typed) {
            platform::injectKey(key, true);
            platform::injectKey(key, false);
            platform::pumpThreadMessages();
            settle();
        }
        keysInDialog = dialogKeys();
        boxStayedOpen = text8(shared->keyFocusViewPath) == boxPath;

        // Back to the editor's window: its keys go to the box.
        platform::setFocusWindow(mainHandle());
        platform::injectKey('7', true);
        platform::injectKey('7', false);
        platform::pumpThreadMessages();
        settle();
        if (auto* box = dynamic_cast<CTextView*>(editor().editorRoot()->findObjectByPath(shared->keyFocusViewPath)))
            boxTextFromTheEditor = box->wrapper != nullptr ? text8(box->wrapper->getParagraph(0)->text) : "";
        platform::injectKey(platform::kKeyEscape, true);
        platform::injectKey(platform::kKeyEscape, false);
        platform::pumpThreadMessages();
        settle();
        platform::destroyWindow(dialog);
        platform::pumpThreadMessages();
    };
    clickInManager("c.presets.buttons.load");
    platform::unregisterWindowClass(dialogClass);
    EXPECT_EQ(1, g_dialogs);
    ASSERT_TRUE(boxHeldTheKeys);
    EXPECT_EQ(typed, keysInDialog) << "every key typed into the dialog reaches it";
    EXPECT_TRUE(boxStayedOpen) << "the read-out's box stays open while the user types into the dialog";
    EXPECT_NE(std::string::npos, boxTextFromTheEditor.find('7'))
        << "the editor's window gives its keys to the box: \"" << boxTextFromTheEditor << "\"";
    EXPECT_FALSE(CKeyboardHook::isBound()) << "Escape closed the box";
    EXPECT_EQ(panBefore, value("Pan"));
    EXPECT_EQ(panShown, shown(kPanKnob));
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

// The calls of a host that runs the editor's messages inside them, where the user clicks the bank
// Load: those of a wheel notch on Pan.
struct InsideCallRow {
    const char* name;
    int32_t opcode;
};

const InsideCallRow kInsideCalls[] = {
    {"the end edit of a Pan notch", vst::audioMasterEndEdit},
    {"the begin edit of a Pan notch", vst::audioMasterBeginEdit},
};

// A host that runs the editor's messages inside its call of a Pan notch's edit, where the user
// clicks the bank Load: the dialog opens once that call has returned. As with a dialog opened
// anywhere else, a Gain drag made in it reaches the host at once and the knob shows the value the
// host sets then, which stays after the dialog's close (the drag, had it waited below the dialog,
// would have overwritten it there). Once more with the host's call of the dialog's start: the host
// closes the editor in the same call, and no dialog opens.
TEST_F(ProductHostFileDialogTest, ALoadClickedInsideAHostsCallOpensOnceTheCallHasReturned)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    ASSERT_NE(nullptr, openPresetManager());
    const int32_t pan = host.findParameter("Pan");
    for (const InsideCallRow& row : kInsideCalls) {
        SCOPED_TRACE(row.name);
        setValue("OGain", 0.5f);
        step();
        g_dialogs = 0;
        bool clicked = false;
        bool insideCall = false;
        bool openedInsideCall = true;
        std::string panAsOpened = "?";
        std::string gainAtOnce = "?";
        std::string shownInside = "?";
        host.clearCalls();
        host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
            if (clicked || opcode != row.opcode || index != pan)
                return;
            clicked = true;
            insideCall = true;
            clickInManager("c.banks.buttons.load");
            insideCall = false;
        };
        g_whileOpen = [&] {
            openedInsideCall = insideCall;
            panAsOpened = calls("Pan");
            host.clearCalls();
            pressKnob(kGainKnob, 'L');
            moveBy('L', -4.0);
            gainAtOnce = calls("OGain");
            moveBy('L', -4.0);
            release('L');
            setValue("OGain", 0.3f);
            step();
            shownInside = shown(kGainKnob);
        };
        wheelByMessage(kPanKnob);
        host.options().onCall = nullptr;
        g_whileOpen = nullptr;
        settle();
        ASSERT_TRUE(clicked);
        EXPECT_EQ(1, g_dialogs);
        EXPECT_FALSE(openedInsideCall);
        EXPECT_TRUE(isOneGesture(panAsOpened)) << "the notch's edit was over as the dialog opened: " << panAsOpened;
        EXPECT_EQ("BA", gainAtOnce) << "the drag in the dialog reaches the host as it is made";
        EXPECT_NEAR(0.3f, value("OGain"), 1e-6) << "the host's later value stays after the dialog's close";
        EXPECT_EQ(display("OGain"), shownInside) << "the knob showed the host's value in the dialog";
        EXPECT_EQ(display("OGain"), shown(kGainKnob));
    }

    SCOPED_TRACE("the editor closed in the same call");
    g_dialogs = 0;
    bool clicked = false;
    host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
        if (clicked || opcode != vst::audioMasterEndEdit || index != pan)
            return;
        clicked = true;
        clickInManager("c.banks.buttons.load");
        managerWindow = nullptr;
        host.closeEditor();
    };
    wheelByMessage(kPanKnob);
    host.options().onCall = nullptr;
    platform::pumpThreadMessages();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(0, g_dialogs) << "no dialog of a closed editor opens";
    EXPECT_EQ(0, CFileDialog::processDialogs().dialogCount());
    EXPECT_TRUE(fatalWindows().empty());
}

// A host that runs the editor's messages inside its display update for a program the user chose in
// the preset manager (a Session Bank preset activated): a call that no edit made, from the
// editor's command still under way. A Gain notch made there waits for that command; the bank Load
// clicked there opens its dialog once the call has returned, and the notch leaves as it opens; a
// Pan notch made in the dialog reaches the host at once.
TEST_F(ProductHostFileDialogTest, WhatWaitedLeavesAsADialogOpenedInsideADisplayUpdateOpens)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    const auto [bx, by] = itemPoint(*manager->bankList, 0);
    clickByMessages(*managerWindow, bx, by);
    settle();
    ASSERT_EQ(0, manager->selectedBank()) << "the Session Bank";
    ASSERT_EQ(0, program());
    const auto [px, py] = itemPoint(*manager->presetList, 1);
    clickByMessages(*managerWindow, px, py);
    settle();
    bool clicked = false;
    std::string gainInside = "?";
    std::string gainAsOpened = "?";
    std::string panAtOnce = "?";
    host.clearCalls();
    host.options().onCall = [&](int32_t opcode, int32_t, intptr_t) {
        if (clicked || opcode != vst::audioMasterUpdateDisplay)
            return;
        clicked = true;
        wheelByMessage(kGainKnob);
        gainInside = calls("OGain");
        clickInManager("c.banks.buttons.load");
    };
    g_whileOpen = [&] {
        gainAsOpened = calls("OGain");
        wheelByMessage(kPanKnob);
        panAtOnce = calls("Pan");
    };
    auto* activate = find<CView>(managerWindow->rootView, ".c.presets.buttons.activate");
    ASSERT_NE(nullptr, activate);
    clickByMessages(*managerWindow, *activate);
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(1, program()) << "the program chosen";
    EXPECT_EQ(1, g_dialogs);
    EXPECT_EQ("", gainInside) << "the notch waited for the command under way";
    EXPECT_EQ("BAE", gainAsOpened) << "what waited left as the dialog opened";
    EXPECT_EQ("BAE", panAtOnce) << "the notch in the dialog reached the host at once";
    EXPECT_EQ("BAE", calls("OGain"));
    EXPECT_EQ(display("OGain"), shown(kGainKnob));
    host.closeEditor();
}

// The Session Bank saved while a host runs the editor's messages inside the end edit of a Pan notch
// that the user made as the Save dialog closed: the dialog's result reaches the preset manager
// there, after a Gain notch made there that waits to leave. The bank, asked for behind that notch,
// holds it, as the same hand's save holds it with a host that runs nothing there.
TEST_F(ProductHostFileDialogTest, TheSessionBankSavedBehindWaitingEditsHoldsThem)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    const auto [bx, by] = itemPoint(*manager->bankList, 0);
    clickByMessages(*managerWindow, bx, by);
    settle();
    ASSERT_EQ(0, manager->selectedBank()) << "the Session Bank";
    const std::string path = settings->folder.file("session.cbf");
    g_chosen.assign(path.begin(), path.end());
    const char* gainKey = "audio.modMain.modLYR305.modOutGain.gain";
    const std::vector<uint8_t> gainBefore = storedState().at(gainKey);
    const int32_t pan = host.findParameter("Pan");
    g_whileOpen = [&] {
        // A notch on Pan as the dialog closes: its message comes before the dialog's result.
        const auto [x, y] = knobCentre(kPanKnob);
        message(kMove, x, y, 0);
        platform::PixelRect rect;
        ASSERT_TRUE(platform::getWindowRect(mainHandle(), rect));
        const intptr_t at = intptr_t(rect.top + std::lround(y)) << 16 | intptr_t(rect.left + std::lround(x));
        platform::postWindowMessage(mainHandle(), kWheel, uintptr_t(120) << 16, at);
    };
    bool inside = false;
    host.options().onCall = [&](int32_t opcode, int32_t index, intptr_t) {
        if (inside || opcode != vst::audioMasterEndEdit || index != pan)
            return;
        inside = true;
        wheelByMessage(kGainKnob);
        platform::pumpThreadMessages();
    };
    clickInManager("c.banks.buttons.save");
    host.options().onCall = nullptr;
    settle();
    ASSERT_TRUE(inside);
    EXPECT_EQ(1, g_dialogs);
    const std::vector<uint8_t> gain = storedState().at(gainKey);
    ASSERT_NE(gainBefore, gain) << "Gain was turned";
    CAudioPresetBank saved;
    ASSERT_EQ("", firstLine(saved.loadResource(CString(path.c_str()))));
    ASSERT_GT(saved.count(), 0);
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(nullptr, saved.at(0)->save(buffer));
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    const std::string current(reinterpret_cast<const char*>(bytes.data()), size_t(bytes.size()));
    EXPECT_NE(std::string::npos, current.find(std::string(gain.begin(), gain.end())))
        << "the current program as saved holds Gain as the notch left it";
    EXPECT_EQ(std::string::npos, current.find(std::string(gainBefore.begin(), gainBefore.end())));
    host.closeEditor();
}

// Two refusals, the second while the first one's message is up: with the bank Load's dialog open,
// the user opens preset Load's over it and chooses a preset file the instance refuses, whose
// message shows; then chooses a damaged bank file in the first dialog. The first message stays
// until the user closes it, and then the bank's refusal is told; each message closes at its Close.
TEST_F(ProductHostFileDialogTest, ARefusalToldWhileAnothersMessageIsUpIsToldOnceThatMessageCloses)
{
    ASSERT_TRUE(host.openEditor()) << host.error();
    settle();
    CPresetManager* manager = openPresetManager();
    ASSERT_NE(nullptr, manager);
    ASSERT_FALSE(manager->registryName.isEmpty());
    const auto [bx, by] = itemPoint(*manager->bankList, 0);
    clickByMessages(*managerWindow, bx, by);
    settle();
    ASSERT_EQ(0, manager->selectedBank()) << "the Session Bank";

    // A preset of this registry whose every entry the instance cannot read, and a file that is
    // no bank.
    void* data = nullptr;
    const intptr_t size = host.dispatch(vst::effGetChunk, 1, 0, &data);
    ASSERT_GT(size, CHostChunk::kHeaderBytes);
    CMemoryReader in(static_cast<const uint8_t*>(data) + CHostChunk::kHeaderBytes,
                     static_cast<int>(size) - CHostChunk::kHeaderBytes);
    CByteBuffer record;
    ASSERT_EQ(nullptr, in.readCompressedData(record, kTagPreset));
    CMemoryReader recordIn(record.data(), record.size());
    CAudioPreset damaged;
    ASSERT_EQ(nullptr, damaged.read(recordIn));
    ASSERT_GT(damaged.entries.count(), 0);
    damaged.name = manager->registryName;
    damaged.name.appendC(":Damaged");
    const uint8_t unreadable = 0xFF;
    for (auto& entry : damaged.entries)
        entry.value.assign(&unreadable, 1);
    CMemoryWriteBuffer buffer;
    ASSERT_EQ(nullptr, damaged.save(buffer));
    CByteBuffer bytes;
    buffer.takeBytes(bytes, true);
    const std::string presetPath = settings->folder.file("damaged.cpf");
    ASSERT_EQ(nullptr, CPresetManager::writeBlockFile(CString(presetPath.c_str()), bytes, kTagPreset));
    const std::string bankPath = settings->folder.file("damaged.cbf");
    {
        std::ofstream out(bankPath, std::ios::binary);
        out << "no bank";
    }

    // The message the preset manager shows: its title and text, "" for none.
    auto shownMessage = [&]() -> std::string {
        auto* window = dynamic_cast<CWindowRenderer*>(manager->findObjectByPath(manager->popupWindowName));
        if (window == nullptr || window->rootView == nullptr || window->windowHandle == nullptr)
            return "";
        return text8(window->rootView->getAttr(CString("title"))) + " - " +
               text8(window->rootView->getAttr(CString("title-message")));
    };
    auto closeMessage = [&] {
        auto* window = dynamic_cast<CWindowRenderer*>(manager->findObjectByPath(manager->popupWindowName));
        ASSERT_NE(nullptr, window);
        auto* close = find<CView>(window->rootView, ".c.buttons.close");
        ASSERT_NE(nullptr, close);
        clickByMessages(*window, *close);
        settle();
    };

    std::string overTheBankDialog = "?";
    g_whileOpen = [&] {
        if (g_dialogs != 1)
            return;
        g_chosen.assign(presetPath.begin(), presetPath.end());
        clickInManager("c.presets.buttons.load");
        settle();
        overTheBankDialog = shownMessage();
        g_chosen.assign(bankPath.begin(), bankPath.end());
    };
    const int32_t banksBefore = manager->banks.count();
    clickInManager("c.banks.buttons.load");
    settle();
    EXPECT_EQ(2, g_dialogs);
    EXPECT_EQ("Preset file load - Unsupported preset type.", overTheBankDialog);
    EXPECT_EQ("Preset file load - Unsupported preset type.", shownMessage()) << "the first message stays";
    closeMessage();
    EXPECT_EQ("Bank file load - Unsupported file or file read error.", shownMessage())
        << "the bank's refusal is told once the first message has closed";
    closeMessage();
    EXPECT_EQ("", shownMessage());
    EXPECT_EQ(banksBefore, manager->banks.count()) << "no bank was loaded";
    host.closeEditor();
    EXPECT_TRUE(fatalWindows().empty());
}

} // namespace
} // namespace qor::test::product_host_file_dialog
