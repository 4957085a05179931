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

    // The hook procedure.
    static intptr_t hookProc(int code, uintptr_t virtualKey, intptr_t keyFlags);
};

} // namespace qor
