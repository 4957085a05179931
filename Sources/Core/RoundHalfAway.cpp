#include "RoundHalfAway.h"

#include <cmath>

namespace qor {

double roundHalfAway(double x)
{
    if (x < 0.0)
        return -std::floor(0.5 - x);
    return std::floor(x + 0.5);
}

} // namespace qor
