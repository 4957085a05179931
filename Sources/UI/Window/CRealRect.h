// CRealRect: a rectangle in window coordinates held as doubles (x, y, width, height), as views, their
// layout areas and the sector map keep them. Empty when width or height is below 0.00001.
#pragma once

#include "Core/CString.h"

#include <algorithm>
#include <cmath>

namespace qor {

struct CRealRect {
    static constexpr double kEmptyBelow = 0.00001;

    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool isEmpty() const { return !(width >= kEmptyBelow) || !(height >= kEmptyBelow); }
    bool operator==(const CRealRect& other) const = default;
    // Equal within the double epsilon in all four numbers (the layout's test for "unchanged").
    bool nearlyEquals(const CRealRect& other) const
    {
        constexpr double kEpsilon = 2.220446049250313e-16;
        return std::fabs(x - other.x) <= kEpsilon && std::fabs(y - other.y) <= kEpsilon &&
               std::fabs(width - other.width) <= kEpsilon && std::fabs(height - other.height) <= kEpsilon;
    }
    // "(x y; width x height)", each number with two decimals.
    CString toString() const
    {
        CString text("(");
        text.append(CString::fromDouble(x, 2));
        text.appendC(" ");
        text.append(CString::fromDouble(y, 2));
        text.appendC("; ");
        text.append(CString::fromDouble(width, 2));
        text.appendC(" x ");
        text.append(CString::fromDouble(height, 2));
        text.appendC(")");
        return text;
    }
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
