// CRealRect: a rectangle in window coordinates held as doubles (x, y, width, height), as views and
// the sector map keep them. Empty when width or height is below 0.00001 (the sector map's rule).
#pragma once

#include <algorithm>

namespace qor {

struct CRealRect {
    static constexpr double kEmptyBelow = 0.00001;

    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const { return !(width >= kEmptyBelow) || !(height >= kEmptyBelow); }
    bool operator==(const CRealRect& other) const = default;
    // Whether the point lies inside: left and top edges in, right and bottom edges out.
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    // The smallest rectangle holding both (this one when other is empty, other when this is).
    CRealRect united(const CRealRect& other) const
    {
        if (other.isEmpty())
            return *this;
        if (isEmpty())
            return other;
        const double left = std::min(x, other.x);
        const double top = std::min(y, other.y);
        const double right = std::max(x + width, other.x + other.width);
        const double bottom = std::max(y + height, other.y + other.height);
        return CRealRect{left, top, right - left, bottom - top};
    }
};

} // namespace qor
