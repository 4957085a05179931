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
// close as the user's Cancel closes it, together with the questions and messages that dialog itself
// opened over itself (a save dialog's overwrite prompt, an open dialog's "file not found"): a
// question without Cancel gets its No, which changes nothing. Only those: a window that other code
// opened over them (a message box or dialog of the host's, another plug-in's), whoever owns it (a
// host may own its question by the active window, the dialog), is never closed, answered or
// restyled; it returns what its user chose. Under Windows a dialog window is the dialog's own when it
// was created while a message sent to the dialog or to one of its own windows was being handled,
// with no message loop run inside it since (a Return or a click in the dialog); one the dialog opens
// otherwise (from a posted message, or a second question after the first was answered) counts as
// another's and stays for its user, and code of another's that runs inside the dialog's messages (a
// hook, a subclass, a shell extension) counts as the dialog's (see the source).
// Nothing closes before this returns: each of the dialog's own windows is cancelled once, from its
// own loop, when that loop goes idle (it has handled what was waiting and names its dialog in
// WM_ENTERIDLE) and nothing stands over the window, so from the inside out (a dialog that ended
// under its own question, or while another loop runs above its own, would go on with what its end
// freed); a dialog shown later closes too. While another loop runs above a dialog's own (another
// owner's dialog, a message box or dialog of the host's, a host that runs the thread's messages
// inside a call) the dialog stays as it is, the user may still use it (a choice delivers nothing),
// and it closes as soon as its own loop runs again and goes idle. So it stays while its loop never
// goes idle: while the host's thread always has a timer or message due (a timer whose handler takes
// longer than its period), and, for a system dialog whose loop never names itself in WM_ENTERIDLE,
// until its user closes it (a choice then delivers nothing). The call that shows the outermost
// dialog then returns false.
// Asked until forgetDialogsOf, which the owner window's maker calls before destroying it.
//
// Under Windows the thread's hooks (WH_CBT, WH_GETMESSAGE, WH_CALLWNDPROC, WH_CALLWNDPROCRET) are in
// place while one of these dialogs runs on it or an owner asked for its cancel until forgetDialogsOf,
// and removed with the last: none outlives them, so the module may then be unloaded.
void cancelDialogsOf(WindowHandle owner);
void forgetDialogsOf(WindowHandle owner);
using DialogCancelRunner = void (*)(WindowHandle owner);
void setDialogCancelRunner(DialogCancelRunner runner);

// The dialog windows shown on this thread over owner (for tests and diagnostics): the one owned by
// owner, then the one owned by that dialog (its own question, or a window of another's over it), and
// so on, outermost first. Writes at most capacity
// and returns how many there are; the stand-in shows none.
int listDialogsOf(WindowHandle owner, WindowHandle* out, int capacity);

// Hands address to the shell to open in the default browser (ShellExecuteW, verb "open", no
// owner, shown normally); the text goes as UTF-16. True when the shell accepted it. May block
// while the shell starts the browser.
bool openWebAddress(const CString& address);
using WebAddressRunner = bool (*)(const CString& address);
void setWebAddressRunner(WebAddressRunner runner);

} // namespace qor::platform
