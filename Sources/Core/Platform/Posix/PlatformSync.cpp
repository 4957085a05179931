/*
 * Provides a recursive lock, an intrusive last-in first-out list, heap calls, a millisecond clock
 * and a fatal stop on top of POSIX. The lock builds its mutex inside the object's own storage, so
 * it needs no allocation. The list keeps its links in the entries themselves and guards each push
 * and pop with a spin lock in the list head.
 */
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformHeap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace qor {

static_assert(sizeof(pthread_mutex_t) <= 64, "the storage of CCriticalSection is too small");

namespace {
pthread_mutex_t* mutexOf(unsigned char* storage)
{
    return reinterpret_cast<pthread_mutex_t*>(storage);
}
} // namespace

// The spin count has no POSIX counterpart; the mutex is recursive like a critical section.
CCriticalSection::CCriticalSection(uint32_t)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // Placement new only starts the mutex's life in m_storage; the init call makes it usable. The
    // attributes may go right after, as they matter only during init.
    pthread_mutex_init(new (m_storage) pthread_mutex_t, &attr);
    pthread_mutexattr_destroy(&attr);
}

CCriticalSection::~CCriticalSection()
{
    pthread_mutex_destroy(mutexOf(m_storage));
}

void CCriticalSection::enter()
{
    pthread_mutex_lock(mutexOf(m_storage));
}

// Also succeeds when the calling thread already holds the lock; each success needs its own leave.
bool CCriticalSection::tryEnter()
{
    return pthread_mutex_trylock(mutexOf(m_storage)) == 0;
}

void CCriticalSection::leave()
{
    pthread_mutex_unlock(mutexOf(m_storage));
}

namespace platform {

// opaque[0] holds the first entry, opaque[1] is a spin lock word guarding the list. The lock is held
// only for a few instructions, so spinning (with a yield now and then) beats sleeping.
namespace {
class CSListLock {
public:
    explicit CSListLock(SListHead& head) : m_word(head.opaque[1])
    {
        // Only the exchange takes the lock. The inner loop merely reads until the word is 0, which
        // spares the other cores repeated writes to the same cache line.
        for (int spins = 1; m_word.exchange(1, std::memory_order_acquire) != 0; ++spins) {
            while (m_word.load(std::memory_order_relaxed) != 0) {
                if ((spins++ & 63) == 0)
                    sched_yield();
            }
        }
    }
    ~CSListLock() { m_word.store(0, std::memory_order_release); }
    CSListLock(const CSListLock&) = delete;
    CSListLock& operator=(const CSListLock&) = delete;

private:
    std::atomic_ref<uint64_t> m_word;
};
} // namespace

// Overwrites the entry's first eight bytes with the old head. After pushing A and then B on an
// empty list, the head is B, B links to A and A holds 0.
void sListPush(SListHead& head, void* entry)
{
    CSListLock lock(head);
    std::memcpy(entry, &head.opaque[0], sizeof(uint64_t));
    head.opaque[0] = reinterpret_cast<uintptr_t>(entry);
}

void* sListPop(SListHead& head)
{
    CSListLock lock(head);
    void* entry = reinterpret_cast<void*>(static_cast<uintptr_t>(head.opaque[0]));
    if (entry != nullptr)
        std::memcpy(&head.opaque[0], entry, sizeof(uint64_t));
    return entry;
}

void* heapAlloc(size_t bytes)
{
    void* block = nullptr;
    if (posix_memalign(&block, 16, bytes == 0 ? 1 : bytes) != 0)
        return nullptr;
    return block;
}

void heapFree(void* block)
{
    std::free(block);
}

void* heapRealloc(void* block, size_t bytes)
{
    // A size of 0 becomes 1, because realloc with 0 may free the block and return null, which
    // would look like a failure.
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

// Wraps to 0 after 2^32 ms, about 49.7 days.
uint32_t tickCount()
{
    return static_cast<uint32_t>(tickCount64());
}

uint64_t tickCount64()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void fatalStop(const char* message)
{
    const ssize_t ignored = write(STDERR_FILENO, message, std::strlen(message));
    const ssize_t ignored2 = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    (void)ignored2;
    std::abort();
}

} // namespace platform
} // namespace qor
