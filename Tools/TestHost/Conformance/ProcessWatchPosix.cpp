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
    return static_cast<int64_t>(mallinfo2().uordblks);
#endif
}

int64_t heapNoiseBytes()
{
    return 0;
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
