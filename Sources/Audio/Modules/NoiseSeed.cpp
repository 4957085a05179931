#include "NoiseSeed.h"

#include <atomic>

namespace qor {

namespace {

// Unsigned, so that the increment wraps without overflow.
std::atomic<uint32_t> noiseSeedCounter{0};

} // namespace

void seedNoiseCounter(int32_t seed)
{
    noiseSeedCounter.store(static_cast<uint32_t>(seed), std::memory_order_relaxed);
}

int32_t takeNoiseSeed()
{
    return static_cast<int32_t>(noiseSeedCounter.fetch_add(1, std::memory_order_relaxed));
}

} // namespace qor
