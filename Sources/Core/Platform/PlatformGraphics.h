// Platform layer: the few graphics calls of the software renderer. Pixels are drawn in memory by the
// framework; the system only holds them in device-independent bitmaps (32 bits per pixel, rows
// top-down, blue, green, red and an undisplayed fourth byte) selected into memory device contexts,
// and copies them to windows block by block.
//
// Win32 (Platform/Win32/PlatformGraphics.cpp): thin wrappers over CreateCompatibleDC,
// CreateDIBSection, SelectObject, DeleteDC, DeleteObject, GdiFlush, BitBlt (SRCCOPY), GetDC and
// ReleaseDC, BeginPaint and EndPaint, GetUpdateRect, SetWindowOrgEx and IntersectClipRect.
// POSIX (Platform/Posix/PlatformGraphics.cpp): a headless stand-in: a bitmap is a zeroed block of
// memory, a memory context holds the bitmap selected into it, every UI window (PlatformUIWindow.h)
// keeps a pixel surface of its size, and a window's context or paint context draws into that
// surface, clipped as the calls say; so copies to windows and reading them back work natively.
//
// Threading: a context and what is selected into it are used on one thread at a time; a window's
// contexts on the window's thread.
#pragma once

#include "Core/Platform/PlatformSystem.h"

#include <cstdint>

namespace qor::platform {

// A device context (HDC on Win32) and a graphics object (HBITMAP, HGDIOBJ).
using DeviceContext = void*;
using GraphicsObject = void*;

// A rectangle in pixels: left and top inside, right and bottom outside (RECT).
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool isEmpty() const { return right <= left || bottom <= top; }
};

// A memory device context compatible with the screen (CreateCompatibleDC with no reference
// context). Null on failure, with the system error code in error.
DeviceContext createMemoryContext(uint32_t& error);
// DeleteDC; null is ignored.
void deleteContext(DeviceContext context);
// A DIB section on context: width x height pixels (both above 0), 32 bits per pixel, BI_RGB, rows
// top-down (the header's height is negative), DIB_RGB_COLORS, no file mapping. pixels receives the
// bitmap's memory (4 x width x height bytes, zeroed), owned by the section. Null on failure, with
// the system error code in error.
GraphicsObject createDibSection(DeviceContext context, int32_t width, int32_t height, void*& pixels, uint32_t& error);
// SelectObject: selects object into context and returns the object selected before; null on
// failure, with the system error code in error.
GraphicsObject selectObject(DeviceContext context, GraphicsObject object, uint32_t& error);
// DeleteObject; null is ignored.
void deleteObject(GraphicsObject object);
// GdiFlush: waits until the system has finished every pending drawing call of this thread, so that
// a DIB section's memory may be read, written or released.
void flushGraphics();
// BitBlt with SRCCOPY: copies width x height pixels from (0, 0) of source to (x, y) of target,
// clipped by the target's surface and clip. False when the system refuses.
bool blit(DeviceContext target, int32_t x, int32_t y, int32_t width, int32_t height, DeviceContext source);

// The context of a window's client area (GetDC) and its release (ReleaseDC).
DeviceContext windowContext(WindowHandle window);
void releaseWindowContext(WindowHandle window, DeviceContext context);

// The window's update region's bounding rectangle in client coordinates (GetUpdateRect without
// erasing); false when the region is empty.
bool getUpdateRect(WindowHandle window, PixelRect& out);
// The state of one paint (PAINTSTRUCT), kept by the caller between begin and end.
struct PaintState {
    alignas(8) unsigned char bytes[80];
};
// BeginPaint: the window's paint context, clipped to the update region, which becomes valid. Null
// when the system gives none; endPaint is then not called.
DeviceContext beginPaint(WindowHandle window, PaintState& state);
void endPaint(WindowHandle window, PaintState& state);
// The rectangle a begun paint covers (rcPaint): the bounding box of the update region that
// beginPaint took, in client coordinates; empty when there was none.
PixelRect paintRect(const PaintState& state);
// SetWindowOrgEx to (x, y) and IntersectClipRect with the rectangle (logical coordinates).
void setContextOrigin(DeviceContext context, int32_t x, int32_t y);
void intersectContextClip(DeviceContext context, const PixelRect& rect);

// Which call a graphics failure hook is asked about.
enum class GraphicsCall {
    createMemoryContext,
    createDibSection,
    selectObject,
};
// Test hook: when set, each of those calls first asks it; a non-zero answer fails the call with that
// system error code and nothing is made or selected.
using GraphicsFailureHook = uint32_t (*)(GraphicsCall call);
void setGraphicsFailureHook(GraphicsFailureHook hook);
// Test hook: when set, called after each successful blit with its target and rectangle.
using BlitHook = void (*)(DeviceContext target, int32_t x, int32_t y, int32_t width, int32_t height);
void setBlitHook(BlitHook hook);
// The number of memory contexts and DIB sections made through this layer and not deleted yet.
int liveGraphicsObjects();

} // namespace qor::platform
