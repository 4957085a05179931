// Platform layer: module file name, posting window messages, clipboard text, debug output,
// application-data folders, folder queries and the fatal error window.
//
// Win32 (Platform/Win32/PlatformSystem.cpp): thin wrappers over the system calls.
// POSIX (Platform/Posix/PlatformSystem.cpp): headless stand-ins so the portable code runs and is
// tested natively: "windows" are entries of an in-process message queue, the clipboard is a text in
// memory, the fatal error text goes to standard error.
#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace qor::platform {

// A system window (HWND on Win32; an id of the in-process queue on POSIX).
using WindowHandle = void*;

// The system's error code for a window handle that names no window (ERROR_INVALID_WINDOW_HANDLE).
constexpr uint32_t kErrorInvalidWindowHandle = 1400;

// The module instance the entry point received (HINSTANCE on Win32); null until set, which means
// the program itself.
void setModuleInstance(void* instance);
void* moduleInstance();

// Writes the module's file name, zero-terminated when it fits, into buffer (capacity units) and
// returns the number of units written without the terminator, 0 on failure. When the name does not
// fit, returns capacity and sets *truncated (the system's "insufficient buffer" report).
int getModuleFileName(char16_t* buffer, int capacity, bool* truncated);

// Posts a message to a window's queue (PostMessage). Returns 0 on success, else the system error
// code (kErrorInvalidWindowHandle for a window that does not exist, null included). Any thread.
uint32_t postWindowMessage(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam);

// A hidden window of the calling thread that receives posted messages (a message-only window on
// Win32). Null on failure. Destroy it on the same thread.
WindowHandle createMessageWindow();
void destroyMessageWindow(WindowHandle window);
// Removes the oldest posted message of the window from the calling thread's queue without
// dispatching it; false when there is none.
struct PostedMessage {
    uint32_t message;
    uintptr_t firstParam;
    intptr_t secondParam;
};
bool takePostedMessage(WindowHandle window, PostedMessage* out);

// Clipboard in its Unicode text form. Both fail quietly: paste leaves out empty when there is no
// text or the clipboard is held by someone else; copy does nothing when it cannot open it.
void clipboardPasteText(CString& out);
void clipboardCopyText(const CString& text);

// One line to the system's debugger output (standard error on POSIX).
void debugOutput(const CString& text);

// The current user's roaming application-data folder (allUsers false) or the all-users one, as the
// system gives it (backslashes on Win32). False when the system has none.
bool getAppDataFolder(bool allUsers, CString& out);

// Whether a folder exists (an attribute query; the current folder is never changed), and creating
// one folder with default security. Paths are zero-terminated, 8-bit paths widened by code.
bool folderExists(const CString& path);
bool createFolder(const CString& path);

// The fatal error window: a topmost 600 x 600 window centred in the work area, class
// "ErrorWindowClass", with the notice above and the read-only details below; runs its own message
// loop on the calling thread until closed. POSIX writes title, notice and details to standard error.
void runFatalErrorWindow(const CString& title, const CString& notice, const CString& details);

// What the fatal error window showed, read back from the real window after it was built.
struct FatalWindowInfo {
    bool created = false; // the window exists (false on POSIX)
    int x = 0, y = 0, width = 0, height = 0;
    int workAreaRight = 0, workAreaBottom = 0; // the work area the window was centred in
    CString className;
    CString title;
    CString notice;  // text of the static child
    CString details; // text of the edit child
    bool editReadOnly = false;
    bool topmost = false;
};
// Test hook: when set, it is called after the window and its children exist (on POSIX with the
// texts only), then the window is closed as if by the user, so the call returns at once.
// The environment variable QOR_FATAL_WINDOW_AUTOCLOSE=1 closes it the same way without a hook.
using FatalWindowHook = void (*)(const FatalWindowInfo& info);
void setFatalWindowHook(FatalWindowHook hook);

} // namespace qor::platform
