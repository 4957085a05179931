// Win32 keyboard state, mouse buttons, key text, the thread keyboard hook and key and mouse injection.
#include "Core/Platform/PlatformInput.h"

#include "Core/Platform/PlatformSystem.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace qor::platform {

namespace {

KeyStateHook g_keyStateHook = nullptr;
ToUnicodeHook g_toUnicodeHook = nullptr;
MouseButtonHook g_mouseButtonHook = nullptr;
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

bool isMouseButtonDownNow(MouseButton button)
{
    if (g_mouseButtonHook)
        return g_mouseButtonHook(button);
    const auto held = [](int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; };
    int key = VK_LBUTTON;
    switch (button) {
    case MouseButton::Left:
    case MouseButton::Right:
        // GetAsyncKeyState reads the physical buttons. While they are swapped, Windows sends the
        // left-button messages for the physical right button, while Wine (8.0) reports the setting
        // and goes on sending each button's own messages: either main button counts then.
        if (GetSystemMetrics(SM_SWAPBUTTON) != 0)
            return held(VK_LBUTTON) || held(VK_RBUTTON);
        key = button == MouseButton::Left ? VK_LBUTTON : VK_RBUTTON;
        break;
    case MouseButton::Middle:
        key = VK_MBUTTON;
        break;
    case MouseButton::Extra1:
        key = VK_XBUTTON1;
        break;
    case MouseButton::Extra2:
        key = VK_XBUTTON2;
        break;
    }
    return held(key);
}

bool isMouseButtonMessageWaiting()
{
    // The high word: the kinds of message in the queue now, seen or not.
    return (HIWORD(GetQueueStatus(QS_MOUSEBUTTON)) & QS_MOUSEBUTTON) != 0;
}

void setMouseButtonHook(MouseButtonHook hook)
{
    g_mouseButtonHook = hook;
}

bool swapMouseButtons(bool swap)
{
    return SwapMouseButton(swap ? TRUE : FALSE) != FALSE;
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

namespace {

// SendInput's absolute coordinates run from 0 to 65535 over the virtual screen; rounding to the
// nearest keeps the pointer on the pixel asked for at both ends.
LONG normalised(int pixel, int origin, int extent)
{
    if (extent <= 1)
        return 0;
    const long long offset = static_cast<long long>(pixel - origin) * 65535;
    return static_cast<LONG>((offset + (extent - 1) / 2) / (extent - 1));
}

DWORD mouseFlags(MouseInput input)
{
    switch (input) {
    case MouseInput::Move:
        return MOUSEEVENTF_MOVE;
    case MouseInput::LeftDown:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN;
    case MouseInput::LeftUp:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP;
    case MouseInput::RightDown:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_RIGHTDOWN;
    case MouseInput::RightUp:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_RIGHTUP;
    case MouseInput::MiddleDown:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_MIDDLEDOWN;
    case MouseInput::MiddleUp:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_MIDDLEUP;
    case MouseInput::Wheel:
        return MOUSEEVENTF_MOVE | MOUSEEVENTF_WHEEL;
    }
    return MOUSEEVENTF_MOVE;
}

} // namespace

bool injectMouse(MouseInput input, int x, int y, int wheelDelta)
{
    INPUT event = {};
    event.type = INPUT_MOUSE;
    event.mi.dx = normalised(x, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_CXVIRTUALSCREEN));
    event.mi.dy = normalised(y, GetSystemMetrics(SM_YVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
    event.mi.dwFlags = mouseFlags(input) | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    // mouseData is a DWORD that carries the wheel's signed delta.
    event.mi.mouseData = input == MouseInput::Wheel ? static_cast<DWORD>(wheelDelta) : 0;
    return SendInput(1, &event, sizeof(event)) == 1;
}

} // namespace qor::platform
