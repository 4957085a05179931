#include "ProcessWatch.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run time's hook interface (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace qor::conformance {
namespace {

AllocationCounter*& currentAllocationCounter()
{
    static thread_local AllocationCounter* counter = nullptr;
    return counter;
}

ContendedLockCounter*& currentLockCounter()
{
    static thread_local ContendedLockCounter* counter = nullptr;
    return counter;
}

#if defined(__SANITIZE_ADDRESS__)
void onMalloc(const volatile void*, size_t bytes)
{
    AllocationCounter::record(bytes);
}

void onFree(const volatile void*) {}

void installAllocationHook()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    (void)installed;
}
#else
void installAllocationHook() {}
#endif

} // namespace

bool AllocationCounter::available()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

AllocationCounter::AllocationCounter() : m_outer(currentAllocationCounter())
{
    installAllocationHook();
    currentAllocationCounter() = this;
}

AllocationCounter::~AllocationCounter()
{
    currentAllocationCounter() = m_outer;
}

void AllocationCounter::record(uint64_t bytes)
{
    if (AllocationCounter* counter = currentAllocationCounter()) {
        ++counter->m_count;
        counter->m_bytes += static_cast<int64_t>(bytes);
    }
}

ContendedLockCounter::ContendedLockCounter() : m_outer(currentLockCounter())
{
    currentLockCounter() = this;
}

ContendedLockCounter::~ContendedLockCounter()
{
    currentLockCounter() = m_outer;
}

void ContendedLockCounter::record()
{
    if (ContendedLockCounter* counter = currentLockCounter())
        ++counter->m_count;
}

} // namespace qor::conformance
