// Win32 device contexts, DIB sections, block transfers and painting.
#include "Core/Platform/PlatformGraphics.h"

#include <windows.h>

#include <atomic>

namespace qor::platform {

namespace {

static_assert(sizeof(PAINTSTRUCT) <= sizeof(PaintState::bytes), "PaintState cannot hold a PAINTSTRUCT");

// Both hooks are plain pointers without locking, so set them while no other thread is drawing.
GraphicsFailureHook g_failureHook = nullptr;
BlitHook g_blitHook = nullptr;
// Counts the memory contexts and DIB sections created here and not yet deleted; window and paint
// contexts are left out.
std::atomic<int> g_liveObjects{0};

// A non-zero answer from the hook makes the caller fail with that value as its error, before any
// system call.
uint32_t refusedByHook(GraphicsCall call)
{
    return g_failureHook ? g_failureHook(call) : 0;
}

// Views the raw bytes as a PAINTSTRUCT. beginPaint fills them, and paintRect and endPaint read
// them back, so the state must stay untouched in between.
PAINTSTRUCT& paintStruct(PaintState& state)
{
    return *reinterpret_cast<PAINTSTRUCT*>(state.bytes);
}

} // namespace

DeviceContext createMemoryContext(uint32_t& error)
{
    error = refusedByHook(GraphicsCall::createMemoryContext);
    if (error != 0)
        return nullptr;
    HDC context = CreateCompatibleDC(nullptr);
    if (!context) {
        error = GetLastError();
        return nullptr;
    }
    ++g_liveObjects;
    return context;
}

void deleteContext(DeviceContext context)
{
    if (!context)
        return;
    // The count drops whatever DeleteDC returns, so pass only contexts from createMemoryContext,
    // and each one once.
    DeleteDC(static_cast<HDC>(context));
    --g_liveObjects;
}

GraphicsObject createDibSection(DeviceContext context, int32_t width, int32_t height, void*& pixels, uint32_t& error)
{
    pixels = nullptr;
    error = refusedByHook(GraphicsCall::createDibSection);
    if (error != 0)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so pixels points at the top row. At 32 bits
    // rows need no padding: a width of 10 gives 40 bytes per row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(static_cast<HDC>(context), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) {
        error = GetLastError();
        return nullptr;
    }
    ++g_liveObjects;
    // The bitmap owns this memory; the pointer is valid only until deleteObject.
    pixels = bits;
    return bitmap;
}

// Returns the object that was selected before. Select it back before deleting the new one, because
// GDI does not delete a bitmap that is still selected into a context.
GraphicsObject selectObject(DeviceContext context, GraphicsObject object, uint32_t& error)
{
    error = refusedByHook(GraphicsCall::selectObject);
    if (error != 0)
        return nullptr;
    HGDIOBJ previous = SelectObject(static_cast<HDC>(context), static_cast<HGDIOBJ>(object));
    if (!previous || previous == HGDI_ERROR) {
        error = GetLastError();
        return nullptr;
    }
    return previous;
}

void deleteObject(GraphicsObject object)
{
    if (!object)
        return;
    DeleteObject(static_cast<HGDIOBJ>(object));
    --g_liveObjects;
}

void flushGraphics()
{
    // GDI may batch drawing calls; flushing finishes them before code touches the DIB pixels
    // directly.
    GdiFlush();
}

bool blit(DeviceContext target, int32_t x, int32_t y, int32_t width, int32_t height, DeviceContext source)
{
    // Copying starts at 0, 0 of the source, and the hook hears only of copies that succeeded.
    if (!BitBlt(static_cast<HDC>(target), x, y, width, height, static_cast<HDC>(source), 0, 0, SRCCOPY))
        return false;
    if (g_blitHook)
        g_blitHook(target, x, y, width, height);
    return true;
}

// A context obtained here goes back through releaseWindowContext with the same window, not through
// deleteContext.
DeviceContext windowContext(WindowHandle window)
{
    return GetDC(static_cast<HWND>(window));
}

void releaseWindowContext(WindowHandle window, DeviceContext context)
{
    if (context)
        ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(context));
}

bool getUpdateRect(WindowHandle window, PixelRect& out)
{
    RECT rect = {};
    // FALSE asks for no background erase. The query leaves the update region in place, whereas
    // BeginPaint clears it, so call this before beginPaint.
    const BOOL nonEmpty = GetUpdateRect(static_cast<HWND>(window), &rect, FALSE);
    out = PixelRect{rect.left, rect.top, rect.right, rect.bottom};
    return nonEmpty && !out.isEmpty();
}

DeviceContext beginPaint(WindowHandle window, PaintState& state)
{
    return BeginPaint(static_cast<HWND>(window), &paintStruct(state));
}

void endPaint(WindowHandle window, PaintState& state)
{
    EndPaint(static_cast<HWND>(window), &paintStruct(state));
}

PixelRect paintRect(const PaintState& state)
{
    const RECT& rect = reinterpret_cast<const PAINTSTRUCT*>(state.bytes)->rcPaint;
    return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

void setContextOrigin(DeviceContext context, int32_t x, int32_t y)
{
    // The logical point x, y now lands on the device origin: with 100, 50 and the default mapping,
    // drawing at 110, 50 reaches pixel 10, 0.
    SetWindowOrgEx(static_cast<HDC>(context), x, y, nullptr);
}

void intersectContextClip(DeviceContext context, const PixelRect& rect)
{
    // The clip can only shrink here. The rectangle is in logical coordinates, so an origin set
    // earlier shifts it, and its right and bottom edges are excluded.
    IntersectClipRect(static_cast<HDC>(context), rect.left, rect.top, rect.right, rect.bottom);
}

void setGraphicsFailureHook(GraphicsFailureHook hook)
{
    g_failureHook = hook;
}

void setBlitHook(BlitHook hook)
{
    g_blitHook = hook;
}

int liveGraphicsObjects()
{
    return g_liveObjects.load();
}

} // namespace qor::platform
