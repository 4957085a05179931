/*
 * Keeps one top-level window as the parent of an editor, and runs the calling thread's messages,
 * one timer and message boxes around it. create replaces an earlier window and leaves the new one
 * in m_handle, which the size and position calls work on; without a window they do nothing or
 * answer false. The timer's state is shared by the whole program, and its tick arrives while
 * messages are dispatched, by the pump calls or by a message box's own loop. Windows and their
 * messages belong to a thread, so these calls belong on the thread that made the window.
 */
#include "HostFrame.h"

#include <windows.h>

namespace qor::testhost {
namespace {

constexpr const wchar_t* kClassName = L"Qor Test Host Editor Frame";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// The title of the host's own boxes, by which boxButtons tells them from an effect's.
constexpr const char* kBoxTitle = "testhost";

bool registerClass()
{
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSEXW record{};
    record.cbSize = sizeof(record);
    record.lpfnWndProc = DefWindowProcW;
    record.hInstance = GetModuleHandleW(nullptr);
    record.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    record.lpszClassName = kClassName;
    // A class that is already registered counts as success. The error code is read only when the
    // registration returned 0, as it means nothing otherwise.
    registered = RegisterClassExW(&record) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

// The thread timer's call and its data (startTimer).
UINT_PTR g_timer = 0;
void (*g_tick)(void*) = nullptr;
void* g_tickData = nullptr;

void CALLBACK onTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_tick != nullptr)
        g_tick(g_tickData);
}

// The outer size of a window whose client area is width x height.
SIZE outerSize(int width, int height)
{
    // The adjusted rectangle starts at negative coordinates, because the caption and borders lie
    // outside the client area, so the size is the difference of the edges and not right and bottom
    // alone.
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

bool HostFrame::create(int width, int height)
{
    destroy();
    if (!registerClass()) {
        m_error = GetLastError();
        return false;
    }
    const SIZE size = outerSize(width, height);
    HWND window = CreateWindowExW(0, kClassName, L"testhost editor", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, size.cx,
                                  size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        m_error = GetLastError();
        return false;
    }
    // Shows the frame without activating it, so a run does not take the keyboard focus from
    // another window.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    m_handle = window;
    return true;
}

void HostFrame::resize(int width, int height)
{
    if (m_handle == nullptr)
        return;
    const SIZE size = outerSize(width, height);
    SetWindowPos(static_cast<HWND>(m_handle), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostFrame::pump()
{
    MSG message;
    // The null window takes messages for every window of this thread, the effect's child windows
    // included.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void HostFrame::pumpFor(int milliseconds)
{
    // A negative time counts as 0, and the queue is still emptied once.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(milliseconds > 0 ? milliseconds : 0);
    for (;;) {
        pump();
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return;
        // Waits for what is left: of 50 ms with 20 gone, at most 30. MWMO_INPUTAVAILABLE also
        // returns for input that was seen earlier but is still queued, which would otherwise wait
        // for the next new message.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

void HostFrame::waitForMessages(int milliseconds)
{
    if (milliseconds > 0)
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(milliseconds), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void HostFrame::startTimer(int milliseconds, void (*tick)(void*), void* data)
{
    // There is one set of timer globals, so the earlier timer has to be killed before its id is
    // overwritten.
    stopTimer();
    g_tick = tick;
    g_tickData = data;
    g_timer = SetTimer(nullptr, 0, static_cast<UINT>(milliseconds > 0 ? milliseconds : 1), onTimer);
}

void HostFrame::stopTimer()
{
    if (g_timer != 0)
        KillTimer(nullptr, g_timer);
    g_timer = 0;
    g_tick = nullptr;
    g_tickData = nullptr;
}

int HostFrame::showMessageBox(void* owner, const char* text, BoxButtons buttons)
{
    // A kind other than the two named here gets OK and Cancel. The call blocks until the box is
    // answered, but the box's loop keeps dispatching this thread's messages, so the timer goes on
    // ticking.
    const UINT kind = buttons == BoxButtons::YesNo         ? MB_YESNO
                      : buttons == BoxButtons::YesNoCancel ? MB_YESNOCANCEL
                                                           : MB_OKCANCEL;
    return MessageBoxA(static_cast<HWND>(owner), text, kBoxTitle, kind | MB_ICONQUESTION);
}

void* HostFrame::activeWindow(std::string* title)
{
    HWND window = GetActiveWindow();
    if (title != nullptr) {
        char text[128] = {};
        if (window != nullptr)
            GetWindowTextA(window, text, static_cast<int>(sizeof(text)));
        *title = text;
    }
    return window;
}

std::string HostFrame::boxButtons()
{
    std::string out;
    // Looks at the calling thread's windows only, so it has to run on the thread that shows the
    // box, for instance from the timer's tick while showMessageBox blocks.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            char text[64] = {};
            if (!IsWindowVisible(window) || GetWindowTextA(window, text, static_cast<int>(sizeof(text))) == 0 ||
                lstrcmpA(text, kBoxTitle) != 0)
                return TRUE;
            EnumChildWindows(
                window,
                [](HWND child, LPARAM data) -> BOOL {
                    char name[16] = {}, label[64] = {};
                    RECT rect{};
                    GetClassNameA(child, name, static_cast<int>(sizeof(name)));
                    if (lstrcmpiA(name, "Button") != 0 || !IsWindowVisible(child) || !GetWindowRect(child, &rect))
                        return TRUE;
                    GetWindowTextA(child, label, static_cast<int>(sizeof(label)));
                    std::string& out = *reinterpret_cast<std::string*>(data);
                    // Gives the button's centre in screen coordinates: edges 100 to 180 and 200 to
                    // 224 add "OK at 140,212" for a button labelled OK.
                    out += (out.empty() ? "" : "; ") + std::string(label) + " at " +
                           std::to_string((rect.left + rect.right) / 2) + "," +
                           std::to_string((rect.top + rect.bottom) / 2);
                    return TRUE;
                },
                data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

bool HostFrame::clientOrigin(int& x, int& y) const
{
    POINT origin{0, 0};
    // On failure x and y keep the caller's values.
    if (m_handle == nullptr || !ClientToScreen(static_cast<HWND>(m_handle), &origin))
        return false;
    x = origin.x;
    y = origin.y;
    return true;
}

bool HostFrame::outerRect(int& x, int& y, int& width, int& height) const
{
    RECT rect{};
    if (m_handle == nullptr || !GetWindowRect(static_cast<HWND>(m_handle), &rect))
        return false;
    x = rect.left;
    y = rect.top;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return true;
}

void HostFrame::moveTo(int x, int y)
{
    if (m_handle != nullptr)
        SetWindowPos(static_cast<HWND>(m_handle), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostFrame::destroy()
{
    if (m_handle != nullptr)
        DestroyWindow(static_cast<HWND>(m_handle));
    m_handle = nullptr;
}

} // namespace qor::testhost
