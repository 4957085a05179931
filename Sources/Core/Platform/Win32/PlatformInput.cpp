// Win32 keyboard state, key text, the thread keyboard hook and key injection.
#include "Core/Platform/PlatformInput.h"

#include "Core/Platform/PlatformSystem.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace qor::platform {

namespace {

KeyStateHook g_keyStateHook = nullptr;
ToUnicodeHook g_toUnicodeHook = nullptr;
std::atomic<int> g_installedHooks{0};
std::atomic<bool> g_hooksRefused{false};

} // namespace

bool isKeyDown(int virtualKey)
{
    if (g_keyStateHook)
        return g_keyStateHook(virtualKey);
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

bool isKeyDownNow(int virtualKey)
{
    if (g_keyStateHook)
        return g_keyStateHook(virtualKey);
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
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

KeyboardHook installKeyboardHook(KeyboardHookProc procedure)
{
    if (g_hooksRefused)
        return nullptr;
    HINSTANCE instance = static_cast<HINSTANCE>(moduleInstance());
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, reinterpret_cast<HOOKPROC>(procedure), instance, GetCurrentThreadId());
    if (hook)
        ++g_installedHooks;
    return hook;
}

void removeKeyboardHook(KeyboardHook hook)
{
    if (hook && UnhookWindowsHookEx(static_cast<HHOOK>(hook)))
        --g_installedHooks;
}

intptr_t callNextKeyboardHook(KeyboardHook hook, int code, uintptr_t virtualKey, intptr_t keyFlags)
{
    return CallNextHookEx(static_cast<HHOOK>(hook), code, virtualKey, keyFlags);
}

int installedKeyboardHooks()
{
    return g_installedHooks;
}

void setKeyboardHookRefused(bool refused)
{
    g_hooksRefused = refused;
}

void injectKey(int virtualKey, bool down)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(virtualKey);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC));
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

} // namespace qor::platform
