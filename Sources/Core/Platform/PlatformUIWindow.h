// Platform layer: the editor's visible windows (the main window inside the host's editor frame and
// the popups), their placement on the screen, keyboard focus, mouse-leave tracking, the z-order and
// the monitors; the mouse pointer (position, visibility, capture).
//
// Win32 (Platform/Win32/PlatformUIWindow.cpp): thin wrappers over CreateWindowExW, SetWindowTextW,
// ShowWindow, SetWindowPos, GetWindowRect, GetDesktopWindow, MonitorFromRect with GetMonitorInfoA,
// EnumDisplayMonitors, InvalidateRect, InvalidateRgn (a region made with CreateRectRgn and
// CombineRgn), TrackMouseEvent, SetFocus, GetFocus, GetAncestor, GetWindow (GW_HWNDNEXT, GW_OWNER),
// PostQuitMessage, SetCursorPos, GetCursorPos, ShowCursor, ClipCursor, GetClipCursor, SetCapture and
// ReleaseCapture.
// POSIX (Platform/Posix/PlatformWindow.cpp): the headless stand-in's windows also carry a screen
// rectangle, a parent, styles, a title, a visible flag, a pixel surface of their size and an update
// region; the screen is one 1024 x 768 monitor whose work area is the whole screen (as Wine's null
// display driver shows it) unless a test gives a list of monitors; the z-order is one list, newest
// and shown windows on top; the pointer is a recorded position (0, 0 at start), display counter,
// confinement rectangle and capture window.
//
// Threading: a window is used on the thread that created it.
#pragma once

#include "Core/CString.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformSystem.h"

#include <cstdint>

namespace qor::platform {

// Window styles and extended styles (Win32 values).
constexpr uint32_t kStyleChild = 0x40000000;
constexpr uint32_t kStylePopup = 0x80000000;
constexpr uint32_t kStyleClipSiblings = 0x04000000;
constexpr uint32_t kStyleVisible = 0x10000000;
constexpr uint32_t kExStyleTopmost = 0x00000008;
constexpr uint32_t kExStyleToolWindow = 0x00000080;

// ShowWindow commands.
constexpr int kShowNoActivate = 4;
constexpr int kShow = 5;

// SetWindowPos flags.
constexpr uint32_t kPosNoSize = 0x0001;
constexpr uint32_t kPosNoMove = 0x0002;
constexpr uint32_t kPosNoZOrder = 0x0004;
constexpr uint32_t kPosNoActivate = 0x0010;
constexpr uint32_t kPosNoCopyBits = 0x0100;
constexpr uint32_t kPosNoOwnerZOrder = 0x0200;
constexpr uint32_t kPosNoSendChanging = 0x0400;

// Creates a window of a registered class (PlatformWindow.h) on the calling thread: extended style,
// style, position and size in pixels (screen coordinates, or the parent's client coordinates for a
// child), parent or owner (may be null); no title, no menu, no creation data. A window without
// kStyleVisible stays hidden until showWindow. Null on failure, with the system error code in
// error. destroyWindow (PlatformWindow.h) ends it.
WindowHandle createWindow(const CString& className, uint32_t exStyle, uint32_t style, int32_t x, int32_t y,
                          int32_t width, int32_t height, WindowHandle parent, uint32_t& error);
void setWindowText(WindowHandle window, const CString& text);
void showWindow(WindowHandle window, int command);
// SetWindowPos with no insert-after window. False when the system refuses.
bool setWindowPos(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
// The window's outer rectangle in screen pixels; false when the window does not exist.
bool getWindowRect(WindowHandle window, PixelRect& out);
// The desktop window's rectangle.
bool getDesktopRect(PixelRect& out);
// The work area of the monitor nearest to the rectangle (MONITOR_DEFAULTTONEAREST); false when the
// system gives none.
bool getMonitorWorkArea(const PixelRect& area, PixelRect& out);
// One monitor: its whole rectangle and its work area (without task bars).
struct MonitorArea {
    PixelRect monitor;
    PixelRect work;
};
// The monitors in the system's order; writes at most capacity and returns how many there are.
int listMonitors(MonitorArea* out, int capacity);
// Test hook (POSIX stand-in; Win32 ignores it): the monitors from now on; a count of 0 restores
// the one 1024 x 768 screen. getMonitorWorkArea then answers the monitor that overlaps the
// rectangle most, or the nearest one.
void setTestMonitors(const MonitorArea* monitors, int count);

// The mouse pointer in screen pixels.
void setCursorPos(int32_t x, int32_t y);
bool getCursorPos(int32_t& x, int32_t& y);
// ShowCursor: raises (show) or lowers the display counter and returns its new value; the pointer
// shows while the counter is at least 0.
int32_t showCursor(bool show);
// The display counter as this module's calls left it (0 when they are balanced).
int32_t cursorDisplayBalance();
// Keeps the pointer inside a rectangle of screen pixels (right and bottom excluded) until
// releasePointerConfinement (ClipCursor). The confinement is the whole system's: the window that
// set it must lift it.
void confinePointer(int32_t left, int32_t top, int32_t right, int32_t bottom);
void releasePointerConfinement();
// The rectangle the pointer is kept in (GetClipCursor): the whole screen when nothing confines it.
bool getPointerConfinement(PixelRect& out);
// Sends every mouse message to the window until releaseCapture; captureWindow is the window that
// holds the capture (null: none).
void setCapture(WindowHandle window);
void releaseCapture();
WindowHandle captureWindow();

// Marks a rectangle of the client area for repainting, without erasing the background.
void invalidateWindowRect(WindowHandle window, const PixelRect& rect);
// Marks the union of count rectangles for repainting, without erasing the background, in one call
// to the system (under Wine each call is a request to its server). Nothing when count is 0.
void invalidateWindowRects(WindowHandle window, const PixelRect* rects, int count);
// Test hook: when set, called after each of the two calls above with the window and its rectangles.
using InvalidateHook = void (*)(WindowHandle window, const PixelRect* rects, int count);
void setInvalidateHook(InvalidateHook hook);
// Asks for one WM_MOUSELEAVE when the pointer leaves the window (TrackMouseEvent, TME_LEAVE).
bool trackMouseLeave(WindowHandle window);
// Gives the window the keyboard focus (SetFocus); focusedWindow is the window that holds it.
void setFocusWindow(WindowHandle window);
WindowHandle focusedWindow();
// Whether the window lies in what owner owns: the top-level window that holds it (itself, or the
// window its chain of parents ends in: GetAncestor with GA_ROOT) is owner or is owned by owner,
// directly or through the owner's owners (GetWindow with GW_OWNER, up to 64 steps). The stand-in
// follows each window's parent, which is the owner of a popup. False for a null window or owner.
bool isWindowOwnedBy(WindowHandle window, WindowHandle owner);
// Puts the window at the top of the z-order of windows that are not topmost, above the windows it
// belongs to, without activating it (SetWindowPos with HWND_TOP and SWP_NOACTIVATE). The stand-in
// moves it to the top of its order.
void bringWindowToFront(WindowHandle window);
// The window below this one in the z-order (GetWindow with GW_HWNDNEXT); null at the bottom.
WindowHandle windowBelow(WindowHandle window);
// Posts the quit message that ends the calling thread's message loop (PostQuitMessage).
void postQuit(int exitCode);
// Takes a quit message that waits in the calling thread's queue; false when there is none.
bool takeQuitMessage();

// What a window is, as the system reports it (for tests and diagnostics).
struct WindowDescription {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    WindowHandle parent = nullptr; // the parent of a child window, the owner of a popup
    bool visible = false;
    CString title;
    PixelRect rect;
};
bool describeWindow(WindowHandle window, WindowDescription& out);

} // namespace qor::platform
