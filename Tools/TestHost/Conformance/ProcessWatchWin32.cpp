#include "ProcessWatch.h"

#include <windows.h>
#include <psapi.h>

namespace qor::conformance {

bool ContendedLockCounter::available()
{
    return false;
}

int64_t heapBytesInUse()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof(counters)))
        return 0;
    return static_cast<int64_t>(counters.PrivateUsage);
}

// The private bytes move in pages as the heaps grow, shrink and cache; a quarter of a megabyte over
// four loads is far below what a leaked instance or module state would cost (each instance holds
// several megabytes of buffers).
int64_t heapNoiseBytes()
{
    return 256 * 1024;
}

} // namespace qor::conformance
