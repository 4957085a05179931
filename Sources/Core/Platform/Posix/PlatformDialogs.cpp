// Headless dialogs and shell: without a runner every dialog is cancelled and nothing is opened.
#include "Core/Platform/PlatformDialogs.h"

#include <atomic>

namespace qor::platform {

namespace {

// Null means no runner. The pointers are atomic so that one thread can set a runner while another
// opens a dialog; each set function below swaps the whole pointer, and null takes the runner out
// again.
std::atomic<FileDialogRunner> g_fileDialogRunner{nullptr};
std::atomic<FolderDialogRunner> g_folderDialogRunner{nullptr};
std::atomic<WebAddressRunner> g_webAddressRunner{nullptr};
std::atomic<DialogCancelRunner> g_dialogCancelRunner{nullptr};

} // namespace

bool runFileDialog(FileDialogParams& params)
{
    // Loaded once into a local, so that the null test and the call use the same pointer even if
    // another thread replaces the runner in between.
    const FileDialogRunner runner = g_fileDialogRunner.load();
    return runner != nullptr && runner(params);
}

void setFileDialogRunner(FileDialogRunner runner)
{
    g_fileDialogRunner.store(runner);
}

bool runFolderDialog(WindowHandle owner, const CString& initialFolder, CString& folder)
{
    const FolderDialogRunner runner = g_folderDialogRunner.load();
    // Without a runner, folder keeps the caller's value.
    return runner != nullptr && runner(owner, initialFolder, folder);
}

void setFolderDialogRunner(FolderDialogRunner runner)
{
    g_folderDialogRunner.store(runner);
}

void cancelDialogsOf(WindowHandle owner)
{
    if (const DialogCancelRunner runner = g_dialogCancelRunner.load())
        runner(owner);
}

void forgetDialogsOf(WindowHandle) {}

void setDialogCancelRunner(DialogCancelRunner runner)
{
    g_dialogCancelRunner.store(runner);
}

int listDialogsOf(WindowHandle, WindowHandle*, int)
{
    // No list of open dialogs is kept here, so the caller's array is not written.
    return 0;
}

bool openWebAddress(const CString& address)
{
    const WebAddressRunner runner = g_webAddressRunner.load();
    return runner != nullptr && runner(address);
}

void setWebAddressRunner(WebAddressRunner runner)
{
    g_webAddressRunner.store(runner);
}

} // namespace qor::platform
