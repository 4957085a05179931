#include "RoundHalfAway.h"

#include <cmath>

namespace qor {

double roundHalfAway(double x)
{
    if (x < 0.0)
        return -std::floor(0.5 - x);
    return std::floor(x + 0.5);
}

int32_t clampToInt32(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

int32_t roundToInt32(double x)
{
    return clampToInt32(roundHalfAway(x));
}

} // namespace qor
