// What the bitmap operations (UI/Window/CLinearBitmap.h) draw with, as plain records that point into data
// they do not own: a colour's shade table, a run-length image layer and a brush's stamps. The skin's
// colours, image layers and brushes hand these out; the records live as long as one call.
#pragma once

#include <cstdint>

namespace qor {

// A colour: its own opacity (0 to 1) and its shade table of 768 bytes in three planes of 256,
// red, then green, then blue; shade i is red[i], green[i], blue[i]. Null shades: no colour (the
// operations that need one draw nothing).
struct CColorRef {
    double opacity = 1.0;
    const uint8_t* shades = nullptr;

    uint8_t red(int shade) const { return shades[shade & 0xFF]; }
    uint8_t green(int shade) const { return shades[256 + (shade & 0xFF)]; }
    uint8_t blue(int shade) const { return shades[512 + (shade & 0xFF)]; }
};

// A run-length image layer: size bytes of data (2 bytes skipped, a little-endian uint32 row offset
// per row counted from the start of the data, 0 for an empty row, then the rows' runs), D bytes per
// pixel (1 alpha only, 2 shade index and alpha, 4 blue, green, red, alpha), the offset of the
// layer's top-left corner from the drawing position, and its size. Null data: no pixels. The
// drawing reads no byte outside data[0 .. size - 1], whatever the offsets and run headers say.
struct CImageLayerRef {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t bytesPerPixel = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A brush in the variant for the current UI scale: its width (pixels; stamps lie a quarter of it
// apart along a stroke, 1/256 pixel at the least), s sub-pixel bits (0 to 8), the stamp side n
// (pixels), the origin offset (a stamp's top-left corner lies at the point minus this on both
// axes) and 2^s x 2^s stamps of n x n coverage bytes each, stamp number
// x phase + (y phase << s), in size bytes.
struct CBrushRef {
    double width = 0.0;
    int32_t subPixelBits = 0;
    int32_t side = 0;
    double originOffset = 0.0;
    const uint8_t* stamps = nullptr;
    int32_t size = 0;
};

} // namespace qor
