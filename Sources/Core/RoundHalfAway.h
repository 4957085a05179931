#pragma once

#include <cstdint>

namespace qor {

// Rounds to a whole number with halves away from zero: floor(x + 0.5) for x >= 0 and
// -floor(0.5 - x) below 0. The sum is formed in double precision before the floor, so values just
// below one half may round up (0.49999999999999994 + 0.5 is exactly 1.0). The result is a double
// holding a whole value; NaN stays NaN and infinities stay infinite.
double roundHalfAway(double x);

// roundHalfAway, then held to the int32 range: results above 2147483647 (+infinity included) give
// 2147483647, results below -2147483648 (-infinity included) give -2147483648, and NaN gives 0.
// The one conversion of the audio side from a time or frame count computed in double to an int32
// frame count, so that no product of a sample rate and a time can overflow a conversion.
int32_t roundHalfAwayToInt32(double x);
// x (not rounded) as an int32: truncated toward zero, limited to the int32 range; NaN gives 0.
int32_t clampToInt32(double x);

} // namespace qor
