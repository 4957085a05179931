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
// cancels the dialog named when it is the innermost of a chain whose owner asked for it. A loop that
// runs above it (of whatever window) names another window, and the dialog is left as it stands until
// its own loop runs again. Each cancel closes the then innermost dialog, so the chain closes from the
// inside out; each dialog is cancelled once.
struct PendingCancel {
    HWND owner;
    DWORD thread;
    std::vector<HWND> cancelled; // the dialogs of the chain already sent their Cancel
};
struct CancelHook {
    DWORD thread;
    HHOOK hook;
};
std::mutex g_cancelLock;
std::vector<PendingCancel> g_pendingCancels;
std::vector<CancelHook> g_cancelHooks;

// The dialog to cancel when the loop of idle runs on top: idle itself when it is the innermost
// dialog over an owner whose dialogs are to close and has not been cancelled yet; else null.
HWND dialogToCancel(HWND idle)
{
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> scope(g_cancelLock);
    for (PendingCancel& pending : g_pendingCancels) {
        if (pending.thread != thread)
            continue;
        HWND chain[kMaxDialogDepth] = {};
        const int count = dialogChain(pending.owner, chain, kMaxDialogDepth);
        if (count == 0 || chain[count - 1] != idle)
            continue;
        if (std::find(pending.cancelled.begin(), pending.cancelled.end(), idle) != pending.cancelled.end())
            return nullptr;
        pending.cancelled.push_back(idle);
        return idle;
    }
    return nullptr;
}

// A message box (the overwrite prompt, "file not found") is a dialog that asks its loop not to
// send WM_ENTERIDLE; the loop reads that style each time it goes idle. A dialog that is to close
// sends it again, so that its own loop can be told from those above it.
void sendIdleMessages(HWND dialog)
{
    const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
    if ((style & DS_NOIDLEMSG) != 0)
        SetWindowLongPtrW(dialog, GWL_STYLE, style & ~static_cast<LONG_PTR>(DS_NOIDLEMSG));
}

// Whether window is owned, directly or through dialogs between, by an owner whose dialogs are to
// close.
bool isOverPendingOwner(HWND window)
{
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard<std::mutex> scope(g_cancelLock);
    HWND owner = GetWindow(window, GW_OWNER);
    for (int level = 0; owner != nullptr && level < kMaxDialogDepth; ++level, owner = GetWindow(owner, GW_OWNER)) {
        if (std::any_of(g_pendingCancels.begin(), g_pendingCancels.end(),
                        [&](const PendingCancel& cancel) { return cancel.thread == thread && cancel.owner == owner; }))
            return true;
    }
    return false;
}

LRESULT CALLBACK idleWatch(int code, WPARAM first, LPARAM second)
{
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(second);
    // A dialog opened over one that is to close (a question asked since) closes too.
    if (code == HC_ACTION && sent != nullptr && sent->message == WM_INITDIALOG && isDialogWindow(sent->hwnd) &&
        isOverPendingOwner(sent->hwnd))
        sendIdleMessages(sent->hwnd);
    if (code == HC_ACTION && sent != nullptr && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX &&
        sent->lParam != 0) {
        // Sent before the dialog's loop waits: the cancel's own messages are handled first, then
        // the loop sees that its dialog has ended and returns.
        if (HWND dialog = dialogToCancel(reinterpret_cast<HWND>(sent->lParam)))
            closeAsCancelled(dialog);
    }
    return CallNextHookEx(nullptr, code, first, second);
}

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
    {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        if (std::none_of(g_cancelHooks.begin(), g_cancelHooks.end(),
                         [&](const CancelHook& entry) { return entry.thread == thread; })) {
            HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, idleWatch, nullptr, thread);
            if (hook == nullptr)
                return;
            g_cancelHooks.push_back({thread, hook});
        }
        if (std::none_of(g_pendingCancels.begin(), g_pendingCancels.end(),
                         [&](const PendingCancel& cancel) { return cancel.owner == window; }))
            g_pendingCancels.push_back({window, thread, {}});
    }
    // The style changes are sent to the dialogs (and seen by the hook): outside the lock.
    HWND chain[kMaxDialogDepth] = {};
    const int count = dialogChain(window, chain, kMaxDialogDepth);
    for (int i = 0; i < count; ++i)
        sendIdleMessages(chain[i]);
}

void forgetDialogsOf(WindowHandle owner)
{
    HWND window = static_cast<HWND>(owner);
    HHOOK unhook = nullptr;
    {
        std::lock_guard<std::mutex> scope(g_cancelLock);
        const auto pending = std::find_if(g_pendingCancels.begin(), g_pendingCancels.end(),
                                          [&](const PendingCancel& cancel) { return cancel.owner == window; });
        if (pending == g_pendingCancels.end())
            return;
        const DWORD thread = pending->thread;
        g_pendingCancels.erase(pending);
        const bool threadStillWaits = std::any_of(g_pendingCancels.begin(), g_pendingCancels.end(),
                                                  [&](const PendingCancel& cancel) { return cancel.thread == thread; });
        const auto hook = std::find_if(g_cancelHooks.begin(), g_cancelHooks.end(),
                                       [&](const CancelHook& entry) { return entry.thread == thread; });
        if (!threadStillWaits && hook != g_cancelHooks.end()) {
            unhook = hook->hook;
            g_cancelHooks.erase(hook);
        }
    }
    if (unhook != nullptr)
        UnhookWindowsHookEx(unhook);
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
