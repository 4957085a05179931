/*
 * Turns CPUID leaf 1 into a feature mask and the mask into a level, and keeps both in process-wide
 * atomics. initCpuDispatchLevel drives the chain: it fetches the mask, has dspLevelFromFeatures
 * rank it and stores the result in gLevel. Resetting the mask leaves gLevel as it was, so a new
 * CPUID source changes the level only once initCpuDispatchLevel runs again.
 */
#include "Kernels/Dispatch.h"

#include <atomic>

#include "Kernels/CpuFeatures.h"
#include "Kernels/DspStatus.h"

namespace qor {

namespace {

// The mask is stored before the flag, so a reader that sees the flag sees the mask; concurrent
// first calls compute the same value.
std::atomic<uint64_t> gFeatureMask{0};
std::atomic<bool> gFeatureMaskKnown{false};

// Relaxed access is enough, because no other data is published through the level.
std::atomic<int32_t> gLevel{kDspLevelSse2};

bool has(uint64_t mask, uint64_t bits)
{
    return (mask & bits) == bits;
}

} // namespace

uint64_t dspBuildCpuFeatureMask()
{
    const DspCpuidRegs r = dspCpuid(1, 0);
    uint64_t mask = 0;
    const auto take = [&](int ecxBit, uint64_t feature) {
        if ((r.ecx >> ecxBit) & 1u) {
            mask |= feature;
        }
    };
    take(0, kDspFeatureSse3);
    take(9, kDspFeatureSsse3);
    take(22, kDspFeatureMovbe);
    take(19, kDspFeatureSse41);
    take(28, kDspFeatureAvx);
    const bool osxsave = (r.ecx >> 27) & 1u;
    const bool avx = (r.ecx >> 28) & 1u;
    if (osxsave && avx && dspIsAvxEnabledByOs()) {
        mask |= kDspFeatureAvxByOs;
    }
    return mask;
}

void dspResetCpuFeatures()
{
    gFeatureMaskKnown.store(false, std::memory_order_release);
    gFeatureMask.store(0, std::memory_order_relaxed);
}

int32_t dspGetCpuFeatures(uint64_t* mask)
{
    if (mask == nullptr) {
        return kDspErrNull;
    }
    if (!dspCpuidAvailable()) {
        return kDspWarnCpuUnknown;
    }
    if (!gFeatureMaskKnown.load(std::memory_order_acquire)) {
        gFeatureMask.store(dspBuildCpuFeatureMask(), std::memory_order_relaxed);
        gFeatureMaskKnown.store(true, std::memory_order_release);
    }
    *mask = gFeatureMask.load(std::memory_order_relaxed);
    return kDspOk;
}

int32_t dspLevelFromFeatures(uint64_t mask)
{
    // The highest level is tried first and the first match wins. Mask 0x178 has AVX without the
    // operating system bit, so it falls through to SSE4.1 and gives level 4; its MOVBE bit plays
    // no part there.
    if (has(mask, kDspFeatureAvx | kDspFeatureAvxByOs)) {
        return kDspLevelAvx;
    }
    if (has(mask, kDspFeatureSse41)) {
        return kDspLevelSse41;
    }
    if (has(mask, kDspFeatureSsse3)) {
        return has(mask, kDspFeatureMovbe) ? kDspLevelSsse3Movbe : kDspLevelSsse3;
    }
    if (has(mask, kDspFeatureSse3)) {
        return kDspLevelSse3;
    }
    return kDspLevelSse2;
}

int32_t initCpuDispatchLevel()
{
    uint64_t mask = 0;
    int32_t level = kDspLevelSse2;
    if (dspGetCpuFeatures(&mask) == kDspOk) {
        level = dspLevelFromFeatures(mask);
    }
    gLevel.store(level, std::memory_order_relaxed);
    if (!dspCpuidAvailable() || !dspIsGenuineIntel()) {
        return kDspWarnNotGenuineIntel; // the vendor changes the status, never the level
    }
    // Reached only with a confirmed vendor, so another vendor's processor at level 0 reports the
    // vendor warning instead of this one.
    return (level == kDspLevelSse2) ? kDspWarnCpuUnknown : kDspOk;
}

int32_t dspGetCpuDispatchLevel()
{
    return gLevel.load(std::memory_order_relaxed);
}

void dspSetCpuDispatchLevel(int32_t level)
{
    // The dispatch table is indexed with the level unchecked, so an out-of-range value must not be
    // stored.
    if (level < kDspLevelSse2 || level >= kDspLevelCount) {
        return;
    }
    gLevel.store(level, std::memory_order_relaxed);
}

} // namespace qor
