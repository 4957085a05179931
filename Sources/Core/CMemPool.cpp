#include "CMemPool.h"

#include "Platform/PlatformHeap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>
#include <utility>

namespace qor {

namespace {

constexpr size_t kSlabLinkBytes = 8;
constexpr const char* kOutOfMemory = "qor: out of memory, the process ends";

// First 16-byte aligned address at least 10 bytes past start: start + 25 - ((start + 9) mod 16).
// 10 bytes leave room for the large-block header (distance byte, 8 size bytes, marker) and, in a
// slab, for the 8-byte slab link and the class byte.
unsigned char* firstUserArea(void* start)
{
    const uintptr_t raw = reinterpret_cast<uintptr_t>(start);
    return static_cast<unsigned char*>(start) + (25 - ((raw + 9) % 16));
}

void* heapAllocOrStop(size_t bytes)
{
    void* block = platform::heapAlloc(bytes);
    if (block == nullptr)
        platform::fatalStop(kOutOfMemory);
    return block;
}

// --- the process-wide pools ----------------------------------------------------------------------

// Constant-initialised, so the pools serve the very first allocation of the process, before any
// dynamic initialiser. The union keeps the compiler from destroying the pools at an arbitrary point
// of the exit sequence: CMemPool::releaseGlobalPools does that, last of all.
struct CGlobalPools {
    // The index constructor stands first: clang resolves the delegation below only to a
    // constructor that is already defined where the delegating one is.
    template <size_t... I>
    constexpr explicit CGlobalPools(std::index_sequence<I...>) : pools{{CMemPool(static_cast<int>(I))...}}
    {}
    constexpr CGlobalPools() : CGlobalPools(std::make_index_sequence<CMemPool::kClassCount>{}) {}
    ~CGlobalPools() {}
    union {
        std::array<CMemPool, CMemPool::kClassCount> pools;
    };
};
constinit CGlobalPools g_globalPools;
// Set by the exit step; afterwards the slabs are gone.
constinit std::atomic<bool> g_poolsReleased{false};

// Runs the exit step after every other static destructor of the module: its constructor is the
// first dynamic initialiser (lowest user priority), so its destructor is the last.
struct CGlobalPoolsExitStep {
    CGlobalPoolsExitStep() {}
    ~CGlobalPoolsExitStep() { CMemPool::releaseGlobalPools(); }
};
__attribute__((init_priority(101))) CGlobalPoolsExitStep g_globalPoolsExitStep;

// --- the sanitizer build's route ------------------------------------------------------------------

// A system-heap block with the request size in the 16 bytes in front of the user area, so that
// memRealloc knows how much to copy and the sanitizer sees the exact extent of the block.
constexpr size_t kSystemHeader = 16;

void* systemAlloc(size_t bytes)
{
    if (bytes > SIZE_MAX - kSystemHeader)
        platform::fatalStop(kOutOfMemory);
    unsigned char* raw = static_cast<unsigned char*>(heapAllocOrStop(bytes + kSystemHeader));
    std::memcpy(raw, &bytes, sizeof(bytes));
    return raw + kSystemHeader;
}

void systemFree(void* block)
{
    if (block != nullptr)
        platform::heapFree(static_cast<unsigned char*>(block) - kSystemHeader);
}

size_t systemUsableSize(const void* block)
{
    size_t bytes = 0;
    std::memcpy(&bytes, static_cast<const unsigned char*>(block) - kSystemHeader, sizeof(bytes));
    return bytes;
}

void* systemRealloc(void* block, size_t bytes)
{
    if (block == nullptr)
        return systemAlloc(bytes);
    void* fresh = systemAlloc(bytes);
    const size_t old = systemUsableSize(block);
    std::memcpy(fresh, block, old < bytes ? old : bytes);
    systemFree(block);
    return fresh;
}

// A large block resized to another large size through the system heap's own reallocation, in place
// where the heap can extend or shrink it, the header rewritten for the new size.
void* reallocLargeBlock(void* block, size_t bytes)
{
    if (bytes > SIZE_MAX - CMemPool::kHeaderSlack)
        platform::fatalStop(kOutOfMemory);
    unsigned char* u = static_cast<unsigned char*>(block);
    const size_t oldDistance = 10 + static_cast<size_t>(u[-10]);
    const size_t kept = std::min(CMemPool::usableSize(block), bytes);
    unsigned char* raw =
        static_cast<unsigned char*>(platform::heapRealloc(u - oldDistance, bytes + CMemPool::kHeaderSlack));
    if (raw == nullptr)
        platform::fatalStop(kOutOfMemory);
    // The heap keeps the bytes, not their alignment: a block that moved to other alignment has its
    // contents moved to the new user area (which the 25 bytes of slack always leave room for), and
    // its distance byte written anew (the old header may lie over the one the new area reads).
    unsigned char* fresh = firstUserArea(raw);
    if (static_cast<size_t>(fresh - raw) != oldDistance) {
        std::memmove(fresh, raw + oldDistance, kept);
        fresh[-10] = static_cast<unsigned char>(fresh - 10 - raw);
    }
    const uint64_t size = bytes;
    for (int i = 0; i < 8; ++i)
        fresh[-9 + i] = static_cast<unsigned char>(size >> (8 * i));
    fresh[-1] = CMemPool::kLargeMarker;
    return fresh;
}

} // namespace

// --- CMemPool ----------------------------------------------------------------------------------------

CMemPool::~CMemPool()
{
    void* slab = m_slabs;
    while (slab != nullptr) {
        void* previous = nullptr;
        std::memcpy(&previous, slab, sizeof(previous));
        platform::heapFree(slab);
        slab = previous;
    }
    m_slabs = nullptr;
    m_freeList = platform::SListHead();
}

void* CMemPool::alloc()
{
    if (void* block = platform::sListPop(m_freeList))
        return block;
    return refill();
}

void CMemPool::release(void* block)
{
    platform::sListPush(m_freeList, block);
}

void* CMemPool::refill()
{
    // Never wait for another thread's refill: the blocks it pushes are as good as our own.
    for (unsigned attempt = 1; m_refillBusy.exchange(true, std::memory_order_acquire); ++attempt) {
        if (void* block = platform::sListPop(m_freeList))
            return block;
        if (attempt % 64 == 0)
            std::this_thread::yield();
    }

    const int count = m_nextRefillCount;
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_stride) + kHeaderSlack;
    void* slab = heapAllocOrStop(bytes);
    std::memcpy(slab, &m_slabs, kSlabLinkBytes);
    m_slabs = slab;

    unsigned char* first = firstUserArea(slab);
    first[-1] = m_classIndex;
    pushSlabBlocks(first + m_stride, count - 1);
    if (count < m_maxPerRefill)
        m_nextRefillCount = 2 * count;

    m_refillBusy.store(false, std::memory_order_release);
    return first;
}

void CMemPool::pushSlabBlocks(unsigned char* firstBlock, int count)
{
    unsigned char* block = firstBlock;
    for (int i = 0; i < count; ++i, block += m_stride) {
        block[-1] = m_classIndex;
        platform::sListPush(m_freeList, block);
    }
}

int CMemPool::slabCount() const
{
    int count = 0;
    for (void* slab = m_slabs; slab != nullptr; ++count)
        std::memcpy(&slab, slab, sizeof(slab));
    return count;
}

CMemPool& CMemPool::globalPool(int classIndex)
{
    return g_globalPools.pools[static_cast<size_t>(classIndex)];
}

void* CMemPool::allocBlock(size_t bytes)
{
    const int cls = sizeClass(bytes);
    if (cls == kLargeMarker || g_poolsReleased.load(std::memory_order_relaxed))
        return allocLarge(bytes);
    return globalPool(cls).alloc();
}

void CMemPool::freeBlock(void* block)
{
    // After the exit step a pool block's slab is gone, and so is the byte that would tell a pool
    // block from a large one: leave everything to the end of the process.
    if (block == nullptr || g_poolsReleased.load(std::memory_order_relaxed))
        return;
    const int cls = static_cast<const unsigned char*>(block)[-1];
    if (cls == kLargeMarker) {
        freeLarge(block);
        return;
    }
    globalPool(cls).release(block);
}

void* CMemPool::reallocBlock(void* block, size_t bytes)
{
    if (block == nullptr)
        return allocBlock(bytes);
    if (static_cast<unsigned char*>(block)[-1] == kLargeMarker && sizeClass(bytes) == kLargeMarker &&
        !g_poolsReleased.load(std::memory_order_relaxed))
        return reallocLargeBlock(block, bytes);
    void* fresh = allocBlock(bytes);
    const size_t old = usableSize(block);
    std::memcpy(fresh, block, old < bytes ? old : bytes);
    freeBlock(block);
    return fresh;
}

size_t CMemPool::usableSize(const void* block)
{
    const unsigned char* u = static_cast<const unsigned char*>(block);
    if (u[-1] != kLargeMarker)
        return classBlockSize(u[-1]);
    uint64_t bytes = 0;
    for (int i = 0; i < 8; ++i)
        bytes |= static_cast<uint64_t>(u[-9 + i]) << (8 * i);
    return static_cast<size_t>(bytes);
}

void* CMemPool::allocLarge(size_t bytes)
{
    if (bytes > SIZE_MAX - kHeaderSlack)
        platform::fatalStop(kOutOfMemory);
    unsigned char* raw = static_cast<unsigned char*>(heapAllocOrStop(bytes + kHeaderSlack));
    for (int i = 0; i < 16; ++i)
        raw[i] = static_cast<unsigned char>(i);
    unsigned char* u = firstUserArea(raw);
    const uint64_t size = bytes;
    for (int i = 0; i < 8; ++i)
        u[-9 + i] = static_cast<unsigned char>(size >> (8 * i));
    u[-1] = kLargeMarker;
    // u - 10 lies within the first 16 bytes and already holds its own distance from raw.
    return u;
}

void CMemPool::freeLarge(void* block)
{
    unsigned char* distanceByte = static_cast<unsigned char*>(block) - 10;
    platform::heapFree(distanceByte - *distanceByte);
}

void CMemPool::releaseGlobalPools()
{
    if (g_poolsReleased.exchange(true))
        return;
    for (int cls = kClassCount - 1; cls >= 0; --cls)
        g_globalPools.pools[static_cast<size_t>(cls)].~CMemPool();
}

// --- the allocator's entry points --------------------------------------------------------------------

// The product serves memAlloc from the pools; the sanitizer build from the system heap.
#if defined(QOR_POOL_GLOBAL_NEW) && QOR_POOL_GLOBAL_NEW
constexpr bool kServeFromPools = true;
#else
constexpr bool kServeFromPools = false;
#endif

bool memUsesPools()
{
    return kServeFromPools;
}

namespace {

std::atomic<MemAllocObserver> g_allocObserver{nullptr};

inline void observeAlloc(size_t bytes)
{
    if (MemAllocObserver observer = g_allocObserver.load(std::memory_order_relaxed))
        observer(bytes);
}

} // namespace

void memSetAllocObserver(MemAllocObserver observer)
{
    g_allocObserver.store(observer, std::memory_order_relaxed);
}

void* memAlloc(size_t bytes)
{
    observeAlloc(bytes);
    if constexpr (kServeFromPools)
        return CMemPool::allocBlock(bytes);
    return systemAlloc(bytes);
}

void memFree(void* block)
{
    if constexpr (kServeFromPools)
        return CMemPool::freeBlock(block);
    systemFree(block);
}

void* memRealloc(void* block, size_t bytes)
{
    observeAlloc(bytes);
    if constexpr (kServeFromPools)
        return CMemPool::reallocBlock(block, bytes);
    return systemRealloc(block, bytes);
}

void* memZlibAlloc(void*, unsigned int items, unsigned int size)
{
    // In 64 bits, so that a product beyond 4 GB cannot wrap into a short block.
    return memAlloc(static_cast<size_t>(items) * static_cast<size_t>(size));
}

void memZlibFree(void*, void* block)
{
    memFree(block);
}

} // namespace qor
