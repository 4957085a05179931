/*
 * Copies a window's pixels into a bitmap and saves a bitmap as a PNG file. Both steps return null
 * on success and an error chain otherwise.
 */
#include "CWindowSnapshot.h"

#include "Core/CErrorTrace.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformPng.h"

namespace qor {

namespace {

const char kReadFailure[] = "Unable to read window contents.";

} // namespace

CErrorTrace* CWindowSnapshot::capture(platform::WindowHandle window, int32_t width, int32_t height,
                                      CLinearBitmapDC& out)
{
    // Sized before the window's context is taken, so a failure here has nothing to release.
    if (CErrorTrace* chain = out.resize(width, height))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    platform::DeviceContext source = platform::windowContext(window);
    if (source == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString, kReadFailure);
    // The result is kept, not tested at once, so that the context is released on failure too.
    const bool copied = platform::blit(out.context(), 0, 0, width, height, source);
    platform::releaseWindowContext(window, source);
    // Drawing calls may be batched; flushing finishes the copy before the bitmap's pixels are read
    // directly from memory.
    platform::flushGraphics();
    if (!copied)
        return appendError(nullptr, QOR_HERE, g_emptyString, kReadFailure);
    return nullptr;
}

CErrorTrace* CWindowSnapshot::writePng(const CLinearBitmap& bitmap, const CString& path)
{
    const uint32_t error =
        platform::writePngFile(path, bitmap.width(), bitmap.height(), bitmap.stride(), bitmap.pixels());
    if (error == 0)
        return nullptr;
    return appendError(nullptr, QOR_HERE, g_emptyString, "Unable to write '%1' (error %2).", path,
                       CString::fromInt(static_cast<int>(error)));
}

} // namespace qor
