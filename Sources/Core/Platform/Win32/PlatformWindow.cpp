// Win32 window classes, hidden tool windows, window timers and the message pump.
#include "Core/Platform/PlatformWindow.h"

#include "Win32Private.h"

#include <windows.h>

#include <atomic>

namespace qor::platform {

using win32::instanceOrProgram;
using win32::wideCopy;
using win32::wideText;

namespace {

WindowTimerHook g_timerHook = nullptr;
WindowClassHook g_classHook = nullptr;

// The framework procedure of each class registered here, by class atom. Written when a class is
// registered or unregistered (start-up and unload), read by every message of those classes on any
// thread; the slots are atomics so a reader never sees half an entry.
constexpr int kMaxClasses = 16;
// An atom of 0 marks a free slot, as a registered class has a nonzero atom. Entry i here belongs
// to entry i of g_classProcs.
std::atomic<uint32_t> g_classAtoms[kMaxClasses];
std::atomic<WindowProc> g_classProcs[kMaxClasses];

// Runs for every message of the classes registered here, so it is a short scan without a lock.
// Null means that no slot holds the atom.
WindowProc findProcedure(uint32_t atom)
{
    for (int i = 0; i < kMaxClasses; ++i) {
        if (g_classAtoms[i].load(std::memory_order_acquire) == atom)
            return g_classProcs[i].load(std::memory_order_acquire);
    }
    return nullptr;
}

// Looks for the atom in all slots before taking a free one, so an atom does not end up in two
// slots. Returns false when all 16 slots are taken.
bool storeProcedure(uint32_t atom, WindowProc procedure)
{
    // A class registered again may get its old atom back; its slot is then reused.
    for (int i = 0; i < kMaxClasses; ++i) {
        if (g_classAtoms[i].load(std::memory_order_acquire) == atom) {
            g_classProcs[i].store(procedure, std::memory_order_release);
            return true;
        }
    }
    for (int i = 0; i < kMaxClasses; ++i) {
        if (g_classAtoms[i].load(std::memory_order_acquire) != 0)
            continue;
        // The procedure goes in before the atom. A reader that finds the atom, loaded with
        // acquire, then also sees the procedure; in the other order it could read an empty one.
        g_classProcs[i].store(procedure, std::memory_order_release);
        g_classAtoms[i].store(atom, std::memory_order_release);
        return true;
    }
    return false;
}

// Clears the atom alone. The old procedure stays in the slot but cannot be found, since lookups go
// by atom.
void forgetProcedure(uint32_t atom)
{
    for (int i = 0; i < kMaxClasses; ++i) {
        if (g_classAtoms[i].load(std::memory_order_acquire) == atom)
            g_classAtoms[i].store(0, std::memory_order_release);
    }
}

// The one Win32 procedure of the classes registered here.
LRESULT CALLBACK forwardingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The class atom leads from the window to its procedure. Messages of a class without a stored
    // procedure get the default handling.
    const WindowProc procedure = findProcedure(GetClassWord(window, GCW_ATOM));
    if (!procedure)
        return DefWindowProcW(window, message, wParam, lParam);
    return procedure(window, message, wParam, lParam);
}

} // namespace

// Registers the class with forwardingWindowProc and keeps the given procedure in the slot table.
// Returns 0 on success, else an error code; a nonzero answer from the hook is returned as it is,
// with nothing registered.
uint32_t registerWindowClass(const CString& name, uint32_t style, bool arrowCursor, WindowProc procedure)
{
    if (g_classHook) {
        const uint32_t refused = g_classHook(name);
        if (refused != 0)
            return refused;
    }
    const CString wideName = wideCopy(name);
    WNDCLASSEXW record = {};
    record.cbSize = sizeof(record);
    record.style = style;
    record.lpfnWndProc = forwardingWindowProc;
    record.hInstance = instanceOrProgram();
    if (arrowCursor)
        record.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    record.lpszClassName = wideText(wideName);
    const ATOM atom = RegisterClassExW(&record);
    if (atom == 0)
        return GetLastError();
    // With no free slot the registration is undone, as windows of the class would otherwise
    // silently get default handling.
    if (!storeProcedure(atom, procedure)) {
        UnregisterClassW(wideText(wideName), record.hInstance);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

bool unregisterWindowClass(const CString& name)
{
    const CString wideName = wideCopy(name);
    HINSTANCE instance = instanceOrProgram();
    WNDCLASSEXW record = {};
    record.cbSize = sizeof(record);
    // The atom has to be read before the class goes, because afterwards the name no longer leads
    // to it.
    const ATOM atom = static_cast<ATOM>(GetClassInfoExW(instance, wideText(wideName), &record));
    // This fails while windows of the class still exist. The stored procedure is forgotten only
    // after success, so those windows keep their handling.
    if (!UnregisterClassW(wideText(wideName), instance))
        return false;
    if (atom != 0)
        forgetProcedure(atom);
    return true;
}

WindowHandle createHiddenToolWindow(const CString& className, uint32_t& error)
{
    const CString wideName = wideCopy(className);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, wideText(wideName), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instanceOrProgram(), nullptr);
    error = window ? 0 : GetLastError();
    return window;
}

void destroyWindow(WindowHandle window)
{
    if (window)
        DestroyWindow(static_cast<HWND>(window));
}

void setWindowUserData(WindowHandle window, void* data)
{
    SetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void* windowUserData(WindowHandle window)
{
    return reinterpret_cast<void*>(GetWindowLongPtrA(static_cast<HWND>(window), GWLP_USERDATA));
}

intptr_t defaultWindowProc(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam)
{
    return DefWindowProcW(static_cast<HWND>(window), message, firstParam, secondParam);
}

// Returns after the window has handled the message, even when the window belongs to another
// thread.
intptr_t sendWindowMessage(WindowHandle window, uint32_t message, uintptr_t firstParam, intptr_t secondParam)
{
    return SendMessageA(static_cast<HWND>(window), message, firstParam, secondParam);
}

// With no callback given, ticks arrive as WM_TIMER messages, so the thread must pump. Starting an
// id the window already uses replaces that timer. A result of 0 means failure, and the hook is
// then not told.
uintptr_t startWindowTimer(WindowHandle window, uintptr_t id, uint32_t elapseMs, uint32_t& error)
{
    const UINT_PTR result = SetTimer(static_cast<HWND>(window), id, elapseMs, nullptr);
    error = result ? 0 : GetLastError();
    if (result && g_timerHook)
        g_timerHook(window, id, elapseMs, true);
    return result;
}

// WM_TIMER messages already queued are not removed, so one more tick may arrive after this. The
// hook hears of a stop only if the timer existed.
bool stopWindowTimer(WindowHandle window, uintptr_t id)
{
    if (!KillTimer(static_cast<HWND>(window), id))
        return false;
    if (g_timerHook)
        g_timerHook(window, id, 0, false);
    return true;
}

// Dispatches until the queue is empty and does not wait for more. Messages posted by the handlers
// meanwhile are taken in the same call and counted.
int pumpThreadMessages()
{
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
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
