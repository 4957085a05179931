#pragma once

#include <cstdint>

namespace qor {

// Rounds to a whole number with halves away from zero: floor(x + 0.5) for x >= 0 and
// -floor(0.5 - x) below 0. The sum is formed in double precision before the floor, so values just
// below one half may round up (0.49999999999999994 + 0.5 is exactly 1.0). The result is a double
// holding a whole value; NaN stays NaN and infinities stay infinite.
double roundHalfAway(double x);

// roundHalfAway(x) as an int32, limited to the int32 range; NaN gives 0. For positions and sizes
// that reach the system as integers, where an unchecked conversion would be undefined.
int32_t roundToInt32(double x);

// x (not rounded) as an int32: truncated toward zero, limited to the int32 range; NaN gives 0.
int32_t clampToInt32(double x);

} // namespace qor
