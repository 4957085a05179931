// Platform layer: the synchronisation and memory primitives under the allocator and the locks of
// the framework: critical sections, interlocked singly linked lists, the system heap, the tick
// count and the orderly stop of the process.
//
// Win32 (Platform/Win32/PlatformSync.cpp): thin wrappers over the kernel calls.
// POSIX (Platform/Posix/PlatformSync.cpp): equivalents good enough for the native tests; the linked
// list there is guarded by a tiny spin lock instead of being lock-free.
//
// The id of the calling thread is PlatformThread.h's currentThreadId().
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// A recursive mutual-exclusion lock (Win32 CRITICAL_SECTION). The spin count is how often enter()
// spins on a held lock before it sleeps in the kernel; the framework uses 4000 everywhere.
// The same thread may enter again and must leave once per enter. Not copyable, not movable.
class CCriticalSection {
public:
    static constexpr uint32_t kDefaultSpinCount = 4000;

    explicit CCriticalSection(uint32_t spinCount = kDefaultSpinCount);
    // The lock must not be held by anyone.
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    // Blocks until the lock is held by the calling thread.
    void enter();
    // Takes the lock when it is free (or already the caller's) and returns true; never waits.
    bool tryEnter();
    void leave();

    // Holds the lock for the lifetime of the scope object.
    class CScope {
    public:
        explicit CScope(CCriticalSection& lock) : m_lock(lock) { m_lock.enter(); }
        ~CScope() { m_lock.leave(); }
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CCriticalSection& m_lock;
    };

private:
    // Room for the system's lock object (40 bytes on both systems today).
    alignas(16) unsigned char m_storage[64];
};

namespace platform {

// Head of an interlocked singly linked list (Win32 SLIST_HEADER). All zero is the empty list, so a
// head needs no run-time initialisation and may live in constant-initialised storage.
struct alignas(16) SListHead {
    uint64_t opaque[2] = {0, 0};
};

// Pushes an entry. The entry must be 16-byte aligned and at least 16 bytes long; its first 8 bytes
// hold the link while it is on the list. Safe against concurrent pushes and pops on the same head.
void sListPush(SListHead& head, void* entry);
// Pops the most recently pushed entry, or returns null when the list is empty. Concurrency as push.
void* sListPop(SListHead& head);

// The process heap. heapAlloc returns a 16-byte aligned block of at least bytes bytes (bytes may be
// 0), or null when the system cannot supply it; heapFree takes null or a block of heapAlloc.
void* heapAlloc(size_t bytes);
void heapFree(void* block);

// Milliseconds since an arbitrary start (GetTickCount), wrapping at 2^32.
uint32_t tickCount();
// Milliseconds since an arbitrary start (GetTickCount64), without the 49.7-day wrap.
uint64_t tickCount64();

// Ends the process at once, for failures after which no code may go on (such as an exhausted heap
// in the allocator). Writes the zero-terminated ASCII message to the debugger output and to standard
// error, then terminates without running destructors or exit handlers. Allocates nothing.
[[noreturn]] void fatalStop(const char* message);

} // namespace platform
} // namespace qor
