// Headless editor windows: entries of the stand-in's window table with a screen rectangle, a pixel
// surface and an update region, on one 1024 x 768 monitor.
#include "Core/Platform/PlatformUIWindow.h"

#include "WindowSystemPrivate.h"

#include "Core/Platform/PlatformThread.h"

#include <algorithm>
#include <atomic>

namespace qor::platform {

using posix::Window;
using posix::WindowSystem;
using posix::windowSystem;

namespace {

constexpr PixelRect kScreen{0, 0, 1024, 768};

// Gives null for an unknown handle and for an entry that is not an editor window. The caller holds
// system.lock and uses the pointer only while holding it.
Window* findUiWindow(WindowSystem& system, WindowHandle handle)
{
    auto it = system.windows.find(posix::idOf(handle));
    if (it == system.windows.end() || !it->second.isUi)
        return nullptr;
    return &it->second;
}

// Gives the window a new rectangle; a new size gives it a new, cleared surface and drops the
// update region outside it.
void placeWindow(Window& window, const PixelRect& rect)
{
    // Only the size is compared, so a mere move keeps the pixels and the update region.
    const bool resized = rect.right - rect.left != window.rect.right - window.rect.left ||
                         rect.bottom - rect.top != window.rect.bottom - window.rect.top;
    window.rect = rect;
    if (!resized)
        return;
    // A negative extent counts as 0 and gives an empty surface. At four bytes a pixel, 100 x 50
    // takes 20000 bytes.
    const int32_t width = std::max(0, rect.right - rect.left);
    const int32_t height = std::max(0, rect.bottom - rect.top);
    window.surface.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    window.update.right = std::min(window.update.right, width);
    window.update.bottom = std::min(window.update.bottom, height);
}

// The screen origin of a child window's coordinates: its parent's top-left corner.
void parentOrigin(WindowSystem& system, const Window& window, int32_t& x, int32_t& y)
{
    // The origin stays 0,0 for a window without the child style and for a child whose parent is
    // not found.
    x = 0;
    y = 0;
    if ((window.style & kStyleChild) == 0)
        return;
    Window* parent = findUiWindow(system, posix::handleOf(window.parent));
    if (!parent)
        return;
    x = parent->rect.left;
    y = parent->rect.top;
}

// The shared area in pixels, 0 if the rectangles merely touch: 0,0,100,100 and 50,50,200,200 share
// 50 x 50 = 2500. The product is formed in 64 bits.
int64_t overlap(const PixelRect& a, const PixelRect& b)
{
    const int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// Squared distance between two rectangles (0 when they touch or overlap).
int64_t distance(const PixelRect& a, const PixelRect& b)
{
    // At most one of the two differences per axis is positive, and it is the gap. For 0,0,10,10
    // and 13,14,20,20 the gaps are 3 and 4, giving 25. No root is needed, since the results are
    // only compared with each other.
    const int64_t dx = std::max<int64_t>({0, int64_t(b.left) - a.right, int64_t(a.left) - b.right});
    const int64_t dy = std::max<int64_t>({0, int64_t(b.top) - a.bottom, int64_t(a.top) - b.bottom});
    return dx * dx + dy * dy;
}

// Pointer, monitor and capture state under a lock of its own. No function here holds this lock and
// the window table's together, so the two have no order to keep.
struct Pointer {
    std::mutex lock;
    std::vector<MonitorArea> monitors{MonitorArea{kScreen, kScreen}};
    int32_t x = 0;
    int32_t y = 0;
    int32_t displayCounter = 0;
    int32_t displayBalance = 0;
    bool isConfined = false;
    PixelRect confinement;
    uintptr_t capture = 0;
};

Pointer& pointer()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static Pointer* state = new Pointer();
    return *state;
}

// Atomic, because it is read and replaced without either lock.
std::atomic<InvalidateHook> g_invalidateHook{nullptr};

// Front of the list means topmost. Erasing first keeps each id in the list once; for a new window
// the erase finds nothing and this is simply its entry. The caller holds system.lock.
void raise(WindowSystem& system, uintptr_t id)
{
    std::erase(system.zOrder, id);
    system.zOrder.insert(system.zOrder.begin(), id);
}

} // namespace

// Checks the class and, for a child, the parent before adding anything, so a failed call leaves
// the table unchanged. The position is relative to the parent for a child and to the screen
// otherwise; the stored rectangle is in screen coordinates.
WindowHandle createWindow(const CString& className, uint32_t exStyle, uint32_t style, int32_t x, int32_t y,
                          int32_t width, int32_t height, WindowHandle parent, uint32_t& error)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = system.classes.find(posix::keyOf(className));
    if (it == system.classes.end()) {
        error = kErrorCannotFindWindowClass;
        return nullptr;
    }
    // Only a child needs an existing editor window as parent. For other windows the parent is
    // stored unchecked and serves as the owner link that isWindowOwnedBy follows.
    if ((style & kStyleChild) != 0 && !findUiWindow(system, parent)) {
        error = kErrorInvalidWindowHandle;
        return nullptr;
    }
    error = 0;
    WindowHandle handle = posix::addWindow(system, it->second);
    Window& window = system.windows[posix::idOf(handle)];
    window.isUi = true;
    window.style = style;
    window.exStyle = exStyle;
    window.parent = posix::idOf(parent);
    window.visible = (style & kStyleVisible) != 0;
    int32_t originX = 0, originY = 0;
    // Reads the style and parent, so both must be set by now.
    parentOrigin(system, window, originX, originY);
    placeWindow(window, PixelRect{originX + x, originY + y, originX + x + width, originY + y + height});
    raise(system, posix::idOf(handle));
    return handle;
}

void setWindowText(WindowHandle handle, const CString& text)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    if (Window* window = findUiWindow(system, handle))
        window->title = posix::keyOf(text);
}

// Every command makes the window visible, but only kShow also raises it and, unless it is a child,
// gives it the focus.
void showWindow(WindowHandle handle, int command)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* window = findUiWindow(system, handle);
    if (!window)
        return;
    // Taken before the flag changes: a window that was hidden needs its whole client area painted,
    // while one already visible keeps its update region.
    const bool appears = !window->visible;
    window->visible = true;
    window->style |= kStyleVisible;
    if (appears)
        window->update =
            PixelRect{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
    if (command == kShow) {
        raise(system, posix::idOf(handle));
        if ((window->style & kStyleChild) == 0)
            system.focus = posix::idOf(handle);
    }
}

// Starts from the present rectangle and replaces the parts that the flags do not hold back. The
// stacking order and the focus stay as they are.
bool setWindowPos(WindowHandle handle, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* window = findUiWindow(system, handle);
    if (!window)
        return false;
    int32_t originX = 0, originY = 0;
    parentOrigin(system, *window, originX, originY);
    PixelRect rect = window->rect;
    if ((flags & kPosNoMove) == 0) {
        // Right and bottom move first because they need the old left and top. Moving 10,10,110,60
        // to x 30, y 10 gives right 110 + 30 - 10 = 130, then left 30, and the width stays 100.
        rect.right += originX + x - rect.left;
        rect.bottom += originY + y - rect.top;
        rect.left = originX + x;
        rect.top = originY + y;
    }
    if ((flags & kPosNoSize) == 0) {
        // Measured from the left and top as they are after the move above.
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }
    placeWindow(*window, rect);
    return true;
}

bool getWindowRect(WindowHandle handle, PixelRect& out)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* window = findUiWindow(system, handle);
    if (!window)
        return false;
    out = window->rect;
    return true;
}

bool getDesktopRect(PixelRect& out)
{
    out = kScreen;
    return true;
}

// Picks the monitor sharing the largest area with the rectangle or, if none shares any, the
// nearest one, and returns its work area. The earlier monitor wins a tie.
bool getMonitorWorkArea(const PixelRect& area, PixelRect& out)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    const MonitorArea* best = nullptr;
    int64_t bestOverlap = 0;
    int64_t bestDistance = 0;
    for (const MonitorArea& monitor : state.monitors) {
        const int64_t shared = overlap(area, monitor.monitor);
        const int64_t apart = distance(area, monitor.monitor);
        // With monitors 0 to 1024 and 1024 to 2048 side by side, an area from x 900 to 1200 and
        // 100 high shares 12400 and 17600 pixels, so the second wins. Distance counts only while
        // no overlap has been found.
        if (best == nullptr || shared > bestOverlap || (bestOverlap == 0 && shared == 0 && apart < bestDistance)) {
            best = &monitor;
            bestOverlap = shared;
            bestDistance = apart;
        }
    }
    if (best == nullptr)
        return false;
    out = best->work;
    return true;
}

// Returns the full number of monitors even if fewer fit, so a caller can see that its array was
// too small; capacity 0 just counts.
int listMonitors(MonitorArea* out, int capacity)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    const int count = static_cast<int>(state.monitors.size());
    for (int i = 0; i < count && i < capacity; ++i)
        out[i] = state.monitors[i];
    return count;
}

void setTestMonitors(const MonitorArea* monitors, int count)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    // Null or a count below 1 brings back the single default monitor, so the list never becomes
    // empty and getMonitorWorkArea has one to choose.
    if (monitors == nullptr || count <= 0) {
        state.monitors.assign(1, MonitorArea{kScreen, kScreen});
        return;
    }
    state.monitors.assign(monitors, monitors + count);
}

// The position is kept as given; neither the monitors nor the confinement clamp it.
void setCursorPos(int32_t x, int32_t y)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    state.x = x;
    state.y = y;
}

bool getCursorPos(int32_t& x, int32_t& y)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    x = state.x;
    y = state.y;
    return true;
}

// Returns the new count, as ShowCursor does on Windows. Both counts start at 0, so two hides and
// one show leave -1.
int32_t showCursor(bool show)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    state.displayCounter += show ? 1 : -1;
    state.displayBalance += show ? 1 : -1;
    return state.displayCounter;
}

int32_t cursorDisplayBalance()
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.displayBalance;
}

void confinePointer(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    state.isConfined = true;
    state.confinement = PixelRect{left, top, right, bottom};
}

void releasePointerConfinement()
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    state.isConfined = false;
}

bool getPointerConfinement(PixelRect& out)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    // Without a confinement the answer is the whole default screen, so the caller gets a usable
    // rectangle either way.
    out = state.isConfined ? state.confinement : kScreen;
    return true;
}

void setCapture(WindowHandle window)
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    state.capture = posix::idOf(window);
}

void releaseCapture()
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    state.capture = 0;
}

WindowHandle captureWindow()
{
    Pointer& state = pointer();
    std::lock_guard<std::mutex> guard(state.lock);
    return posix::handleOf(state.capture);
}

// Clips each rectangle to the client area and merges it into the window's single update rectangle,
// then tells the hook. An unknown window or a count below 1 ends the call before the hook.
void invalidateWindowRects(WindowHandle handle, const PixelRect* rects, int count)
{
    if (count <= 0)
        return;
    {
        WindowSystem& system = windowSystem();
        std::lock_guard<std::mutex> guard(system.lock);
        Window* window = findUiWindow(system, handle);
        if (!window)
            return;
        // Client coordinates start at 0,0, unlike window->rect, which is in screen coordinates.
        const PixelRect client{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
        for (int i = 0; i < count; ++i) {
            const PixelRect& rect = rects[i];
            const PixelRect part{std::max(rect.left, client.left), std::max(rect.top, client.top),
                                 std::min(rect.right, client.right), std::min(rect.bottom, client.bottom)};
            if (part.isEmpty())
                continue;
            PixelRect& update = window->update;
            // An empty region is replaced, not merged, since its corners would stretch the result.
            // Otherwise the bounding box is kept: 0,0,10,10 and 50,50,60,60 become 0,0,60,60,
            // including the space between them.
            if (update.isEmpty())
                update = part;
            else
                update = PixelRect{std::min(update.left, part.left), std::min(update.top, part.top),
                                   std::max(update.right, part.right), std::max(update.bottom, part.bottom)};
        }
    }
    // Runs after the inner block has released the lock, so the hook may call functions here that
    // take it. It gets the caller's rectangles unclipped, even if none of them touched the window.
    // A single load keeps the tested and the called pointer the same.
    if (InvalidateHook hook = g_invalidateHook.load())
        hook(handle, rects, count);
}

void invalidateWindowRect(WindowHandle handle, const PixelRect& rect)
{
    invalidateWindowRects(handle, &rect, 1);
}

void setInvalidateHook(InvalidateHook hook)
{
    g_invalidateHook.store(hook);
}

// Only reports whether the handle is an editor window; no tracking state is kept.
bool trackMouseLeave(WindowHandle handle)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    return findUiWindow(system, handle) != nullptr;
}

void setFocusWindow(WindowHandle handle)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    // A handle that is no editor window clears the focus.
    system.focus = findUiWindow(system, handle) ? posix::idOf(handle) : 0;
}

WindowHandle focusedWindow()
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    return posix::handleOf(system.focus);
}

// Follows the parent links upwards from the window, which counts as owned by itself. Null on
// either side gives false.
bool isWindowOwnedBy(WindowHandle window, WindowHandle owner)
{
    if (window == nullptr || owner == nullptr)
        return false;
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    uintptr_t current = posix::idOf(window);
    // The limit of 64 steps ends the walk even if the parent links form a circle.
    for (int step = 0; current != 0 && step < 64; ++step) {
        if (current == posix::idOf(owner))
            return true;
        const auto it = system.windows.find(current);
        current = it != system.windows.end() ? it->second.parent : 0;
    }
    return false;
}

void bringWindowToFront(WindowHandle handle)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* window = findUiWindow(system, handle);
    // Children are left where they are; showWindow with kShow does raise them.
    if (!window || (window->style & kStyleChild) != 0)
        return;
    raise(system, posix::idOf(handle));
}

WindowHandle windowBelow(WindowHandle handle)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    auto it = std::find(system.zOrder.begin(), system.zOrder.end(), posix::idOf(handle));
    // The increment runs only if the window was found, and null also answers for the bottom one.
    // Hidden windows and children are in this list too.
    if (it == system.zOrder.end() || ++it == system.zOrder.end())
        return nullptr;
    return posix::handleOf(*it);
}

// Sets a flag for the calling thread, so only takeQuitMessage on that same thread sees it.
// Repeated calls before it is taken count once, and the exit code is not kept.
void postQuit(int)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    system.quitPending[currentThreadId()] = true;
}

bool takeQuitMessage()
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    // The lookup adds a false entry for a thread that has none yet. Reading and clearing under one
    // lock hands each request out once.
    bool& pending = system.quitPending[currentThreadId()];
    const bool was = pending;
    pending = false;
    return was;
}

// Fills the description under the lock, so its fields belong to one moment; out is untouched if
// the window is not found.
bool describeWindow(WindowHandle handle, WindowDescription& out)
{
    WindowSystem& system = windowSystem();
    std::lock_guard<std::mutex> guard(system.lock);
    Window* window = findUiWindow(system, handle);
    if (!window)
        return false;
    out.style = window->style;
    out.exStyle = window->exStyle;
    out.parent = posix::handleOf(window->parent);
    out.visible = window->visible;
    out.title.assignUtf16(window->title.c_str(), static_cast<int>(window->title.size()));
    out.rect = window->rect;
    return true;
}

} // namespace qor::platform
