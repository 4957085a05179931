// The geometry of one pixel block of an image layer at one UI scale, in pixels of that scale.
//
// fullWidth x fullHeight is the image's nominal cell (layout, alignment and tiling use it). x, y,
// width, height is the rectangle the pixel block covers, relative to the cell's top-left corner (for
// a glyph: relative to the pen position on the baseline, y negative above it); it may be smaller
// than the cell or reach beyond it on any side. advance is a glyph's pen advance, a whole number
// held as a double, 0 in images that are not glyphs.
#pragma once

#include <cstdint>

namespace qor {

struct CImageLayerGeometry {
    int32_t fullWidth = 0;
    int32_t fullHeight = 0;
    double advance = 0.0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const CImageLayerGeometry& other) const = default;
};

} // namespace qor
