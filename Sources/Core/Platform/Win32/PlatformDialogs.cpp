// Common file dialogs, the shell's folder browser and ShellExecuteW, each replaceable by a runner.
#include "Core/Platform/PlatformDialogs.h"

#include "Win32Private.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <mutex>
#include <vector>

namespace qor::platform {

namespace {

std::atomic<FileDialogRunner> g_fileDialogRunner{nullptr};
std::atomic<FolderDialogRunner> g_folderDialogRunner{nullptr};
std::atomic<WebAddressRunner> g_webAddressRunner{nullptr};
std::atomic<DialogCancelRunner> g_dialogCancelRunner{nullptr};

// Selects the folder handed over as the callback data once the browser is up. The text is the
// caller's UTF-16 copy, alive for the whole SHBrowseForFolderW call.
int CALLBACK browseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data != 0)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The common dialogs, the folder browser and the messages and questions they open (a save dialog's
// overwrite prompt, an open dialog's "file not found") are dialog windows of the system's dialog
// class; each is a top-level window of the thread owned by the window it was opened over.
bool isDialogWindow(HWND window)
{
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && wcscmp(name, L"#32770") == 0;
}

struct OwnedDialogSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK findOwnedDialog(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<OwnedDialogSearch*>(data);
    if (GetWindow(window, GW_OWNER) != search->owner || !isDialogWindow(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// The dialog window of the thread opened over window; null when there is none. A modal dialog
// blocks the window it was opened over, so there is at most one.
HWND dialogOver(HWND window)
{
    OwnedDialogSearch search{window, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), findOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The chain of dialogs over owner, outermost first; at most kMaxDialogDepth deep (a chain that
// went round would otherwise never end).
constexpr int kMaxDialogDepth = 16;
int dialogChain(HWND owner, HWND* out, int capacity)
{
    int count = 0;
    for (HWND level = dialogOver(owner); level != nullptr && count < kMaxDialogDepth; level = dialogOver(level)) {
        if (count < capacity)
            out[count] = level;
        ++count;
    }
    return count;
}

// Closes the dialog as the user closes it without choosing anything, before this returns: its
// Cancel; a question without one (the overwrite prompt's Yes and No) gets its No, which leaves the
// file as it is.
void closeAsCancelled(HWND dialog)
{
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    HWND no = GetDlgItem(dialog, IDNO);
    if (cancel == nullptr && no != nullptr) {
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(no));
        return;
    }
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

// Which dialogs close with an editor. A closed editor's file dialog closes together with the
// questions and messages that the dialog itself opened over itself (a save dialog's overwrite
// prompt, an open dialog's "file not found"), never with a window that other code opened over them
// (a box or dialog of the host's, another plug-in's), whoever owns that window: a host asks its
// questions owned by the active window, which may well be the plug-in's dialog, and the answer is
// its user's (a host that throws its project away on No would lose the user's work).
//
// A dialog window is told by the message under way when it is created (WH_CBT). Each thread that
// runs one of these dialogs keeps, while one runs, the root window of each message sent on it, from
// its sending until it returns (WH_CALLWNDPROC, WH_CALLWNDPROCRET), as long as no loop has retrieved
// a message inside it (WH_GETMESSAGE): the code that runs then is that message's handling and what it
// calls. The dialog itself is the dialog window created owned by the hidden owner the call was given,
// which no other code knows. A window is the dialog's own when it is created while a message sent to
// the dialog or to one of its own windows (their controls included) is under way in that sense. The
// questions the dialog asks come from such messages: the user's Return in the dialog becomes the
// command the dialog loop sends to the dialog (IsDialogMessage), a click on a button or a double
// click in a list the notification the control sends to the dialog, and the dialog's code asks its
// question while handling that command. The host's code runs from the host's own messages: its timer
// (a window's or the thread's, retrieved by whatever loop runs, the dialog's too), its windows'
// messages, its calls; a box it opens then is created while the dialog's message, if one was under
// way, no longer counts (a loop has retrieved the host's message since), so it is not the dialog's,
// and it is left alone: its style is not changed, it is never answered nor closed, and the dialog
// below waits for it (the cancel only comes from the dialog's own loop, which does not run while the
// box's loop does). Once a loop has retrieved a message inside a message, the window that message
// was sent to no longer counts, not even after that loop has returned: the code then under way cannot
// be told from code that resumed after a loop of another's.
//
// Where it cannot hold. A window the dialog's code opens while handling a message that was posted to
// it (retrieved, not sent), or after a loop inside its message has returned (a second question once
// the first has been answered), counts as another's: it stays for its user and the closed editor's
// dialog waits below it (its answer then delivers nothing). Code of another's that runs inside the
// handling of a message sent to the dialog (a hook or subclass of the host's, a shell extension
// loaded into the dialog) counts as the dialog's.
//
// A dialog's close frees what its window procedure works on: once it has ended, only the loop of
// that dialog may go on, which then returns at once. A dialog that ended under a question of its
// own would go on with what it freed once the question was answered; one that ended while another
// loop runs above its own (another editor's dialog, a message box of the host's, a host that runs
// the thread's messages inside a call) would get that loop's messages, and its own loop could not
// return before that one did. So a dialog is cancelled only from its own loop, between two of its
// messages: a modal dialog's loop (the file dialogs, the folder browser, the questions and messages
// they open, all run by the system's dialog loop) sends WM_ENTERIDLE to the dialog's owner, naming
// the dialog, each time it has handled what was waiting and is about to wait for more, and only the
// loop on top of the thread's stack runs. The thread's WH_CALLWNDPROC hook sees those messages and
// cancels the dialog named when it is one of the dialog's own windows, whose owner asked for it, and
// no dialog window stands over it (the dialog's own question, the host's box: an owner's end would
// take the windows it owns with it). A loop that runs above it (of whatever window) names another
// window, or none: a message box asks its loop not to send WM_ENTERIDLE, and only the dialog's own
// questions are restyled to send it. The dialog is left as it stands until its own loop runs again.
// Each cancel closes the then innermost of its own windows, so they close from the inside out; each
// once.
//
// The hooks of a thread are in place while one of these dialogs runs on it or one of its owners
// waits for its cancel (forgetDialogsOf), and removed with the last: a hook left behind would cost
// every message of the host's thread and point into the module once it is unloaded.
struct PendingCancel {
    HWND owner;
    DWORD thread;
    std::vector<HWND> cancelled; // the dialogs already sent their Cancel
};
// A dialog window of the thread opened by the dialog shown over owner, or that dialog itself.
struct OwnDialog {
    HWND window;
    HWND owner;
};
// A message under way on the thread: what a loop dispatches (the first, its window never known),
// then each sent message inside it until it returns.
struct UnderWay {
    HWND root; // the root window of the sent message's window; null: not known
    HWND window;
    UINT message;
    WPARAM first;
    LPARAM second;
};
constexpr int kHookCount = 4;
// Deeper than any chain of sent messages: one whose return was never seen cannot grow it further.
constexpr size_t kMaxUnderWay = 512;
struct ThreadWatch {
    DWORD thread = 0;
    HHOOK hooks[kHookCount] = {};
    std::vector<HWND> runningOwners; // owners of the dialogs running on the thread, outermost first
    std::vector<OwnDialog> own;
    std::vector<UnderWay> underWay;
};
std::mutex g_cancelLock;
std::vector<PendingCancel> g_pendingCancels;
std::vector<ThreadWatch> g_watches;

ThreadWatch* watchOf(DWORD thread)
{
    for (ThreadWatch& watch : g_watches) {
        if (watch.thread == thread)
            return &watch;
    }
    return nullptr;
}

const OwnDialog* ownDialog(const ThreadWatch& watch, HWND window)
{
    for (const OwnDialog& each : watch.own) {
        if (each.window == window)
            return &each;
    }
    return nullptr;
}

bool isPending(DWORD thread, HWND owner)
{
    return std::any_of(g_pendingCancels.begin(), g_pendingCancels.end(),
                       [&](const PendingCancel& cancel) { return cancel.thread == thread && cancel.owner == owner; });
}

// The owner whose dialog window this is, when it is one of the windows of a dialog shown here; else
// null. Under the lock.
HWND dialogOwnerOf(DWORD thread, HWND window)
{
    const ThreadWatch* watch = watchOf(thread);
    if (watch == nullptr)
        return nullptr;
    const OwnDialog* found = ownDialog(*watch, window);
    return found != nullptr ? found->owner : nullptr;
}

// The dialog to cancel when the loop of idle runs on top: idle itself when it is a window of a
// dialog whose owner asked for its cancel, nothing stands over it, and it has not been cancelled
// yet; else null.
HWND dialogToCancel(HWND idle)
{
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> scope(g_cancelLock);
    const HWND owner = dialogOwnerOf(thread, idle);
    if (owner == nullptr || dialogOver(idle) != nullptr)
        return nullptr;
    for (PendingCancel& pending : g_pendingCancels) {
        if (pending.thread != thread || pending.owner != owner)
            continue;
        if (std::find(pending.cancelled.begin(), pending.cancelled.end(), idle) != pending.cancelled.end())
            return nullptr;
        pending.cancelled.push_back(idle);
        return idle;
    }
    return nullptr;
}

// A message box (the overwrite prompt, "file not found") is a dialog that asks its loop not to
// send WM_ENTERIDLE; the loop reads that style each time it goes idle. One of a dialog that is to
// close has that style cleared, so that its own loop can be told from those above it.
void clearNoIdleMessageStyle(HWND dialog)
{
    const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
    if ((style & DS_NOIDLEMSG) != 0)
        SetWindowLongPtrW(dialog, GWL_STYLE, style & ~static_cast<LONG_PTR>(DS_NOIDLEMSG));
}

HWND rootOf(HWND window)
{
    return window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
}

LRESULT CALLBACK sentWatch(int code, WPARAM first, LPARAM second)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(second);
    if (code != HC_ACTION || sent == nullptr)
        return CallNextHookEx(nullptr, code, first, second);
    const DWORD thread = GetCurrentThreadId();
    bool restyle = false;
    {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        if (ThreadWatch* watch = watchOf(thread)) {
            if (watch->underWay.size() < kMaxUnderWay)
                watch->underWay.push_back({rootOf(sent->hwnd), sent->hwnd, sent->message, sent->wParam, sent->lParam});
            // A question the dialog asks after its cancel was asked for closes too.
            if (sent->message == WM_INITDIALOG) {
                const HWND owner = dialogOwnerOf(thread, sent->hwnd);
                restyle = owner != nullptr && isPending(thread, owner);
            }
        }
    }
    if (restyle)
        clearNoIdleMessageStyle(sent->hwnd);
    if (sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX && sent->lParam != 0) {
        // Sent before the dialog's loop waits: the cancel's own messages are handled first, then
        // the loop sees that its dialog has ended and returns.
        if (HWND dialog = dialogToCancel(reinterpret_cast<HWND>(sent->lParam)))
            closeAsCancelled(dialog);
    }
    return CallNextHookEx(nullptr, code, first, second);
}

LRESULT CALLBACK sentReturnWatch(int code, WPARAM first, LPARAM second)
{
    const auto* done = reinterpret_cast<const CWPRETSTRUCT*>(second);
    if (code == HC_ACTION && done != nullptr) {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        if (ThreadWatch* watch = watchOf(GetCurrentThreadId())) {
            // The innermost entry of that message; a message whose sending was not seen (sent from
            // inside a hook) has none, and one whose return was not seen goes with the message
            // around it.
            std::vector<UnderWay>& stack = watch->underWay;
            for (size_t i = stack.size(); i-- > 1;) {
                const UnderWay& entry = stack[i];
                if (entry.window == done->hwnd && entry.message == done->message && entry.first == done->wParam &&
                    entry.second == done->lParam) {
                    stack.resize(i);
                    break;
                }
            }
        }
    }
    return CallNextHookEx(nullptr, code, first, second);
}

LRESULT CALLBACK retrievedWatch(int code, WPARAM first, LPARAM second)
{
    const auto* retrieved = reinterpret_cast<const MSG*>(second);
    if (code == HC_ACTION && first == PM_REMOVE && retrieved != nullptr) {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        // A loop runs inside the handling of the message under way: what runs from now on, there
        // and once the loop has returned, is no longer known to be that message's handling.
        if (ThreadWatch* watch = watchOf(GetCurrentThreadId()))
            watch->underWay.back().root = nullptr;
    }
    return CallNextHookEx(nullptr, code, first, second);
}

LRESULT CALLBACK creationWatch(int code, WPARAM first, LPARAM second)
{
    if ((code == HCBT_CREATEWND || code == HCBT_DESTROYWND) && isDialogWindow(reinterpret_cast<HWND>(first))) {
        HWND window = reinterpret_cast<HWND>(first);
        const bool isTopLevel = (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
        std::lock_guard<std::mutex> scope(g_cancelLock);
        if (ThreadWatch* watch = watchOf(GetCurrentThreadId())) {
            if (code == HCBT_DESTROYWND) {
                watch->own.erase(std::remove_if(watch->own.begin(), watch->own.end(),
                                                [&](const OwnDialog& each) { return each.window == window; }),
                                 watch->own.end());
            } else if (isTopLevel) {
                const HWND owner = GetWindow(window, GW_OWNER);
                const bool isDialog = std::find(watch->runningOwners.begin(), watch->runningOwners.end(), owner) !=
                                      watch->runningOwners.end();
                const OwnDialog* opener = ownDialog(*watch, watch->underWay.back().root);
                if (isDialog)
                    watch->own.push_back({window, owner});
                else if (opener != nullptr)
                    watch->own.push_back({window, opener->owner});
            }
        }
    }
    return CallNextHookEx(nullptr, code, first, second);
}

// The thread's watch, its hooks installed with the first; null when they cannot be. Under the lock.
ThreadWatch* startWatch(DWORD thread)
{
    if (ThreadWatch* watch = watchOf(thread))
        return watch;
    ThreadWatch watch;
    watch.thread = thread;
    watch.underWay.push_back({nullptr, nullptr, 0, 0, 0});
    const int kinds[kHookCount] = {WH_CBT, WH_GETMESSAGE, WH_CALLWNDPROCRET, WH_CALLWNDPROC};
    const HOOKPROC procs[kHookCount] = {creationWatch, retrievedWatch, sentReturnWatch, sentWatch};
    for (int i = 0; i < kHookCount; ++i) {
        watch.hooks[i] = SetWindowsHookExW(kinds[i], procs[i], nullptr, thread);
        if (watch.hooks[i] != nullptr)
            continue;
        for (int j = 0; j < i; ++j)
            UnhookWindowsHookEx(watch.hooks[j]);
        return nullptr;
    }
    g_watches.push_back(std::move(watch));
    return &g_watches.back();
}

// Removes the thread's hooks once no dialog runs there and no owner waits for its cancel. The
// hooks are taken out of the list under the lock and removed outside it.
void endWatchIfDone(DWORD thread)
{
    HHOOK unhook[kHookCount] = {};
    {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        const auto watch = std::find_if(g_watches.begin(), g_watches.end(),
                                        [&](const ThreadWatch& each) { return each.thread == thread; });
        if (watch == g_watches.end() || !watch->runningOwners.empty() ||
            std::any_of(g_pendingCancels.begin(), g_pendingCancels.end(),
                        [&](const PendingCancel& cancel) { return cancel.thread == thread; }))
            return;
        std::copy(std::begin(watch->hooks), std::end(watch->hooks), unhook);
        g_watches.erase(watch);
    }
    for (HHOOK hook : unhook)
        UnhookWindowsHookEx(hook);
}

// Watches the thread's dialog windows for as long as the dialog over owner runs. A dialog without
// an owner cannot be told from other windows, nor asked to close: it is not watched.
class DialogRunScope {
public:
    explicit DialogRunScope(HWND owner) : m_owner(owner), m_thread(GetCurrentThreadId())
    {
        if (owner == nullptr)
            return;
        std::lock_guard<std::mutex> scope(g_cancelLock);
        if (ThreadWatch* watch = startWatch(m_thread))
            watch->runningOwners.push_back(owner);
    }
    ~DialogRunScope()
    {
        if (m_owner == nullptr)
            return;
        {
            std::lock_guard<std::mutex> scope(g_cancelLock);
            if (ThreadWatch* watch = watchOf(m_thread)) {
                const auto at = std::find(watch->runningOwners.begin(), watch->runningOwners.end(), m_owner);
                if (at != watch->runningOwners.end())
                    watch->runningOwners.erase(at);
            }
        }
        endWatchIfDone(m_thread);
    }
    DialogRunScope(const DialogRunScope&) = delete;
    DialogRunScope& operator=(const DialogRunScope&) = delete;

private:
    HWND m_owner;
    DWORD m_thread;
};

} // namespace

bool runFileDialog(FileDialogParams& params)
{
    if (const FileDialogRunner runner = g_fileDialogRunner.load())
        return runner(params);
    OPENFILENAMEW record{};
    record.lStructSize = sizeof(OPENFILENAMEW);
    record.hwndOwner = static_cast<HWND>(params.owner);
    record.hInstance = win32::instanceOrProgram();
    record.lpstrFilter = reinterpret_cast<LPCWSTR>(params.filter);
    record.nFilterIndex = params.filterIndex;
    record.lpstrFile = reinterpret_cast<LPWSTR>(params.fileBuffer);
    record.nMaxFile = kFileDialogNameUnits - 1;
    record.lpstrInitialDir = reinterpret_cast<LPCWSTR>(params.initialFolder);
    const DialogRunScope watched(record.hwndOwner);
    if (params.save) {
        record.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        return GetSaveFileNameW(&record) != FALSE;
    }
    record.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (params.multiSelect)
        record.Flags |= OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    return GetOpenFileNameW(&record) != FALSE;
}

void setFileDialogRunner(FileDialogRunner runner)
{
    g_fileDialogRunner.store(runner);
}

bool runFolderDialog(WindowHandle owner, const CString& initialFolder, CString& folder)
{
    if (const FolderDialogRunner runner = g_folderDialogRunner.load())
        return runner(owner, initialFolder, folder);
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr)
        return false;
    CString selection = win32::wideCopy(initialFolder);
    for (int i = 0; i < selection.length(); ++i) {
        if (selection.buffer16()[i] == u'/')
            selection.buffer16()[i] = u'\\';
    }
    BROWSEINFOW info{};
    info.hwndOwner = static_cast<HWND>(owner);
    info.lpfn = browseCallback;
    info.lParam = selection.isEmpty() ? 0 : reinterpret_cast<LPARAM>(win32::wideText(selection));
    bool chosen = false;
    const DialogRunScope watched(info.hwndOwner);
    if (LPITEMIDLIST items = SHBrowseForFolderW(&info)) {
        wchar_t path[kFileDialogFolderUnits] = {};
        if (SHGetPathFromIDListW(items, path)) {
            path[kFileDialogFolderUnits - 1] = 0;
            folder.assignUtf16(reinterpret_cast<const char16_t*>(path));
            chosen = true;
        }
        allocator->Free(items);
    }
    allocator->Release();
    return chosen;
}

void setFolderDialogRunner(FolderDialogRunner runner)
{
    g_folderDialogRunner.store(runner);
}

void cancelDialogsOf(WindowHandle owner)
{
    if (const DialogCancelRunner runner = g_dialogCancelRunner.load()) {
        runner(owner);
        return;
    }
    if (owner == nullptr)
        return;
    HWND window = static_cast<HWND>(owner);
    const DWORD thread = GetCurrentThreadId();
    std::vector<HWND> own;
    {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        ThreadWatch* watch = startWatch(thread);
        if (watch == nullptr)
            return;
        if (!isPending(thread, window))
            g_pendingCancels.push_back({window, thread, {}});
        for (const OwnDialog& each : watch->own) {
            if (each.owner == window)
                own.push_back(each.window);
        }
    }
    // The style changes are sent to the dialogs (and seen by the hooks): outside the lock.
    for (HWND dialog : own)
        clearNoIdleMessageStyle(dialog);
}

void forgetDialogsOf(WindowHandle owner)
{
    HWND window = static_cast<HWND>(owner);
    DWORD thread = 0;
    {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        const auto pending = std::find_if(g_pendingCancels.begin(), g_pendingCancels.end(),
                                          [&](const PendingCancel& cancel) { return cancel.owner == window; });
        if (pending == g_pendingCancels.end())
            return;
        thread = pending->thread;
        g_pendingCancels.erase(pending);
    }
    endWatchIfDone(thread);
}

int listDialogsOf(WindowHandle owner, WindowHandle* out, int capacity)
{
    if (owner == nullptr)
        return 0;
    HWND chain[kMaxDialogDepth] = {};
    const int count = dialogChain(static_cast<HWND>(owner), chain, kMaxDialogDepth);
    for (int i = 0; i < count && i < capacity; ++i)
        out[i] = chain[i];
    return count;
}

void setDialogCancelRunner(DialogCancelRunner runner)
{
    g_dialogCancelRunner.store(runner);
}

bool openWebAddress(const CString& address)
{
    if (const WebAddressRunner runner = g_webAddressRunner.load())
        return runner(address);
    const CString wide = win32::wideCopy(address);
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", win32::wideText(wide), nullptr, nullptr, SW_SHOWNORMAL);
    // The shell reports success as a value above 32.
    return reinterpret_cast<intptr_t>(result) > 32;
}

void setWebAddressRunner(WebAddressRunner runner)
{
    g_webAddressRunner.store(runner);
}

} // namespace qor::platform
