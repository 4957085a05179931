#include "ProcessWatch.h"

#include <cerrno>
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qor::conformance {
namespace {

using MutexLock = int (*)(pthread_mutex_t*);

// The entry this one stands in front of (the sanitizer's or the C library's), found before main
// while the process has one thread. Until then a busy lock is waited for by trying again.
MutexLock nextMutexLock = nullptr;

struct NextMutexLockLookup {
    NextMutexLockLookup() { nextMutexLock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock")); }
} nextMutexLockLookup;

} // namespace

bool ContendedLockCounter::available()
{
    return true;
}

int64_t heapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

int64_t heapNoiseBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer counts every byte, and the module's pool allocator is off in its builds.
    return 0;
#else
    // The module's pool allocator keeps the slabs it took, and may take a new one when the blocks
    // of the same instances fall differently; a quarter of a megabyte is far below what a leaked
    // instance holds (several megabytes of buffers).
    return 256 * 1024;
#endif
}

} // namespace qor::conformance

// The runner exports this entry (LockEntries.list), so every caller in the process, the loaded
// module included, comes here before the C library.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    const int tried = pthread_mutex_trylock(mutex);
    if (tried != EBUSY)
        return tried;
    qor::conformance::ContendedLockCounter::record();
    if (qor::conformance::nextMutexLock != nullptr)
        return qor::conformance::nextMutexLock(mutex);
    int result = EBUSY;
    while ((result = pthread_mutex_trylock(mutex)) == EBUSY)
        sched_yield();
    return result;
}
