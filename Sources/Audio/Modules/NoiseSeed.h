// The process-wide seed counter of the tiny-noise generators (QUELM_denormn, QUELM_denorm). Every
// module that takes a generator state writes takeNoiseSeed() into the state's first int32, so states
// seeded one after the other start differently. Module start-up seeds the counter from the
// millisecond tick count; tests seed it themselves.
//
// Threading: any thread; the counter is one atomic int32 (no lock), so two states seeded at the
// same moment on two threads get different values, and a seed during another seed is never torn.
#pragma once

#include <cstdint>

namespace qor {

// Sets the counter.
void seedNoiseCounter(int32_t seed);
// The counter's current value; the counter is then incremented.
int32_t takeNoiseSeed();

} // namespace qor
