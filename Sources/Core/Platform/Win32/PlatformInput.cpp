// Win32 keyboard state and key text.
#include "Core/Platform/PlatformInput.h"

#include <windows.h>

#include <cstring>

namespace qor::platform {

namespace {

KeyStateHook g_keyStateHook = nullptr;
ToUnicodeHook g_toUnicodeHook = nullptr;

} // namespace

bool isKeyDown(int virtualKey)
{
    if (g_keyStateHook)
        return g_keyStateHook(virtualKey);
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

void readKeyboardState(uint8_t state[256])
{
    if (!g_keyStateHook) {
        if (!GetKeyboardState(state))
            std::memset(state, 0, 256);
        return;
    }
    for (int key = 0; key < 256; ++key)
        state[key] = g_keyStateHook(key) ? 0x80 : 0;
}

int toUnicode(uint32_t virtualKey, uint32_t scanCode, const uint8_t state[256], char16_t* buffer, int capacity,
              uint32_t flags)
{
    if (g_toUnicodeHook)
        return g_toUnicodeHook(virtualKey, state, buffer, capacity);
    return ToUnicode(virtualKey, scanCode, state, reinterpret_cast<wchar_t*>(buffer), capacity, flags);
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
