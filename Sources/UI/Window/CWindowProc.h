// CWindowProc: the window procedure of the UI window class (CWindowClass.h), where the messages of
// every editor window enter the system. Each message the system cares about becomes a named event,
// with a record of integer attributes, raised (CObject::runEvent) on the window's renderer
// (CWindowRenderer.h), whose pointer is the window's user data:
//   WM_ACTIVATE        "activate-window" (low word of wParam not 0) or "deactivate-window"
//   WM_KILLFOCUS       "focus-lost", unless the focus goes to one of the editor's helper windows
//                      or the window of the last focus-giving press is a helper window
//   WM_PAINT           "paint" {"x", "y", "width", "height"}: the update rectangle, painted on the
//                      sender's context (wParam) or between BeginPaint and EndPaint, clipped to the
//                      content size; nothing for an empty update rectangle
//   WM_CLOSE           "close-app" (never passed on, so the system never closes a window itself)
//   WM_ACTIVATEAPP     "close-window" on the open popup when another application becomes active
//   WM_MOUSEMOVE       "mouse-move" {"x", "y" (screen), "is-button-l", "is-button-r", "is-button-m",
//                      "is-alt", "is-ctrl", "is-shift"}; the first move after an entry asks for
//                      WM_MOUSELEAVE
//   buttons L, R, M    "mouse-button" {as above, "button" 'L'/'R'/'M', "is-button-down",
//                      "is-double-click"}; a press takes the keyboard focus while focusOnClick,
//                      unless a modal window blocks the window (the renderer gives it to that one)
//   extra buttons      "mouse-xbutton" {"x", "y", "is-ctrl", "is-shift", "is-xbutton1",
//                      "is-xbutton2", "xbutton" (2 for Win32 XBUTTON1, 1 for XBUTTON2), "button"
//                      'X', "is-button-down", "is-double-click"}
//   WM_MOUSEWHEEL      "mouse-wheel" {"delta" +1 or -1 (a zero delta counts as -1), "x", "y",
//                      modifiers and buttons}
//   WM_MOUSELEAVE      "mouse-exit"
//   0x1401 / 0x1402    "key-press" / "key-release" {"is-alt", "is-ctrl", "is-shift", "keycode"},
//                      once per UTF-16 unit the key gives (keys without text: 0x7F01 to 0x7F13)
//   WM_KEYDOWN         of Escape and Return only (the system's keys while no view holds the key
//                      focus, so the keyboard hook is off): "key-press" as 0x1401 gives it
// Every other message gets the system's default handling; WM_ERASEBKGND is answered with
// 0 at once. A window without a renderer yet gets the default handling. An event's error chain is
// written to the debug log and deleted; the message's result is still 0. Input (moves, buttons,
// the wheel, the leave notice, keys) that comes to a window whose editor the host has closed is
// dropped: the windows may stand until the calls under way return.
//
// Input reaches the views as it comes, also while the editor's thread is inside a call to the host
// that runs the editor's messages: the editor makes no such call with its own work half done (the
// edits it sends wait until its code has returned, CAudioInterfaceClient).
//
// Threading: runs on the thread that created the window (the editor's thread), under the
// floating-point guard.
#pragma once

#include "Core/Platform/PlatformSystem.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CWindowRenderer;

// Whether a button press gives the editor window the keyboard focus: false while the last
// instance made runs in a host whose vendor is exactly "Steinberg". Written by instance set-up.
extern bool focusOnClick;

class CWindowProc {
public:
    // Messages of the keyboard hook: a key went down or up (wParam: its virtual-key code).
    static constexpr uint32_t kMessageKeyDown = 0x1401;
    static constexpr uint32_t kMessageKeyUp = 0x1402;

    // The window procedure of the UI window class.
    static intptr_t uiWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                 intptr_t secondParam);
    // Turns one message into an event on the renderer; result receives the default handling's
    // result for the messages passed to it (and is left alone for the others).
    static CErrorTrace* translateWindowMessage(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                               intptr_t secondParam, CWindowRenderer* renderer, intptr_t& result);
};

} // namespace qor
