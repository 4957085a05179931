// Platform layer: the system's common file dialogs (open and save), its folder browser and opening
// a web address in the user's default browser.
//
// Win32 (Platform/Win32/PlatformDialogs.cpp): GetOpenFileNameW and GetSaveFileNameW with
// OPENFILENAMEW, SHBrowseForFolderW with SHGetPathFromIDListW and the shell's allocator, and
// ShellExecuteW with the verb "open".
// POSIX (Platform/Posix/PlatformDialogs.cpp): a headless stand-in. Without a runner set, every
// dialog counts as cancelled and no address is opened.
//
// Runners (both systems): a test sets a runner in place of the system's dialog or shell call, so
// that what surrounds them (owner windows, messages, results) runs without a user. A runner is
// called on the thread that would show the dialog and gets exactly what the system would.
//
// Threading: each call runs on the calling thread and returns when the dialog has closed (the
// system dialogs run their own message loop meanwhile, so the thread's other windows go on).
// Runners are set before any dialog opens and read without a lock.
#pragma once

#include "Core/CString.h"
#include "Core/Platform/PlatformSystem.h"

#include <cstdint>

namespace qor::platform {

// Fixed buffer sizes in UTF-16 units, terminators included.
constexpr int kFileDialogFilterUnits = 2048;
constexpr int kFileDialogNameUnits = 520;
constexpr int kFileDialogFolderUnits = 260;

// One open or save dialog.
struct FileDialogParams {
    WindowHandle owner = nullptr;
    bool save = false;        // GetSaveFileNameW (path must exist, overwrite prompt)
    bool multiSelect = false; // open only: several files (explorer style)
    // The filter list: pairs of zero-terminated description and pattern, ended by one more zero;
    // at most kFileDialogFilterUnits units in all; null for none.
    const char16_t* filter = nullptr;
    uint32_t filterIndex = 0; // 1-based preselected filter; 0 the first
    // Zero-terminated, at most kFileDialogFolderUnits units; null for the system's choice.
    const char16_t* initialFolder = nullptr;
    // kFileDialogNameUnits units. In: the default file name, zero-terminated. Out (confirmed):
    // the chosen path, or with multiSelect the folder then each file name, every string
    // zero-terminated and the list ended by an empty string (a single file gives its full path).
    char16_t* fileBuffer = nullptr;
};

// Shows the dialog owned by params.owner; true when the user confirmed, false on cancel or
// failure (the buffer's content is then undefined).
bool runFileDialog(FileDialogParams& params);
using FileDialogRunner = bool (*)(FileDialogParams& params);
void setFileDialogRunner(FileDialogRunner runner);

// Shows the folder browser owned by owner, with initialFolder selected when it is not empty
// (sent as UTF-16). True with the chosen folder's path (system separators) when one was chosen.
bool runFolderDialog(WindowHandle owner, const CString& initialFolder, CString& folder);
using FolderDialogRunner = bool (*)(WindowHandle owner, const CString& initialFolder, CString& folder);
void setFolderDialogRunner(FolderDialogRunner runner);

// Asks every dialog shown by runFileDialog or runFolderDialog on this thread with that owner to
// close as the user's Cancel closes it, together with every dialog it opened over itself (a save
// dialog's overwrite prompt, a message of its own): a question without Cancel gets its No, which
// changes nothing. Nothing closes before this returns: each dialog is cancelled once, from its own
// loop, when that loop is the one running and nothing it opened is left (a dialog that ended under
// its own question, or while another loop runs above its own, would go on with what its end freed),
// so from the inside out; a dialog shown later closes too. While another loop runs above a dialog's
// own (another owner's dialog, a message box or dialog of the host's, a host that runs the thread's
// messages inside a call) the dialog stays as it is, the user may still use it, and it closes as soon
// as its own loop runs again. The call that shows the outermost dialog then returns false.
// Asked until forgetDialogsOf, which the owner window's maker calls before destroying it.
void cancelDialogsOf(WindowHandle owner);
void forgetDialogsOf(WindowHandle owner);
using DialogCancelRunner = void (*)(WindowHandle owner);
void setDialogCancelRunner(DialogCancelRunner runner);

// The dialogs shown on this thread over owner (for tests and diagnostics): the one owned by owner,
// then the one that dialog opened over itself, and so on, outermost first. Writes at most capacity
// and returns how many there are; the stand-in shows none.
int listDialogsOf(WindowHandle owner, WindowHandle* out, int capacity);

// Hands address to the shell to open in the default browser (ShellExecuteW, verb "open", no
// owner, shown normally); the text goes as UTF-16. True when the shell accepted it. May block
// while the shell starts the browser.
bool openWebAddress(const CString& address);
using WebAddressRunner = bool (*)(const CString& address);
void setWebAddressRunner(WebAddressRunner runner);

} // namespace qor::platform
