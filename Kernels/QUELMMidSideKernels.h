// Mid/side coding with gains. b4 holds two doubles, g0 (mid gain) and g1 (side gain), read once
// before any output is written. Per element, with both inputs read before either output is
// written, so outputs may be the very vectors of the inputs:
//   QUELM_msmodenc  b0 mid, b1 side, b2 first, b3 second:
//                   d = (b3 - b2) * -0.5; mid = (b3 + d) * g0; side = d * g1
//                   (mid = (first + second) / 2 * g0, side = (first - second) / 2 * g1)
//   QUELM_msmoddec  b0 first, b1 second, b2 mid, b3 side:
//                   first = mid * g0 + side * g1; second = mid * g0 - side * g1
//   QUELM_msmodinl  b0 first out, b1 second out, b2 first in, b3 second in:
//                   d as above; mg = (b3 + d) * g0; first = mg + d * g1; second = mg - d * g1
#pragma once

#include "Kernels/CQUELMKernelCall.h"

namespace qor {

extern const CQUELMKernelDesc QUELM_msmodenc;
extern const CQUELMKernelDesc QUELM_msmoddec;
extern const CQUELMKernelDesc QUELM_msmodinl;

} // namespace qor
