// CKeyboardHook: the one process-wide binding of an editor window to a keyboard hook of the thread
// that bound it. While a view holds the key focus, every key of that thread is taken from the host
// and sent (SendMessage, so it is handled before the hook returns) to the bound window as
// CWindowProc::kMessageKeyDown (0x1401) or kMessageKeyUp (0x1402), with the virtual-key code and the key's
// lParam unchanged; the window procedure turns them into "key-press" and "key-release".
//
// Only keys the system takes from the queue (HC_ACTION) are forwarded: a key that an application
// only peeks at (HC_NOREMOVE) comes again as HC_ACTION, and forwarding both would deliver it twice.
// Other codes, and every key while no window is bound, go on to the next hook.
//
// A system dialog that the editor shows (a file dialog, owned by a hidden window of its own) keeps
// its keys: while the thread's keyboard focus lies in a window that such an owner owns, directly or
// through the owner's owners (the dialog, or a prompt the dialog opened over itself), the keys go on
// to the next hook and so to that window, and the bound view receives none of them. Keys that reach
// any other window of the thread (the host's frame, the editor's own windows) still go to the bound
// window.
//
// Binding a window ends the old binding first, so at most one window receives keys. unbind acts
// only for the bound window. A window is unbound before it is destroyed (CWindowRenderer's
// destroySystemWindow does it for every window), so no dead window keeps the host's keys.
//
// Threading: the lock guards the record; the hook holds it while the bound window handles the key,
// and that window may bind or unbind from inside (the lock is re-entrant). The hook sees only the
// binding thread's keyboard input.
#pragma once

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformWindow.h"

namespace qor {

class CKeyboardHook {
public:
    // Binds the window and installs the hook for the calling thread (a refused hook leaves the
    // window bound with no hook: isBound answers false and no key arrives).
    static void bind(platform::WindowHandle window);
    // Ends the binding when the window is the bound one; another window changes nothing.
    static void unbind(platform::WindowHandle window);
    // Whether a hook is installed.
    static bool isBound();
    // The bound window (null: none).
    static platform::WindowHandle boundWindow();

    // The hidden owner window of a system dialog the editor shows: added when the owner is made,
    // removed before it is destroyed. Null is ignored; an owner added twice counts once.
    static void addDialogOwner(platform::WindowHandle owner);
    static void removeDialogOwner(platform::WindowHandle owner);
    // Whether the calling thread's keyboard focus lies in a window that an added owner owns.
    static bool isFocusInDialog();

    // The hook procedure.
    static intptr_t hookProc(int code, uintptr_t virtualKey, intptr_t keyFlags);
};

} // namespace qor
