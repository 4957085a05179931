/*
 * Converts doubles to whole numbers, settling NaN and out-of-range values before each int32 cast,
 * which would otherwise be undefined.
 */
#include "RoundHalfAway.h"

#include <cmath>

namespace qor {

double roundHalfAway(double x)
{
    // For -2.5 this gives -floor(3.0) = -3; floor(x + 0.5) would give -2.
    if (x < 0.0)
        return -std::floor(0.5 - x);
    return std::floor(x + 0.5);
}

int32_t roundHalfAwayToInt32(double x)
{
    const double rounded = roundHalfAway(x);
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    // NaN fails every comparison, so it lands here as well.
    if (!(rounded == rounded))
        return 0;
    return static_cast<int32_t>(rounded);
}

int32_t clampToInt32(double x)
{
    if (!(x == x))
        return 0;
    // Both int32 limits are exact as doubles, so these comparisons involve no rounding.
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

} // namespace qor
