// Common file dialogs, the shell's folder browser and ShellExecuteW, each replaceable by a runner.
#include "Core/Platform/PlatformDialogs.h"

#include "Win32Private.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>
#include <shellapi.h>

#include <atomic>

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

// The common dialogs and the folder browser are top-level windows of the thread owned by the window
// given to them; a dialog's default handling of WM_CLOSE is its Cancel.
BOOL CALLBACK cancelIfOwned(HWND window, LPARAM owner)
{
    if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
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
    if (owner != nullptr)
        EnumThreadWindows(GetCurrentThreadId(), cancelIfOwned, reinterpret_cast<LPARAM>(owner));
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
