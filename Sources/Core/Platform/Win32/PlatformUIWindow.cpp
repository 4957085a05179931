// Win32 editor windows: creation, placement, monitors, focus, z-order, quitting and the pointer.
#include "Core/Platform/PlatformUIWindow.h"

#include "Win32Private.h"

#include <windows.h>

#include <atomic>

namespace qor::platform {

namespace {

PixelRect fromRect(const RECT& rect)
{
    return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

RECT toRect(const PixelRect& rect)
{
    return RECT{rect.left, rect.top, rect.right, rect.bottom};
}

HWND hwnd(WindowHandle window)
{
    return static_cast<HWND>(window);
}

// Like the other text reads, sizes the string from the reported length and then cuts it to what
// was copied. The string is 16-bit even when it is empty.
CString titleOf(HWND window)
{
    CString title;
    title.assignUtf16(u"");
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return title;
    title.resize(length, false);
    const int got = GetWindowTextW(window, reinterpret_cast<wchar_t*>(title.buffer16()), length + 1);
    title.resize(got > 0 ? got : 0, true);
    return title;
}

// Carries the caller's array through EnumDisplayMonitors. The count goes on past the capacity, so
// it tells how many monitors there are, not how many were stored.
struct MonitorList {
    MonitorArea* out;
    int capacity;
    int count;
};

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    MonitorList& list = *reinterpret_cast<MonitorList*>(data);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    // A monitor that cannot be queried is left out of the count; TRUE keeps the enumeration going.
    if (!GetMonitorInfoA(monitor, &info))
        return TRUE;
    if (list.count < list.capacity)
        list.out[list.count] = MonitorArea{fromRect(info.rcMonitor), fromRect(info.rcWork)};
    ++list.count;
    return TRUE;
}

// Shows minus hides requested through showCursor. It is separate from the system's own display
// counter, which showCursor returns.
std::atomic<int32_t> g_displayBalance{0};
InvalidateHook g_invalidateHook = nullptr;

} // namespace

// The class must already be registered under the same instance. The window starts without a title,
// and error is 0 on success, else the Windows error code. For a style without WS_CHILD, parent
// acts as the owner.
WindowHandle createWindow(const CString& className, uint32_t exStyle, uint32_t style, int32_t x, int32_t y,
                          int32_t width, int32_t height, WindowHandle parent, uint32_t& error)
{
    const CString wideName = win32::wideCopy(className);
    HWND window = CreateWindowExW(exStyle, win32::wideText(wideName), nullptr, style, x, y, width, height, hwnd(parent),
                                  nullptr, win32::instanceOrProgram(), nullptr);
    error = window ? 0 : GetLastError();
    return window;
}

void setWindowText(WindowHandle window, const CString& text)
{
    const CString wide = win32::wideCopy(text);
    SetWindowTextW(hwnd(window), win32::wideText(wide));
}

void showWindow(WindowHandle window, int command)
{
    ShowWindow(hwnd(window), command);
}

bool setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    // The null second argument equals HWND_TOP, so the window also rises to the top of the z-order
    // unless flags contain SWP_NOZORDER.
    return SetWindowPos(hwnd(window), nullptr, x, y, width, height, flags) != 0;
}

// On failure, a null window included, out keeps its value.
bool getWindowRect(WindowHandle window, PixelRect& out)
{
    RECT rect = {};
    if (!window || !GetWindowRect(hwnd(window), &rect))
        return false;
    out = fromRect(rect);
    return true;
}

bool getDesktopRect(PixelRect& out)
{
    return getWindowRect(GetDesktopWindow(), out);
}

bool getMonitorWorkArea(const PixelRect& area, PixelRect& out)
{
    const RECT rect = toRect(area);
    // Picks the monitor that shares the largest part of the area, or the nearest one when the area
    // lies off every screen.
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (!monitor)
        return false;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, &info))
        return false;
    out = fromRect(info.rcWork);
    return true;
}

// Returns the number of monitors found, which may exceed the capacity: with room for 2 and 3
// monitors present, it fills 2 entries and returns 3. A capacity of 0 just counts.
int listMonitors(MonitorArea* out, int capacity)
{
    MonitorList list{out, capacity, 0};
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list));
    return list.count;
}

// Does nothing here; listMonitors reports what the system enumerates.
void setTestMonitors(const MonitorArea*, int) {}

void setCursorPos(int32_t x, int32_t y)
{
    SetCursorPos(x, y);
}

bool getCursorPos(int32_t& x, int32_t& y)
{
    POINT point = {};
    if (!GetCursorPos(&point))
        return false;
    x = point.x;
    y = point.y;
    return true;
}

// The system counts shows and hides, and the pointer is visible while that count is 0 or more.
// Each hide therefore needs a matching show.
int32_t showCursor(bool show)
{
    g_displayBalance += show ? 1 : -1;
    return ShowCursor(show ? TRUE : FALSE);
}

int32_t cursorDisplayBalance()
{
    return g_displayBalance;
}

// The limits are screen coordinates and stay in force until they are replaced or released.
void confinePointer(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const RECT rect = {left, top, right, bottom};
    ClipCursor(&rect);
}

void releasePointerConfinement()
{
    ClipCursor(nullptr);
}

bool getPointerConfinement(PixelRect& out)
{
    RECT rect = {};
    if (!GetClipCursor(&rect))
        return false;
    out = fromRect(rect);
    return true;
}

void setCapture(WindowHandle window)
{
    SetCapture(hwnd(window));
}

void releaseCapture()
{
    ReleaseCapture();
}

WindowHandle captureWindow()
{
    // GetCapture knows the calling thread's windows only; a capture held by another thread gives
    // null.
    return GetCapture();
}

void invalidateWindowRect(WindowHandle window, const PixelRect& rect)
{
    const RECT area = toRect(rect);
    // FALSE keeps the background from being erased before the repaint.
    InvalidateRect(hwnd(window), &area, FALSE);
    if (g_invalidateHook)
        g_invalidateHook(window, &rect, 1);
}

// Joins the rectangles into one region so that the window is invalidated by a single call. The
// hook still receives the separate rectangles.
void invalidateWindowRects(WindowHandle window, const PixelRect* rects, int count)
{
    if (count <= 0)
        return;
    // The region lives in this process; only InvalidateRgn reaches the window manager.
    HRGN region = count > 1 ? CreateRectRgn(rects[0].left, rects[0].top, rects[0].right, rects[0].bottom) : nullptr;
    // A scratch region that the loop refills for each further rectangle, so one object serves them
    // all.
    HRGN part = region ? CreateRectRgn(0, 0, 0, 0) : nullptr;
    if (region && part) {
        for (int i = 1; i < count; ++i) {
            SetRectRgn(part, rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
            CombineRgn(region, region, part, RGN_OR);
        }
        InvalidateRgn(hwnd(window), region, FALSE);
    } else {
        // Reached for a single rectangle, where a region gains nothing, and when a region could
        // not be created.
        for (int i = 0; i < count; ++i) {
            const RECT area = toRect(rects[i]);
            InvalidateRect(hwnd(window), &area, FALSE);
        }
    }
    // InvalidateRgn does not take the region over, so both regions are deleted here.
    if (part)
        DeleteObject(part);
    if (region)
        DeleteObject(region);
    if (g_invalidateHook)
        g_invalidateHook(window, rects, count);
}

void setInvalidateHook(InvalidateHook hook)
{
    g_invalidateHook = hook;
}

// Asks for one WM_MOUSELEAVE. The request ends when that message is generated, so it must be made
// again after the pointer returns.
bool trackMouseLeave(WindowHandle window)
{
    TRACKMOUSEEVENT request = {};
    request.cbSize = sizeof(request);
    request.dwFlags = TME_LEAVE;
    request.hwndTrack = hwnd(window);
    request.dwHoverTime = 0;
    return TrackMouseEvent(&request) != 0;
}

void setFocusWindow(WindowHandle window)
{
    SetFocus(hwnd(window));
}

WindowHandle focusedWindow()
{
    return GetFocus();
}

// Starts at the window's top-level ancestor and follows the owner chain upwards. A child control
// thus counts through its top-level window, and a top-level window counts as owned by itself. The
// owner must be top-level too, or nothing on the chain matches it.
bool isWindowOwnedBy(WindowHandle window, WindowHandle owner)
{
    if (window == nullptr || owner == nullptr)
        return false;
    HWND current = GetAncestor(hwnd(window), GA_ROOT);
    // The limit of 64 steps keeps the walk finite even if windows change while it runs.
    for (int step = 0; current != nullptr && step < 64; ++step) {
        if (current == hwnd(owner))
            return true;
        current = GetWindow(current, GW_OWNER);
    }
    return false;
}

void bringWindowToFront(WindowHandle window)
{
    // Raises the window without moving, resizing or activating it, so the focus stays where it is.
    SetWindowPos(hwnd(window), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

WindowHandle windowBelow(WindowHandle window)
{
    return GetWindow(hwnd(window), GW_HWNDNEXT);
}

void postQuit(int exitCode)
{
    PostQuitMessage(exitCode);
}

// Looks for WM_QUIT alone and leaves other messages queued. The exit code is dropped.
bool takeQuitMessage()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Returns false for a handle that is no window and leaves out untouched. If reading the rectangle
// fails, the result is false too, but the other fields are already written.
bool describeWindow(WindowHandle window, WindowDescription& out)
{
    HWND handle = hwnd(window);
    if (!IsWindow(handle))
        return false;
    out.style = static_cast<uint32_t>(GetWindowLongPtrW(handle, GWL_STYLE));
    out.exStyle = static_cast<uint32_t>(GetWindowLongPtrW(handle, GWL_EXSTYLE));
    // This holds the parent of a child window, or the owner of a top-level one.
    out.parent = reinterpret_cast<WindowHandle>(GetWindowLongPtrW(handle, GWLP_HWNDPARENT));
    out.visible = IsWindowVisible(handle) != 0;
    out.title = titleOf(handle);
    return getWindowRect(window, out.rect);
}

} // namespace qor::platform
