/*
 * Builds, swaps and tears down the memory context and DIB section behind a bitmap. resize is all
 * or nothing: it releases the old pair, creates the new one in locals and stores it in the members
 * only once every step has worked. release also serves the destructor, and clears the inherited
 * size and pixel pointer along with the handles.
 */
#include "CLinearBitmapDC.h"

#include "Core/CErrorTrace.h"

namespace qor {

CLinearBitmapDC::~CLinearBitmapDC()
{
    // The base destructor runs next and frees m_pixels; release has nulled it by then, so memory
    // owned by the section is not freed there.
    release();
}

void CLinearBitmapDC::release()
{
    m_pixels = nullptr;
    m_width = m_height = m_stride = 0;
    if (m_context == nullptr && m_section == nullptr)
        return;
    platform::flushGraphics();
    if (m_context != nullptr) {
        uint32_t ignored = 0;
        // GDI does not delete a bitmap that is still selected into a context, so the original
        // object goes back in first.
        if (m_previous != nullptr)
            platform::selectObject(m_context, m_previous, ignored);
        platform::deleteContext(m_context);
    }
    platform::deleteObject(m_section);
    m_context = nullptr;
    m_section = nullptr;
    m_previous = nullptr;
}

CErrorTrace* CLinearBitmapDC::resize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height)
        return nullptr;
    // From here until success the size is 0 x 0, so repeating a failed request is not mistaken for
    // an unchanged size.
    release();
    if (width <= 0 || height <= 0)
        return nullptr;

    uint32_t error = 0;
    platform::DeviceContext context = platform::createMemoryContext(error);
    if (context == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CLinearBitmapDC_resize_CreateCompatibleDC CreateCompatibleDC() execution "
                           "error %1.",
                           CString::fromInt(static_cast<int>(error)));
    void* bits = nullptr;
    platform::GraphicsObject section = platform::createDibSection(context, width, height, bits, error);
    if (section == nullptr) {
        platform::deleteContext(context);
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CLinearBitmapDC_resize_CreateDIBSection CreateDIBSection() error %1 "
                           "(width=%2, height=%3).",
                           CString::fromInt(static_cast<int>(error)), CString::fromInt(width),
                           CString::fromInt(height));
    }
    platform::GraphicsObject previous = platform::selectObject(context, section, error);
    if (previous == nullptr) {
        platform::deleteContext(context);
        platform::deleteObject(section);
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CLinearBitmapDC_initBitmapDC_SelectObject SelectObject() error %1.",
                           CString::fromInt(static_cast<int>(error)));
    }
    platform::flushGraphics();
    m_section = section;
    m_previous = previous;
    m_context = context;
    m_pixels = static_cast<uint8_t*>(bits);
    // Rows of 32-bit pixels are whole multiples of 4 bytes, so the DIB adds no padding.
    m_stride = 4 * width;
    m_width = width;
    m_height = height;
    return nullptr;
}

void CLinearBitmapDC::blitTo(platform::DeviceContext target, int32_t x, int32_t y) const
{
    if (m_context != nullptr)
        platform::blit(target, x, y, m_width, m_height, m_context);
}

} // namespace qor
