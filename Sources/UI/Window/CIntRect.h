// CIntRect: a rectangle of whole pixels (x, y, width, height), as the bitmap operations, clip
// rectangles and tile coordinates use it. Empty when width or height is 0 or less.
#pragma once

#include <algorithm>
#include <cstdint>

namespace qor {

struct CIntRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const CIntRect& other) const = default;

    // The part of this rectangle that lies in other (empty, with width or height 0, when none).
    // Computed in 64 bits, so rectangles near the int32 limits do not overflow.
    CIntRect intersected(const CIntRect& other) const
    {
        const int64_t left = std::max<int64_t>(x, other.x);
        const int64_t top = std::max<int64_t>(y, other.y);
        const int64_t right = std::min<int64_t>(int64_t(x) + width, int64_t(other.x) + other.width);
        const int64_t bottom = std::min<int64_t>(int64_t(y) + height, int64_t(other.y) + other.height);
        if (right <= left || bottom <= top)
            return CIntRect{static_cast<int32_t>(left), static_cast<int32_t>(top), 0, 0};
        return CIntRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                        static_cast<int32_t>(bottom - top)};
    }
};

} // namespace qor
