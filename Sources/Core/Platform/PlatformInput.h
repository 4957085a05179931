// Platform layer: the keyboard and buttons as the editor reads them: whether a key is held, the
// whole keyboard state, the text that a key gives with a keyboard state, the keyboard hook of the
// editor's thread, and the injection of key strokes and mouse input (tests).
//
// Win32 (Platform/Win32/PlatformInput.cpp): GetKeyState, GetAsyncKeyState, GetKeyboardState and
// ToUnicode with the thread's keyboard layout; GetSystemMetrics (SM_SWAPBUTTON) and GetQueueStatus
// for the mouse buttons; SetWindowsHookExA (WH_KEYBOARD, the module's instance, the calling thread),
// CallNextHookEx, UnhookWindowsHookEx; SendInput (keys, and mouse input at absolute positions over
// the virtual screen).
// POSIX (Platform/Posix/PlatformInput.cpp): a headless stand-in: no key is held unless a test says
// so, and the layout is a plain US one: letters (capitals with Shift, 1 to 26 with Ctrl), digits,
// the blank, Backspace (8), Tab (9), Return (13) and Escape (27); every other key gives no text.
// Its keyboard hooks are a chain per thread (the newest called first); an injected key runs the
// calling thread's chain and, unless a hook swallows it, reaches the focused window's procedure as
// WM_KEYDOWN or WM_KEYUP. It has no mouse to inject into: injectMouse answers false, and no button is
// held unless a test's mouse-button hook says so.
//
// Threading: the key state is that of the calling thread's input (Win32); the hooks are set by tests
// before the code under test runs.
#pragma once

#include <cstdint>

namespace qor::platform {

// Virtual-key codes (Win32 values) that the editor names.
constexpr int kKeyLButton = 0x01;
constexpr int kKeyRButton = 0x02;
constexpr int kKeyBack = 0x08;
constexpr int kKeyTab = 0x09;
constexpr int kKeyReturn = 0x0D;
constexpr int kKeyShift = 0x10;
constexpr int kKeyControl = 0x11;
constexpr int kKeyMenu = 0x12; // Alt
constexpr int kKeyEscape = 0x1B;
constexpr int kKeyPrior = 0x21;
constexpr int kKeyNext = 0x22;
constexpr int kKeyEnd = 0x23;
constexpr int kKeyHome = 0x24;
constexpr int kKeyLeft = 0x25;
constexpr int kKeyUp = 0x26;
constexpr int kKeyRight = 0x27;
constexpr int kKeyDown = 0x28;
constexpr int kKeyInsert = 0x2D;
constexpr int kKeyDelete = 0x2E;
constexpr int kKeyOemMinus = 0xBD;  // '-' on a US layout
constexpr int kKeyOemPeriod = 0xBE; // '.' on a US layout

// Whether the key is held, as the calling thread's last input message saw it (the high bit of
// GetKeyState).
bool isKeyDown(int virtualKey);
// Whether the key or button is physically held now (the high bit of GetAsyncKeyState; buttons
// are not swapped for left-handed use). The key-state hook answers when set.
bool isKeyDownNow(int virtualKey);
// The state of all 256 virtual keys (GetKeyboardState): bit 7 held, bit 0 toggled.
void readKeyboardState(uint8_t state[256]);
// ToUnicode: the UTF-16 units that the key gives with that keyboard state, written to buffer (at
// most capacity units). Returns their count, 0 for a key without text, or a negative number for a
// dead key (which waits for the next key).
int toUnicode(uint32_t virtualKey, uint32_t scanCode, const uint8_t state[256], char16_t* buffer, int capacity,
              uint32_t flags);

// The mouse buttons by the messages they send: Left is the button whose presses arrive as left-button
// messages (under Windows the physical right button while the buttons are swapped for left-handed
// use).
enum class MouseButton { Left, Right, Middle, Extra1, Extra2 };
// Whether the button is held now, as the system's input stands at this moment rather than as the
// thread's last message saw it: the high bit of GetAsyncKeyState for the button's virtual key.
// GetAsyncKeyState reads the physical buttons; while SM_SWAPBUTTON is set, Left and Right each
// answer whether either main button is held, since Windows then swaps the messages and Wine does
// not. The mouse-button hook answers when set; without it the POSIX stand-in, which has no mouse,
// holds none.
bool isMouseButtonDownNow(MouseButton button);
// Whether a press or release of any mouse button waits in the calling thread's queue: input that the
// system has taken and the thread has yet to handle (GetQueueStatus, QS_MOUSEBUTTON; the POSIX
// stand-in looks for the button messages posted to the thread's windows).
bool isMouseButtonMessageWaiting();
// When set, isMouseButtonDownNow answers through it in place of the system: for tests, and for
// tools that drive the editor with button messages of their own.
using MouseButtonHook = bool (*)(MouseButton button);
void setMouseButtonHook(MouseButtonHook hook);
// Tests: swaps the mouse buttons for left-handed use, or back (SwapMouseButton, a setting of the
// whole session, to be put back), and returns whether they were swapped before. The POSIX
// stand-in, which has no mouse, changes nothing and answers false.
bool swapMouseButtons(bool swap);

// Test hook: when set, isKeyDown and readKeyboardState report the keys it calls held (and nothing
// toggled) in place of the system's state; the text of a key still comes from the layout.
using KeyStateHook = bool (*)(int virtualKey);
void setKeyStateHook(KeyStateHook hook);
// Test hook: when set, toUnicode answers through it in place of the layout (dead keys, keys that
// give several units).
using ToUnicodeHook = int (*)(uint32_t virtualKey, const uint8_t state[256], char16_t* buffer, int capacity);
void setToUnicodeHook(ToUnicodeHook hook);

// The keyboard hook of the calling thread. The procedure gets the hook code, the virtual-key code
// and the key's lParam (repeat count, scan code, flags; bit 31 set on a release) and returns
// non-zero to discard the key. installKeyboardHook returns null when the system refuses.
using KeyboardHook = void*;
using KeyboardHookProc = intptr_t (*)(int code, uintptr_t virtualKey, intptr_t keyFlags);
constexpr int kHookAction = 0;   // HC_ACTION: a key taken from the queue
constexpr int kHookNoRemove = 3; // HC_NOREMOVE: a key only looked at
KeyboardHook installKeyboardHook(KeyboardHookProc procedure);
void removeKeyboardHook(KeyboardHook hook);
intptr_t callNextKeyboardHook(KeyboardHook hook, int code, uintptr_t virtualKey, intptr_t keyFlags);
// The keyboard hooks installed through installKeyboardHook and not removed, process-wide.
int installedKeyboardHooks();
// Test hook: when set, installKeyboardHook fails.
void setKeyboardHookRefused(bool refused);

// Injects one key stroke as the user's input (SendInput); the caller pumps its messages for it to
// arrive. The POSIX stand-in delivers it at once (see above).
void injectKey(int virtualKey, bool down);

// One piece of mouse input to inject.
enum class MouseInput {
    Move,       // the pointer to the position
    LeftDown,   // the left button pressed at the position
    LeftUp,     // the left button released at the position
    RightDown,  // the right button pressed at the position
    RightUp,    // the right button released at the position
    MiddleDown, // the middle button pressed at the position
    MiddleUp,   // the middle button released at the position
    Wheel,      // the wheel turned at the position by wheelDelta (120 a notch, positive away from the user)
};
// Injects mouse input as the user's (SendInput) at (x, y) in screen pixels: the pointer moves there
// first; the caller pumps its messages for it to arrive. Returns false when the system refused it or
// has no mouse input to inject into (the POSIX stand-in).
bool injectMouse(MouseInput input, int x, int y, int wheelDelta = 0);

} // namespace qor::platform
