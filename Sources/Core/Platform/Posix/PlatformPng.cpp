// PNG files through libpng.
#include "Core/Platform/PlatformPng.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

namespace qor::platform {

namespace {

// Codes each unit as UTF-8, because fopen takes a byte string: below 0x80 one byte, below 0x800
// two, otherwise three. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
std::string utf8Path(const CString& path)
{
    std::string out;
    for (int i = 0; i < path.length(); ++i) {
        const unsigned code = path.charAt(i);
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

// Writes the rows; false when libpng reports an error (it jumps back here).
bool encode(FILE* file, int32_t width, int32_t height, int32_t stride, const uint8_t* pixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // The row must exist before setjmp: an error jump then finds it alive and the return frees it,
    // while an object made later would be jumped over without its destructor.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // setjmp gives 0 on the first pass and non-zero when a libpng call below fails, so this one
    // branch cleans up after both cases.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // The source has four bytes a pixel with blue first. Bytes 0 and 2 change places and
            // byte 3 is dropped, so 10 20 30 FF is written as 30 20 10.
            row[3 * x] = in[4 * x + 2];
            row[3 * x + 1] = in[4 * x + 1];
            row[3 * x + 2] = in[4 * x];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

uint32_t writePngFile(const CString& path, int32_t width, int32_t height, int32_t stride, const uint8_t* pixels)
{
    FILE* file = std::fopen(utf8Path(path).c_str(), "wb");
    if (!file)
        return errno != 0 ? static_cast<uint32_t>(errno) : 1;
    const bool written = encode(file, width, height, stride, pixels);
    // Closing writes out what is still buffered, so a full disk may show only here. It also runs
    // after a failed encode, which keeps the handle from leaking.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : 1;
}

} // namespace qor::platform
