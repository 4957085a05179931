// Platform layer: writing a 32-bit pixel buffer (blue, green, red and an undisplayed fourth byte
// per pixel, rows top-down) as a PNG file of 8-bit RGB, for the editor snapshots and the rendering
// tests. Not part of the module: it lives in its own library (qor_png), which only tools and tests
// link.
//
// Win32 (Platform/Win32/PlatformPng.cpp): the Windows Imaging Component's PNG encoder.
// POSIX (Platform/Posix/PlatformPng.cpp): libpng.
// Both write no time stamp, so the same pixels give the same file on the same system.
#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace qor::platform {

// Writes the file (replacing one that exists). stride is the byte distance between rows (at least
// 4 x width). Returns 0 on success, else a system error code (Win32 HRESULT or errno; 1 when the
// encoder reports a failure of its own).
uint32_t writePngFile(const CString& path, int32_t width, int32_t height, int32_t stride, const uint8_t* pixels);

} // namespace qor::platform
