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
#include <utility>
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

// Closing the dialogs of an owner. The common dialogs and the folder browser are top-level windows
// of the thread owned by the window given to them, and every window they open in turn (the save
// dialog's overwrite prompt, the open dialog's and the browser's messages) is owned by the dialog
// and runs its own modal loop above the dialog's. A dialog closed under such a window frees what
// that window's answer then goes on to use: the windows are closed from the deepest one up, each
// once the windows it opened have gone. Each window is answered as its Cancel answers it (No where
// it has no Cancel, as the overwrite prompt: nothing is written; OK where it has only that); the
// dialog itself gets WM_CLOSE, whose default handling is its Cancel. Everything is posted, so the
// loop of the window concerned takes it; the windows of the next level up are answered at the first
// tick of a thread timer after the level below has gone.
constexpr UINT kClosingTickMs = 15;
constexpr int kMaxOwnerDepth = 8;

struct ClosingOwner {
    HWND owner = nullptr;
    UINT_PTR timer = 0;
    std::vector<HWND> answered; // windows already asked to close
};

std::mutex g_closingLock;
std::vector<ClosingOwner> g_closing;

bool isDialogWindow(HWND window)
{
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && wcscmp(name, L"#32770") == 0;
}

// How many steps along its chain of owners a window is from owner (1: owned by it); 0 when the
// chain does not lead there.
int depthBelow(HWND window, HWND owner)
{
    HWND at = window;
    for (int depth = 1; depth <= kMaxOwnerDepth; ++depth) {
        at = GetWindow(at, GW_OWNER);
        if (at == nullptr)
            return 0;
        if (at == owner)
            return depth;
    }
    return 0;
}

struct OwnedDialog {
    HWND window;
    int depth;
};

BOOL CALLBACK collectOwnedDialog(HWND window, LPARAM context)
{
    auto* found = reinterpret_cast<std::pair<HWND, std::vector<OwnedDialog>*>*>(context);
    if (!isDialogWindow(window))
        return TRUE;
    if (const int depth = depthBelow(window, found->first))
        found->second->push_back({window, depth});
    return TRUE;
}

// The message that answers a window as its Cancel does.
void postCancel(HWND window, int depth)
{
    if (depth == 1) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return;
    }
    for (const int button : {IDCANCEL, IDNO, IDOK}) {
        if (HWND control = GetDlgItem(window, button)) {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(control));
            return;
        }
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
}

// Answers the deepest of the owner's windows not answered yet, unless deeper ones are still there;
// false once the owner has gone.
bool closeDeepest(ClosingOwner& closing)
{
    if (!IsWindow(closing.owner))
        return false;
    std::vector<OwnedDialog> owned;
    std::pair<HWND, std::vector<OwnedDialog>*> context{closing.owner, &owned};
    EnumThreadWindows(GetWindowThreadProcessId(closing.owner, nullptr), collectOwnedDialog,
                      reinterpret_cast<LPARAM>(&context));
    int deepest = 0;
    for (const OwnedDialog& dialog : owned)
        deepest = std::max(deepest, dialog.depth);
    for (const OwnedDialog& dialog : owned) {
        if (dialog.depth != deepest)
            continue;
        if (std::find(closing.answered.begin(), closing.answered.end(), dialog.window) != closing.answered.end())
            continue;
        closing.answered.push_back(dialog.window);
        postCancel(dialog.window, dialog.depth);
    }
    return true;
}

void CALLBACK closingTick(HWND, UINT, UINT_PTR timer, DWORD)
{
    std::lock_guard<std::mutex> scope(g_closingLock);
    for (auto it = g_closing.begin(); it != g_closing.end(); ++it) {
        if (it->timer != timer)
            continue;
        if (!closeDeepest(*it)) {
            KillTimer(nullptr, timer);
            g_closing.erase(it);
        }
        return;
    }
    KillTimer(nullptr, timer);
}

// The dialog of that owner has returned: nothing more is closed for it.
void finishClosing(HWND owner)
{
    std::lock_guard<std::mutex> scope(g_closingLock);
    for (auto it = g_closing.begin(); it != g_closing.end(); ++it) {
        if (it->owner != owner)
            continue;
        KillTimer(nullptr, it->timer);
        g_closing.erase(it);
        return;
    }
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
    } else {
        record.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        if (params.multiSelect)
            record.Flags |= OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    }
    const BOOL chosen = params.save ? GetSaveFileNameW(&record) : GetOpenFileNameW(&record);
    finishClosing(record.hwndOwner);
    return chosen != FALSE;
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
    finishClosing(info.hwndOwner);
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
    std::lock_guard<std::mutex> scope(g_closingLock);
    for (const ClosingOwner& closing : g_closing) {
        if (closing.owner == owner)
            return;
    }
    ClosingOwner closing;
    closing.owner = static_cast<HWND>(owner);
    if (!closeDeepest(closing))
        return;
    closing.timer = SetTimer(nullptr, 0, kClosingTickMs, closingTick);
    if (closing.timer != 0)
        g_closing.push_back(std::move(closing));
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
