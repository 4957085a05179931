// CLinearBitmapDC: a CLinearBitmap whose pixels are the bits of a DIB section selected into a
// memory device context of its own, so that a finished tile reaches a window with one block
// transfer (blitTo). The renderer's sector tiles are of this class.
//
// Ownership: the DIB section owns the pixel memory (never freed through the base); the bitmap owns
// the context and the section and puts the context's original object back before deleting it.
// GdiFlush runs before the memory is handed out and before it is released.
//
// Threading: as CLinearBitmap; the context belongs to the thread that uses the bitmap.
#pragma once

#include "CLinearBitmap.h"

#include "Core/Platform/PlatformGraphics.h"

namespace qor {

class CLinearBitmapDC : public CLinearBitmap {
public:
    CLinearBitmapDC() = default;
    // Releases the context and the section (the pixels with them), then the base's stroke buffer.
    ~CLinearBitmapDC() override;

    // The same size: nothing. Otherwise releases what it holds and, for a size above 0, makes a new
    // context and a new DIB section (zeroed pixels) of that size. Failures, after which the bitmap
    // is empty and nothing of the call is left: "CreateCompatibleDC() execution error <code>.",
    // "CreateDIBSection() error <code> (width=<w>, height=<h>)." and "SelectObject() error
    // <code>.", each with this file's location line.
    CErrorTrace* resize(int32_t width, int32_t height) override;

    // Copies the whole bitmap to the context with its top-left corner at (x, y); nothing without a
    // context.
    void blitTo(platform::DeviceContext target, int32_t x, int32_t y) const;

    platform::DeviceContext context() const { return m_context; }

private:
    void release();

    platform::DeviceContext m_context = nullptr;
    platform::GraphicsObject m_section = nullptr;
    platform::GraphicsObject m_previous = nullptr;
};

} // namespace qor
