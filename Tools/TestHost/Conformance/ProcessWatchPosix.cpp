#include "ProcessWatch.h"

#include <cerrno>
#include <malloc.h>
#include <pthread.h>

// The C library's own entry under its second name, which no one interposes.
extern "C" int __pthread_mutex_lock(pthread_mutex_t* mutex);

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qor::conformance {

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
    return __pthread_mutex_lock(mutex);
}
