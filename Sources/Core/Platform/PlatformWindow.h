// Platform layer: window classes with the framework's own window procedures, hidden tool windows
// whose user data points back to the object that owns them, window timers, and a pump that
// dispatches the calling thread's waiting messages.
//
// Win32 (Platform/Win32/PlatformWindow.cpp): thin wrappers over RegisterClassExW, CreateWindowExW,
// SetTimer and the message functions. The framework's window procedures have a portable signature;
// one Win32 procedure shared by every class registered here forwards each message to the
// procedure of the window's class (looked up by the class atom).
// POSIX (Platform/Posix/PlatformWindow.cpp): a headless stand-in so the portable code runs and is
// tested natively. A "window" is an entry of an in-process table that belongs to the thread that
// created it; posted messages wait in that thread's first-in first-out queue, and timers fire only
// when that thread pumps (pumpThreadMessages), never in the background.
//
// Threading, on both systems: a window and its timers belong to the thread that created the window,
// and its procedure runs only on that thread, from the pump or a message loop. Posting
// (PlatformSystem.h's postWindowMessage) may come from any thread.
#pragma once

#include "Core/CString.h"
#include "Core/Platform/PlatformSystem.h"

#include <cstdint>

namespace qor::platform {

// A framework window procedure: the window, the message and its two parameters; returns the
// message's result. On Win32 the types are those of a WNDPROC.
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam);

// System error codes (Win32 numbering) that callers tell apart.
constexpr uint32_t kErrorCannotFindWindowClass = 1407;
constexpr uint32_t kErrorClassAlreadyExists = 1410;

// The system's timer message; its first parameter is the timer id.
constexpr uint32_t kMessageTimer = 0x0113;

// Class styles (Win32 values).
constexpr uint32_t kClassStyleVerticalRedraw = 0x0001;
constexpr uint32_t kClassStyleHorizontalRedraw = 0x0002;
constexpr uint32_t kClassStyleDoubleClicks = 0x0008;

// Registers a window class under the module instance (PlatformSystem.h): the given name, class
// style and procedure, no extra bytes, no icon, no background brush, no menu, and the system arrow
// cursor when arrowCursor is set. Returns 0 on success, else the system error code
// (kErrorClassAlreadyExists when a class of that name exists in the process).
uint32_t registerWindowClass(const CString& name, uint32_t style, bool arrowCursor, WindowProc procedure);
// Unregisters a class that registerWindowClass registered; false when the system refuses.
bool unregisterWindowClass(const CString& name);

// Creates, on the calling thread, a hidden popup tool window of a registered class: no title,
// position and size 0, no parent, no menu, no creation data. Returns null on failure and stores
// the system error code in error.
WindowHandle createHiddenToolWindow(const CString& className, uint32_t& error);
// Destroys a window of createHiddenToolWindow, on its own thread; its timers stop with it and
// messages still queued for it are dropped. Null is ignored.
void destroyWindow(WindowHandle window);

// The pointer-sized user data of a window (GWLP_USERDATA); null until set.
void setWindowUserData(WindowHandle window, void* data);
void* windowUserData(WindowHandle window);

// The system's default handling of a message; 0 on POSIX. Every class of this layer is registered
// as a Unicode class (RegisterClassExW), so the Unicode default handling (DefWindowProcW) is the
// one that reads texts such as a window title correctly.
intptr_t defaultWindowProc(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam);

// Runs the window's procedure with the message before returning (SendMessageA); 0 when the window
// does not exist.
intptr_t sendWindowMessage(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam);

// Starts (or, for the same window and id, restarts) a timer that sends kMessageTimer with
// firstParam = id to the window every elapseMs milliseconds (the system raises elapses below 10 ms
// to 10 ms). Returns the system's non-zero result on success; 0 on failure, with the system error
// code in error.
uintptr_t startWindowTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, uint32_t& error);
// Stops the timer of that window and id; false when there is none.
bool stopWindowTimer(WindowHandle window, uintptr_t id);

// Dispatches every message that waits for the calling thread's windows, posted messages first in
// the order of posting, then (POSIX) each timer that is due, once; returns how many were
// dispatched. For tests and for code that runs its own short message loop.
int pumpThreadMessages();

// Test hook: when set, called on the calling thread after each successful timer start
// (started true, with its elapse) and each successful stop (started false, elapse 0).
using WindowTimerHook = void (*)(WindowHandle window, uintptr_t id, uint32_t elapseMs, bool started);
void setWindowTimerHook(WindowTimerHook hook);

// Test hook: when set, registerWindowClass first asks it; a non-zero answer is returned as the
// system error code of a failed registration and nothing is registered.
using WindowClassHook = uint32_t (*)(const CString& name);
void setWindowClassHook(WindowClassHook hook);

} // namespace qor::platform
