#include "ProcessWatch.h"

#include <windows.h>

namespace qor::conformance {

bool ContendedLockCounter::available()
{
    return false;
}

int64_t heapBytesInUse()
{
    // Every busy block of every heap of the process: the C run time's heaps (the module's and the
    // runner's), the system's own.
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    int64_t bytes = 0;
    for (DWORD h = 0; h < count && h < 256; ++h) {
        if (!HeapLock(heaps[h]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[h], &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
                bytes += static_cast<int64_t>(entry.cbData);
        }
        HeapUnlock(heaps[h]);
    }
    return bytes;
}

// Busy blocks are counted exactly, but the heaps' own records and a run time's caches move with
// the pattern of the blocks; a quarter of a megabyte over four loads is far below what a leaked
// instance or module state would hold (each instance holds several megabytes of buffers).
int64_t heapNoiseBytes()
{
    return 256 * 1024;
}

} // namespace qor::conformance
