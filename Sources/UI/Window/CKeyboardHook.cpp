/*
 * Keeps one record for the process: the bound window, its keyboard hook and the owners of system
 * dialogs. Binding installs the hook, whose procedure sends a key to the bound window or passes it
 * on when the code is no action, no window is bound or the focus lies in a dialog. Each public
 * method holds the record's lock for its whole body, and the helpers that take the record rely on
 * that.
 */
#include "CKeyboardHook.h"

#include "CWindowProc.h"

#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformUIWindow.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

struct HookRecord {
    CCriticalSection lock;
    platform::WindowHandle window = nullptr;
    platform::KeyboardHook hook = nullptr;
    std::vector<platform::WindowHandle> dialogOwners;
};

HookRecord& record()
{
    // Allocated at first use and never deleted, so the lock and the list stay usable for calls
    // made during static destruction.
    static HookRecord* state = new HookRecord();
    return *state;
}

// Under the lock: forgets the window and removes the hook.
void release(HookRecord& state)
{
    state.window = nullptr;
    // Tested apart from the window, because a refused installation leaves a window bound with no
    // hook.
    if (state.hook != nullptr) {
        platform::removeKeyboardHook(state.hook);
        state.hook = nullptr;
    }
}

// Under the lock: whether the focus lies in a window that one of the dialog owners owns.
bool focusInDialog(const HookRecord& state)
{
    // With no dialog owner listed, the focus need not be asked for on each key.
    if (state.dialogOwners.empty())
        return false;
    const platform::WindowHandle focus = platform::focusedWindow();
    if (focus == nullptr)
        return false;
    return std::any_of(state.dialogOwners.begin(), state.dialogOwners.end(),
                       [focus](platform::WindowHandle owner) { return platform::isWindowOwnedBy(focus, owner); });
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
    // A late unbind from a window that another has replaced must not end the newer binding.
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

void CKeyboardHook::addDialogOwner(platform::WindowHandle owner)
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    if (owner != nullptr &&
        std::find(state.dialogOwners.begin(), state.dialogOwners.end(), owner) == state.dialogOwners.end())
        state.dialogOwners.push_back(owner);
}

void CKeyboardHook::removeDialogOwner(platform::WindowHandle owner)
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    state.dialogOwners.erase(std::remove(state.dialogOwners.begin(), state.dialogOwners.end(), owner),
                             state.dialogOwners.end());
}

bool CKeyboardHook::isFocusInDialog()
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    return focusInDialog(state);
}

intptr_t CKeyboardHook::hookProc(int code, uintptr_t virtualKey, intptr_t keyFlags)
{
    HookRecord& state = record();
    CCriticalSection::CScope scope(state.lock);
    if (code == platform::kHookAction && state.window != nullptr && !focusInDialog(state)) {
        // Bit 31 of the flags is 0 for a key going down and 1 for one coming up: 0xC0000001
        // shifted right by 31 leaves 1, so the key was released. The mask drops higher bits where
        // the type has 64.
        const bool released = ((static_cast<uintptr_t>(keyFlags) >> 31) & 1) != 0;
        platform::sendWindowMessage(state.window, released ? CWindowProc::kMessageKeyUp : CWindowProc::kMessageKeyDown,
                                    virtualKey, keyFlags);
        // A nonzero result stops the system from delivering the key further, so the host does not
        // act on it too.
        return 1;
    }
    return platform::callNextKeyboardHook(state.hook, code, virtualKey, keyFlags);
}

} // namespace qor
