// CWindowSnapshot: reads back what a window shows and writes it as a PNG file, for the editor
// snapshot tool and the rendering tests. The window's client area is copied with one block
// transfer from the window's device context into a DIB-section bitmap. On Windows a window's
// content reads back only while it lies inside a visible top-level window (under Wine's null
// display driver as on a desktop); the headless POSIX stand-in keeps every window's pixels.
//
// Threading: on the window's thread.
#pragma once

#include "UI/Window/CLinearBitmapDC.h"

#include "Core/CString.h"
#include "Core/Platform/PlatformSystem.h"

namespace qor {

class CErrorTrace;

class CWindowSnapshot {
public:
    // Copies width x height pixels of the window's client area into out (resized to that size).
    // Fails with "Unable to read window contents." when the window has no context or the copy is
    // refused, or with the bitmap's own chain.
    static CErrorTrace* capture(platform::WindowHandle window, int32_t width, int32_t height, CLinearBitmapDC& out);
    // Writes the bitmap as an RGB PNG file; fails with "Unable to write '<path>' (error <code>).".
    static CErrorTrace* writePng(const CLinearBitmap& bitmap, const CString& path);
};

} // namespace qor
