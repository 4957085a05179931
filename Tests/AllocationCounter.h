// Counts heap allocations made on the calling thread while a CAllocationCounter lives, for tests of
// code that must not allocate in steady state (the audio thread). Typical use: run the code until
// it has warmed up, start a counter, run it again, expect count() == 0.
//
// What is seen depends on the tree:
//   - sanitizer builds: every malloc, calloc, realloc and operator new of the thread, through the
//     sanitizer's allocation hook (installed once per process, never removed);
//   - other builds: every memAlloc and memRealloc of the thread (CMemPool.h's observer), which in
//     the product's configuration also serves every operator new. Memory the run-time heap gives
//     directly (the kernel context's buffer memory) is not seen there: check it by its own
//     figures (slot capacities).
// Frees are never counted. Counters nest: the innermost one counts, an outer one sees nothing
// while an inner one lives. Not for use across threads: allocations of other threads are ignored.
#pragma once

#include "Core/CMemPool.h"

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer run time's hook interface (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace qor::test {

class CAllocationCounter {
public:
    CAllocationCounter() : m_outer(current())
    {
        install();
        current() = this;
    }
    ~CAllocationCounter() { current() = m_outer; }
    CAllocationCounter(const CAllocationCounter&) = delete;
    CAllocationCounter& operator=(const CAllocationCounter&) = delete;

    // Allocations counted so far, and their requested bytes.
    int64_t count() const { return m_count; }
    int64_t bytes() const { return m_bytes; }
    void reset()
    {
        m_count = 0;
        m_bytes = 0;
    }

private:
    static CAllocationCounter*& current()
    {
        static thread_local CAllocationCounter* counter = nullptr;
        return counter;
    }

    static void record(size_t bytes)
    {
        CAllocationCounter* counter = current();
        if (counter == nullptr)
            return;
        counter->m_count += 1;
        counter->m_bytes += static_cast<int64_t>(bytes);
    }

#if defined(__SANITIZE_ADDRESS__)
    static void onMalloc(const volatile void*, size_t bytes)
    {
        record(bytes);
    }
    static void onFree(const volatile void*) {}
    static void install()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        (void)installed;
    }
#else
    static void install()
    {
        memSetAllocObserver(&record);
    }
#endif

    CAllocationCounter* m_outer;
    int64_t m_count = 0;
    int64_t m_bytes = 0;
};

} // namespace qor::test
