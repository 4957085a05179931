// Headless keyboard and mouse buttons: nothing held unless a test hook says so, a plain US layout,
// keyboard hooks as a chain per thread, injected keys delivered at once and no mouse to inject into.
#include "Core/Platform/PlatformInput.h"

#include "WindowSystemPrivate.h"

#include "Core/Platform/PlatformThread.h"
#include "Core/Platform/PlatformWindow.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace qor::platform {

namespace {

KeyStateHook g_keyStateHook = nullptr;
ToUnicodeHook g_toUnicodeHook = nullptr;
MouseButtonHook g_mouseButtonHook = nullptr;

constexpr uint32_t kMessageKeyDown = 0x0100;
constexpr uint32_t kMessageKeyUp = 0x0101;
// The button messages: the left, right and middle buttons' (0x0201 to 0x0209) and the extra
// buttons' (0x020B to 0x020D); the wheel's 0x020A between them is none.
constexpr uint32_t kFirstButtonMessage = 0x0201;
constexpr uint32_t kLastButtonMessage = 0x020D;
constexpr uint32_t kMessageWheel = 0x020A;

// One installed hook: its procedure and the thread whose keys it sees.
struct Hook {
    KeyboardHookProc procedure;
    uint32_t thread;
};

struct Hooks {
    std::mutex lock;
    std::vector<Hook*> chain; // newest first
    bool refused = false;
};

Hooks& hooks()
{
    static Hooks* table = new Hooks();
    return *table;
}

// The hook after `after` (null: the first) of the thread, or null at the end of its chain.
Hook* nextHook(uint32_t thread, const Hook* after)
{
    Hooks& table = hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.chain.begin();
    if (after != nullptr) {
        it = std::find(table.chain.begin(), table.chain.end(), after);
        if (it != table.chain.end())
            ++it;
    }
    for (; it != table.chain.end(); ++it) {
        if ((*it)->thread == thread)
            return *it;
    }
    return nullptr;
}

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
    case kKeyOemMinus:
        return control ? 0 : shift ? u'_' : u'-';
    case kKeyOemPeriod:
        return control ? 0 : shift ? u'>' : u'.';
    default:
        return 0;
    }
}

} // namespace

bool isKeyDown(int virtualKey)
{
    return g_keyStateHook ? g_keyStateHook(virtualKey) : false;
}

bool isKeyDownNow(int virtualKey)
{
    return isKeyDown(virtualKey);
}

bool isMouseButtonDownNow(MouseButton button)
{
    return g_mouseButtonHook ? g_mouseButtonHook(button) : false;
}

bool isMouseButtonMessageWaiting()
{
    posix::WindowSystem& system = posix::windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    const auto queue = system.queues.find(currentThreadId());
    if (queue == system.queues.end())
        return false;
    return std::any_of(queue->second.begin(), queue->second.end(), [](const posix::Posted& posted) {
        const uint32_t message = posted.message.message;
        return message >= kFirstButtonMessage && message <= kLastButtonMessage && message != kMessageWheel;
    });
}

void setMouseButtonHook(MouseButtonHook hook)
{
    g_mouseButtonHook = hook;
}

bool swapMouseButtons(bool)
{
    return false;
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

KeyboardHook installKeyboardHook(KeyboardHookProc procedure)
{
    Hooks& table = hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    if (table.refused)
        return nullptr;
    Hook* hook = new Hook{procedure, currentThreadId()};
    table.chain.insert(table.chain.begin(), hook);
    return hook;
}

void removeKeyboardHook(KeyboardHook hook)
{
    Hooks& table = hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = std::find(table.chain.begin(), table.chain.end(), static_cast<Hook*>(hook));
    if (it == table.chain.end())
        return;
    delete *it;
    table.chain.erase(it);
}

intptr_t callNextKeyboardHook(KeyboardHook hook, int code, uintptr_t virtualKey, intptr_t keyFlags)
{
    Hook* next = nextHook(currentThreadId(), static_cast<Hook*>(hook));
    return next ? next->procedure(code, virtualKey, keyFlags) : 0;
}

int installedKeyboardHooks()
{
    Hooks& table = hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    return static_cast<int>(table.chain.size());
}

void setKeyboardHookRefused(bool refused)
{
    Hooks& table = hooks();
    std::lock_guard<std::mutex> guard(table.lock);
    table.refused = refused;
}

void injectKey(int virtualKey, bool down)
{
    // Repeat count 1, no scan code; a release has the previous-state and transition bits set.
    const intptr_t flags = down ? 1 : static_cast<intptr_t>(0xC0000001u);
    if (Hook* first = nextHook(currentThreadId(), nullptr)) {
        if (first->procedure(kHookAction, static_cast<uintptr_t>(virtualKey), flags) != 0)
            return;
    }
    WindowHandle focus = nullptr;
    {
        posix::WindowSystem& system = posix::windowSystem();
        std::lock_guard<std::mutex> guard(system.lock);
        focus = posix::handleOf(system.focus);
    }
    if (focus != nullptr)
        sendWindowMessage(focus, down ? kMessageKeyDown : kMessageKeyUp, static_cast<uintptr_t>(virtualKey), flags);
}

bool injectMouse(MouseInput, int, int, int)
{
    // The headless screen has no pointer that input could move; tests drive windows directly.
    return false;
}

} // namespace qor::platform
