// Headless POSIX windows: an in-process table of windows, one first-in first-out queue of posted
// messages per thread, and timers that fire only when their thread pumps. It also serves the
// message windows and the posting of PlatformSystem.h, so every posted message goes through one
// queue, and the table's visible editor windows (PlatformUIWindow.h) get their paint message from
// the pump as the system would send it.
#include "Core/Platform/PlatformWindow.h"

#include "WindowSystemPrivate.h"

#include "Core/Platform/PlatformThread.h"

#include <algorithm>
#include <set>
#include <utility>

namespace qor::platform {

using posix::Clock;
using posix::Posted;
using posix::Timer;
using posix::Window;
using posix::WindowSystem;
using posix::windowSystem;

namespace {

// The system raises shorter timer elapses to this.
constexpr uint32_t kMinimumTimerElapseMs = 10;

// The paint message; the key under which a pump remembers that it sent a window its paint.
constexpr uint32_t kMessagePaint = 0x000F;
constexpr uintptr_t kPaintKey = ~uintptr_t(0);

WindowTimerHook g_timerHook = nullptr;
WindowClassHook g_classHook = nullptr;

uintptr_t id(WindowHandle window)
{
    return posix::idOf(window);
}

WindowHandle handle(uintptr_t id)
{
    return posix::handleOf(id);
}

void removeWindow(WindowSystem& system, WindowHandle window)
{
    auto it = system.windows.find(id(window));
    if (it == system.windows.end())
        return;
    std::deque<Posted>& queue = system.queues[it->second.thread];
    for (auto p = queue.begin(); p != queue.end();) {
        if (p->window == id(window))
            p = queue.erase(p);
        else
            ++p;
    }
    std::erase(system.zOrder, id(window));
    if (system.focus == id(window))
        system.focus = 0;
    system.windows.erase(it);
}

// One step of the pump under the lock: the oldest posted message of the thread, else a paint
// message for a visible window of the thread with something to repaint (once per window and pump),
// else the earliest due timer not fired yet in this pump. False when nothing waits.
bool takeNext(WindowSystem& system, uint32_t thread, std::set<std::pair<uintptr_t, uintptr_t>>& fired,
              WindowProc& procedure, Posted& next)
{
    std::deque<Posted>& queue = system.queues[thread];
    while (!queue.empty()) {
        next = queue.front();
        queue.pop_front();
        auto it = system.windows.find(next.window);
        if (it == system.windows.end() || !it->second.procedure)
            continue;
        procedure = it->second.procedure;
        return true;
    }
    for (auto& [windowId, window] : system.windows) {
        if (window.thread != thread || !window.procedure || !window.visible || window.update.isEmpty())
            continue;
        if (!fired.insert({windowId, kPaintKey}).second)
            continue;
        next = Posted{windowId, PostedMessage{kMessagePaint, 0, 0}};
        procedure = window.procedure;
        return true;
    }
    const Clock::time_point now = Clock::now();
    Timer* due = nullptr;
    for (auto& [windowId, window] : system.windows) {
        if (window.thread != thread || !window.procedure)
            continue;
        for (auto& [timerId, timer] : window.timers) {
            if (timer.due > now || fired.count({windowId, timerId}) != 0)
                continue;
            if (due && due->due <= timer.due)
                continue;
            due = &timer;
            next = Posted{windowId, PostedMessage{kMessageTimer, timerId, 0}};
            procedure = window.procedure;
        }
    }
    if (!due)
        return false;
    due->due = now + std::chrono::milliseconds(due->elapseMs);
    fired.insert({next.window, next.message.firstParam});
    return true;
}

} // namespace

WindowSystem& posix::windowSystem()
{
    // Never destroyed: exit-time destructors of window-class holders still unregister through it.
    static WindowSystem* instance = new WindowSystem();
    return *instance;
}

WindowHandle posix::addWindow(WindowSystem& system, WindowProc procedure)
{
    const uintptr_t windowId = system.nextId;
    system.nextId += 16;
    Window& window = system.windows[windowId];
    window.thread = currentThreadId();
    window.procedure = procedure;
    return posix::handleOf(windowId);
}

// --- PlatformSystem.h: message windows and posting ----------------------------------------------

uint32_t postWindowMessage(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = system.windows.find(id(window));
    if (it == system.windows.end())
        return kErrorInvalidWindowHandle;
    system.queues[it->second.thread].push_back(Posted{id(window), PostedMessage{message, firstParam, secondParam}});
    return 0;
}

WindowHandle createMessageWindow()
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    return posix::addWindow(system, nullptr);
}

void destroyMessageWindow(WindowHandle window)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    removeWindow(system, window);
}

bool takePostedMessage(WindowHandle window, PostedMessage* out)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = system.windows.find(id(window));
    if (it == system.windows.end())
        return false;
    std::deque<Posted>& queue = system.queues[it->second.thread];
    for (auto p = queue.begin(); p != queue.end(); ++p) {
        if (p->window != id(window))
            continue;
        *out = p->message;
        queue.erase(p);
        return true;
    }
    return false;
}

// --- PlatformWindow.h ------------------------------------------------------------------------------

uint32_t registerWindowClass(const CString& name, uint32_t style, bool arrowCursor, WindowProc procedure)
{
    if (g_classHook) {
        const uint32_t refused = g_classHook(name);
        if (refused != 0)
            return refused;
    }
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    if (!system.classes.emplace(posix::keyOf(name), procedure).second)
        return kErrorClassAlreadyExists;
    return 0;
}

bool unregisterWindowClass(const CString& name)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    return system.classes.erase(posix::keyOf(name)) != 0;
}

WindowHandle createHiddenToolWindow(const CString& className, uint32_t& error)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = system.classes.find(posix::keyOf(className));
    if (it == system.classes.end()) {
        error = kErrorCannotFindWindowClass;
        return nullptr;
    }
    error = 0;
    return posix::addWindow(system, it->second);
}

void destroyWindow(WindowHandle window)
{
    if (!window)
        return;
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    removeWindow(system, window);
}

void setWindowUserData(WindowHandle window, void* data)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = system.windows.find(id(window));
    if (it != system.windows.end())
        it->second.userData = data;
}

void* windowUserData(WindowHandle window)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = system.windows.find(id(window));
    return it == system.windows.end() ? nullptr : it->second.userData;
}

intptr_t defaultWindowProc(WindowHandle, uint32_t, uintptr_t, intptr_t)
{
    return 0;
}

intptr_t sendWindowMessage(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam)
{
    WindowProc procedure = nullptr;
    {
        WindowSystem& system = windowSystem();
        std::lock_guard<std::mutex> guard(system.lock);
        auto it = system.windows.find(id(window));
        if (it == system.windows.end())
            return 0;
        procedure = it->second.procedure;
    }
    return procedure ? procedure(window, message, firstParam, secondParam) : 0;
}

uintptr_t startWindowTimer(WindowHandle window, uintptr_t timerId, uint32_t elapseMs, uint32_t& error)
{
    {
        WindowSystem& system = windowSystem();
        std::lock_guard<std::mutex> guard(system.lock);
        auto it = system.windows.find(id(window));
        if (it == system.windows.end()) {
            error = kErrorInvalidWindowHandle;
            return 0;
        }
        const uint32_t elapse = elapseMs < kMinimumTimerElapseMs ? kMinimumTimerElapseMs : elapseMs;
        it->second.timers[timerId] = Timer{elapse, Clock::now() + std::chrono::milliseconds(elapse)};
    }
    error = 0;
    if (g_timerHook)
        g_timerHook(window, timerId, elapseMs, true);
    return timerId != 0 ? timerId : 1;
}

bool stopWindowTimer(WindowHandle window, uintptr_t timerId)
{
    {
        WindowSystem& system = windowSystem();
        std::lock_guard<std::mutex> guard(system.lock);
        auto it = system.windows.find(id(window));
        if (it == system.windows.end() || it->second.timers.erase(timerId) == 0)
            return false;
    }
    if (g_timerHook)
        g_timerHook(window, timerId, 0, false);
    return true;
}

int pumpThreadMessages()
{
    WindowSystem& system = windowSystem();
    const uint32_t thread = currentThreadId();
    std::set<std::pair<uintptr_t, uintptr_t>> fired;
    int count = 0;
    for (;;) {
        WindowProc procedure = nullptr;
        Posted next = {};
        {
            std::lock_guard<std::mutex> guard(system.lock);
            if (!takeNext(system, thread, fired, procedure, next))
                return count;
        }
        procedure(handle(next.window), next.message.message, next.message.firstParam, next.message.secondParam);
        ++count;
    }
}

void setWindowTimerHook(WindowTimerHook hook)
{
    g_timerHook = hook;
}

void setWindowClassHook(WindowClassHook hook)
{
    g_classHook = hook;
}

} // namespace qor::platform
