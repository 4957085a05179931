#include "CKeyboardHook.h"

#include "CWindowProc.h"

#include "Core/Platform/PlatformSync.h"

namespace qor {

namespace {

struct HookRecord {
    CCriticalSection lock;
    platform::WindowHandle window = nullptr;
    platform::KeyboardHook hook = nullptr;
};

HookRecord& record()
{
    static HookRecord* state = new HookRecord();
    return *state;
}

// Under the lock: forgets the window and removes the hook.
void release(HookRecord& state)
{
    state.window = nullptr;
    if (state.hook != nullptr) {
        platform::removeKeyboardHook(state.hook);
        state.hook = nullptr;
    }
}

} // namespace

void CKeyboardHook::bind(platform::WindowHandle window)
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    if (state.window != nullptr || state.hook != nullptr)
        release(state);
    state.window = window;
    state.hook = platform::installKeyboardHook(&CKeyboardHook::hookProc);
}

void CKeyboardHook::unbind(platform::WindowHandle window)
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    if (window == nullptr || state.window != window)
        return;
    release(state);
}

bool CKeyboardHook::isBound()
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    return state.hook != nullptr;
}

platform::WindowHandle CKeyboardHook::boundWindow()
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    return state.window;
}

intptr_t CKeyboardHook::hookProc(int code, uintptr_t virtualKey, intptr_t keyFlags)
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    if (code == platform::kHookAction && state.window != nullptr) {
        const bool released = ((static_cast<uintptr_t>(keyFlags) >> 31) & 1) != 0;
        platform::sendWindowMessage(state.window, released ? CWindowProc::kMessageKeyUp : CWindowProc::kMessageKeyDown,
                                    virtualKey, keyFlags);
        return 1;
    }
    return platform::callNextKeyboardHook(state.hook, code, virtualKey, keyFlags);
}

} // namespace qor
