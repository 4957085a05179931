// What the cases watch in their own process: allocations and waits on contended locks of the
// calling thread (for the proof that the audio thread neither allocates nor waits), and the heap
// in use (for leaks across load and unload). Where a platform cannot watch something, its
// available() answers false and the counters stay at 0.
//
//   - Allocations: natively under AddressSanitizer through the sanitizer's allocation hook, which
//     sees every malloc, calloc, realloc and operator new of the process, the loaded module's
//     included (one sanitizer run time serves both). Not counted elsewhere: without the sanitizer
//     the module's pool serves its operator new unseen, and on Windows the module has a heap of its
//     own.
//   - Contended locks: natively the runner defines the POSIX mutex entry pthread_mutex_lock and
//     exports it (LockEntries.list), so the loaded module's calls (its critical sections and
//     std::mutex) land here first: it tries the lock without waiting and, while a counter lives
//     on the thread, counts a lock that was busy, then waits as asked. Spin locks, read-write
//     locks and waits on conditions or semaphores are not seen. Not counted on Windows.
//   - Heap in use: natively the sanitizer's count of allocated bytes (or the C library's without
//     it, where the module's pool allocator keeps slabs); on Windows the busy blocks of every heap
//     of the process. Only the sanitizer's count is exact; elsewhere only growth of some size
//     shows (heapNoiseBytes).
//
// Counters nest like Tests/AllocationCounter.h's: the innermost one of the thread counts. Frees
// are not counted.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include "AllocationCounter.h"
#endif

namespace qor::conformance {

#if defined(__SANITIZE_ADDRESS__)
// The tests' allocation counter: under the sanitizer its hook sees the loaded module too.
class AllocationCounter : public test::CAllocationCounter {
public:
    static bool available() { return true; }
};
#else
// Nothing to watch in this build (see above): the counters stay at 0.
class AllocationCounter {
public:
    int64_t count() const { return 0; }
    int64_t bytes() const { return 0; }
    static bool available() { return false; }
};
#endif

class ContendedLockCounter {
public:
    ContendedLockCounter();
    ~ContendedLockCounter();
    ContendedLockCounter(const ContendedLockCounter&) = delete;
    ContendedLockCounter& operator=(const ContendedLockCounter&) = delete;

    int64_t count() const { return m_count; }

    static bool available();
    // Counts one wait on the calling thread's innermost counter, if any.
    static void record();

private:
    ContendedLockCounter* m_outer;
    int64_t m_count = 0;
};

// Bytes of heap the process holds now (see above for what that is on each platform).
int64_t heapBytesInUse();
// The largest change of heapBytesInUse that says nothing on this platform or build (0 where the
// count is exact).
int64_t heapNoiseBytes();

} // namespace qor::conformance
