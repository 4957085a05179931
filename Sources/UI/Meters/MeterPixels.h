// Pixel arithmetic the meters and their rulers share.
#pragma once

#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qor::meterpixels {

// Two positions closer than this are one.
inline constexpr double kEps = 2.220446049250313e-16;

// Whole pixels: to a tenth first, then to a pixel.
inline double snap(double v)
{
    return roundHalfAway(roundHalfAway(10.0 * v) * 0.1);
}

// A double as an int32, its range limited (not a number reads lo).
inline int32_t toInt(double v, double lo = -1e7, double hi = 1e7)
{
    return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, lo, hi)) : static_cast<int32_t>(lo);
}

} // namespace qor::meterpixels
