// Headless keyboard: nothing held unless a test hook says so, and a plain US layout.
#include "Core/Platform/PlatformInput.h"

namespace qor::platform {

namespace {

KeyStateHook g_keyStateHook = nullptr;
ToUnicodeHook g_toUnicodeHook = nullptr;

bool held(const uint8_t state[256], int key)
{
    return (state[key] & 0x80) != 0;
}

// The one unit a key gives with that state, or 0.
char16_t layoutUnit(uint32_t key, const uint8_t state[256])
{
    const bool shift = held(state, kKeyShift);
    const bool control = held(state, kKeyControl);
    if (key >= 'A' && key <= 'Z') {
        if (control)
            return static_cast<char16_t>(key - 'A' + 1);
        return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
    }
    if (key >= '0' && key <= '9' && !control)
        return static_cast<char16_t>(key);
    switch (key) {
    case ' ':
        return u' ';
    case kKeyBack:
        return 8;
    case kKeyTab:
        return 9;
    case kKeyReturn:
        return 13;
    case kKeyEscape:
        return 27;
    default:
        return 0;
    }
}

} // namespace

bool isKeyDown(int virtualKey)
{
    return g_keyStateHook ? g_keyStateHook(virtualKey) : false;
}

void readKeyboardState(uint8_t state[256])
{
    for (int key = 0; key < 256; ++key)
        state[key] = isKeyDown(key) ? 0x80 : 0;
}

int toUnicode(uint32_t virtualKey, uint32_t, const uint8_t state[256], char16_t* buffer, int capacity, uint32_t)
{
    if (g_toUnicodeHook)
        return g_toUnicodeHook(virtualKey, state, buffer, capacity);
    const char16_t unit = layoutUnit(virtualKey, state);
    if (unit == 0 || capacity < 1)
        return 0;
    buffer[0] = unit;
    return 1;
}

void setKeyStateHook(KeyStateHook hook)
{
    g_keyStateHook = hook;
}

void setToUnicodeHook(ToUnicodeHook hook)
{
    g_toUnicodeHook = hook;
}

} // namespace qor::platform
