#pragma once
// 32-byte-aligned blocks of the FFT and the process-wide allocation hooks they take their memory
// from. Reentrant as far as the hooks are; the hooks themselves are set before any other thread
// allocates (tests replace them to count or fail allocations).

#include <cstddef>
#include <cstdint>

namespace qor {

// The process-wide allocation hooks through which the aligned blocks take their memory:
// malloc, calloc, realloc and free of the run-time library. Only allocate and free are used.
struct DspMemoryHooks {
    void* (*allocate)(size_t size);
    void* (*allocateZeroed)(size_t count, size_t size);
    void* (*reallocate)(void* block, size_t size);
    void (*release)(void* block);
};
extern DspMemoryHooks dspMemoryHooks;

// A block of n bytes at a 32-byte-aligned address, taken as n + 40 bytes from the allocate hook;
// the hook's pointer is kept in the 8 bytes just below the block. Null when n < 1 or the hook
// fails (the hook is not called for n < 1).
void* dspAlignedAlloc(int32_t n);
// Gives a block of dspAlignedAlloc back through the free hook; null is ignored.
void dspAlignedFree(void* block);

} // namespace qor
