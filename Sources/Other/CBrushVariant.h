// One variant of a brush as its maker files it by UI scale: the coverage images, their side and the
// dot's centre offset at that scale (CBrush.h). Owned by the brush's variant table; the writer
// serialises it, readers never fill it.
#pragma once

#include "Core/CByteBuffer.h"

#include <cstdint>

namespace qor {

struct CBrushVariant {
    CByteBuffer pixels;
    int32_t side = 0;
    double centreOffset = 0.0;
};

} // namespace qor
