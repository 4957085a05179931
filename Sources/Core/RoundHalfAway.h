#pragma once

namespace qor {

// Rounds to a whole number with halves away from zero: floor(x + 0.5) for x >= 0 and
// -floor(0.5 - x) below 0. The sum is formed in double precision before the floor, so values just
// below one half may round up (0.49999999999999994 + 0.5 is exactly 1.0). The result is a double
// holding a whole value; NaN stays NaN and infinities stay infinite.
double roundHalfAway(double x);

} // namespace qor
