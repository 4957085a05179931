/*
 * Carves 32-byte-aligned blocks out of larger hook allocations and finds the original pointer
 * again on release.
 */
#include "Kernels/FFT/FftAlignedAlloc.h"

#include <cstdlib>
#include <cstring>

namespace qor {

DspMemoryHooks dspMemoryHooks = {&std::malloc, &std::calloc, &std::realloc, &std::free};

void* dspAlignedAlloc(int32_t n)
{
    if (n < 1) {
        return nullptr;
    }
    auto* p = static_cast<uint8_t*>(dspMemoryHooks.allocate(static_cast<size_t>(n) + 40));
    if (p == nullptr) {
        return nullptr;
    }
    // Adding 39 and rounding down leaves 8 to 39 bytes below the block: room for the pointer,
    // within the 40 extra.
    auto* a = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 39) & ~uintptr_t{31});
    std::memcpy(a - 8, &p, sizeof p);
    return a;
}

void dspAlignedFree(void* block)
{
    if (block == nullptr) {
        return;
    }
    void* p = nullptr;
    std::memcpy(&p, static_cast<uint8_t*>(block) - 8, sizeof p);
    dspMemoryHooks.release(p);
}

} // namespace qor
