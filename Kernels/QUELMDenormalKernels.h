// Denormal protection: a noise of +-1e-11 from a 32-bit linear congruential generator, written
// alone or added to a signal, which keeps recursive filters and smoothers clear of denormals.
//
// The generator state is a uint32 r in the first 4 bytes of its buffer, seeded by the holder.
// Per sample r = r * 30013 + 30011 (mod 2^32), then:
//   QUELM_denormn  b0 output, b1 generator; n:
//                  b0[i] = ((r & 0xFFFFFF) >> 23) * 2e-11 - 1e-11   (+1e-11 when bit 23 is set)
//   QUELM_denorm   b0 output, b1 generator, b2 input; n:
//                  b0[i] = (b2[i] - 1e-11) + (r & 0x800000) * 2.38418579101563e-18
// Output and input may be the same vector.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

#include <cstdint>

namespace qor {

// One step of the generator.
inline uint32_t quelmDenormalNext(uint32_t r)
{
    return r * 30013u + 30011u;
}

extern const CQUELMKernelDesc QUELM_denormn;
extern const CQUELMKernelDesc QUELM_denorm;

} // namespace qor
