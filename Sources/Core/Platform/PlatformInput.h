// Platform layer: the keyboard as the editor reads it: whether a key is held, the whole keyboard
// state, and the text that a key gives with a keyboard state.
//
// Win32 (Platform/Win32/PlatformInput.cpp): GetKeyState, GetKeyboardState and ToUnicode with the
// thread's keyboard layout.
// POSIX (Platform/Posix/PlatformInput.cpp): a headless stand-in: no key is held unless a test says
// so, and the layout is a plain US one: letters (capitals with Shift, 1 to 26 with Ctrl), digits,
// the blank, Backspace (8), Tab (9), Return (13) and Escape (27); every other key gives no text.
//
// Threading: the key state is that of the calling thread's input (Win32); the hooks are set by tests
// before the code under test runs.
#pragma once

#include <cstdint>

namespace qor::platform {

// Virtual-key codes (Win32 values) that the editor names.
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

// Whether the key is held, as the calling thread's last input message saw it (the high bit of
// GetKeyState).
bool isKeyDown(int virtualKey);
// The state of all 256 virtual keys (GetKeyboardState): bit 7 held, bit 0 toggled.
void readKeyboardState(uint8_t state[256]);
// ToUnicode: the UTF-16 units that the key gives with that keyboard state, written to buffer (at
// most capacity units). Returns their count, 0 for a key without text, or a negative number for a
// dead key (which waits for the next key).
int toUnicode(uint32_t virtualKey, uint32_t scanCode, const uint8_t state[256], char16_t* buffer, int capacity,
              uint32_t flags);

// Test hook: when set, isKeyDown and readKeyboardState report the keys it calls held (and nothing
// toggled) in place of the system's state; the text of a key still comes from the layout.
using KeyStateHook = bool (*)(int virtualKey);
void setKeyStateHook(KeyStateHook hook);
// Test hook: when set, toUnicode answers through it in place of the layout (dead keys, keys that
// give several units).
using ToUnicodeHook = int (*)(uint32_t virtualKey, const uint8_t state[256], char16_t* buffer, int capacity);
void setToUnicodeHook(ToUnicodeHook hook);

} // namespace qor::platform
