// The framework allocator. Every object, string buffer, array and map node comes from memAlloc
// (the product replaces the global operator new and delete with memAlloc and memFree).
//
// Requests of up to 4080 bytes are served from 255 size classes of 16-byte steps; class j holds
// blocks of 16 x (j + 1) bytes. Each class is a CMemPool: a free list (an interlocked singly linked
// list) refilled in growing slabs from the system heap. A pool block is preceded by one byte holding
// its class index. Larger requests are single system-heap blocks whose header ends in the marker
// byte 255 (see CMemPool::allocLarge). Pool blocks are never given back to the system heap while the
// module is loaded; the pools' slabs are freed when it is unloaded.
//
// Every block is 16-byte aligned. Allocation and release take no lock (one interlocked pop or push);
// only a refill takes the pool's refill lock, and a thread that finds it taken keeps popping the free
// list instead of waiting.
//
// Failure: an exhausted system heap (or a request too large to express) ends the process through
// platform::fatalStop with a short message; no function here returns null.
//
// Under the sanitizer build the pools stay out of the way of memAlloc, memRealloc and memFree, which
// then use the system heap (with the request size kept in front of the block) so that the sanitizer
// sees every block; CMemPool itself is still compiled and usable directly.
#pragma once

#include "Platform/PlatformSync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qor {

// A 16-byte aligned block of at least bytes bytes (bytes may be 0). Never null.
void* memAlloc(size_t bytes);
// Releases a block of memAlloc or memRealloc; null does nothing. A block released twice, or a pointer
// that did not come from here, is not detected.
void memFree(void* block);
// Null block: as memAlloc. Otherwise a block of at least bytes bytes holding the first
// min(old usable size, bytes) bytes of the old block, which is released. A pool block, or a block
// that moves between the pools and the large blocks, always gets a new block; a large block resized
// to another large size goes through the system heap's reallocation, which keeps it in place where
// it can (so growing a large buffer need not copy it). The old usable size is the request size for a
// large block, the class's block size for a pool block.
void* memRealloc(void* block, size_t bytes);
// True when memAlloc serves from the pools (the product), false when it uses the system heap
// directly (the sanitizer build).
bool memUsesPools();

// Allocation observer, for tests and diagnostics: while one is set, every memAlloc and memRealloc
// calls it with the requested byte count before serving the request, on the allocating thread (so
// in the product every operator new as well). It must not allocate. Null removes it; any thread.
using MemAllocObserver = void (*)(size_t bytes);
void memSetAllocObserver(MemAllocObserver observer);

// zlib's allocation hooks (alloc_func, free_func): opaque is ignored; the size is items x size
// computed without wrapping. Never returns null.
void* memZlibAlloc(void* opaque, unsigned int items, unsigned int size);
void memZlibFree(void* opaque, void* block);

// One size class: its free list, its slabs and its refill state.
class CMemPool {
public:
    static constexpr int kClassCount = 255;
    static constexpr int kLargeMarker = 255; // class byte in front of a large block
    static constexpr size_t kGranule = 16;
    static constexpr size_t kMaxPooledSize = 4080; // 16 x 255
    static constexpr int kMaxBlocksPerRefill = 128;
    static constexpr int kMaxBlocksPerRefillLarge = 64; // for strides of 2048 bytes and more
    // Bytes a slab or a large block spends beyond its blocks: 8 for the slab link and up to 17 to
    // reach a 16-byte aligned user area at least 10 bytes in.
    static constexpr size_t kHeaderSlack = 25;

    // Class of a request: 0 for 0 to 16 bytes, ceil(bytes / 16) - 1 up to 4080 bytes (254), and
    // kLargeMarker (255) above.
    static constexpr int sizeClass(size_t bytes)
    {
        if (bytes == 0)
            return 0;
        if (bytes > kMaxPooledSize)
            return kLargeMarker;
        return static_cast<int>((bytes + kGranule - 1) / kGranule) - 1;
    }
    // Block size of a class: 16 x (classIndex + 1).
    static constexpr size_t classBlockSize(int classIndex) { return kGranule * static_cast<size_t>(classIndex + 1); }

    // An empty pool for class classIndex (0..254): no slab, next refill of one block. Usable from
    // constant initialisation, so the process-wide pools exist before any dynamic initialiser runs.
    constexpr explicit CMemPool(int classIndex)
        : m_freeList(), m_refillBusy(false), m_classIndex(static_cast<uint8_t>(classIndex)),
          m_stride(static_cast<int32_t>(kGranule) * classIndex + 32),
          m_maxPerRefill(kGranule * classIndex + 32 >= 2048 ? kMaxBlocksPerRefillLarge : kMaxBlocksPerRefill),
          m_nextRefillCount(1), m_slabs(nullptr)
    {}
    // Frees every slab to the system heap. No block of the pool may be used afterwards.
    ~CMemPool();
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    // One block of this class: popped from the free list, else made by a refill. Any thread.
    void* alloc();
    // Returns a block of this pool to the free list. Any thread.
    void release(void* block);
    // Called when the free list was found empty: takes the refill lock, or, while another thread
    // holds it, keeps popping the free list and returns the first block that comes. With the lock it
    // allocates a slab of nextRefillCount() blocks, writes the class byte in front of each, keeps the
    // first for the caller, pushes the others in address order and doubles the next refill count
    // while it is below the maximum.
    void* refill();

    int classIndex() const { return m_classIndex; }
    // Bytes between consecutive blocks of a slab: block size + 16.
    int stride() const { return m_stride; }
    int maxBlocksPerRefill() const { return m_maxPerRefill; }
    // Blocks the next refill takes (1, 2, 4, ... up to the maximum). Read under no lock: for tests
    // and diagnostics only.
    int nextRefillCount() const { return m_nextRefillCount; }
    // Number of slabs taken so far (walks the slab list; same caveat).
    int slabCount() const;

    // --- the process-wide pools and large blocks ----------------------------------------------
    // The pool of a class (0..254).
    static CMemPool& globalPool(int classIndex);
    // A block from the process-wide pools, or a large block above 4080 bytes. Never null.
    static void* allocBlock(size_t bytes);
    // Releases a block of allocBlock: the byte in front decides between the class's free list and
    // the system heap. Null does nothing.
    static void freeBlock(void* block);
    // memRealloc on the process-wide pools.
    static void* reallocBlock(void* block, size_t bytes);
    // The bytes a block of allocBlock may use: the request size of a large block, the class's block
    // size of a pool block.
    static size_t usableSize(const void* block);
    // A large block: a system-heap allocation of bytes + 25 whose first 16 bytes hold 0..15. The user
    // area u is 16-byte aligned and 10 to 25 bytes in; u - 1 holds 255, u - 9 .. u - 2 the request
    // size (8 bytes, little-endian), u - 10 its own distance from the start of the allocation.
    static void* allocLarge(size_t bytes);
    static void freeLarge(void* block);
    // The exit step: frees every slab of the process-wide pools, last class first. Blocks released
    // afterwards are dropped, and later requests go to the system heap. Runs once, after every other
    // static destructor of the module.
    static void releaseGlobalPools();

private:
    void pushSlabBlocks(unsigned char* firstBlock, int count);

    platform::SListHead m_freeList;
    // The refill lock. Only ever tried, never waited for, so a flag serves as well as a critical
    // section and needs no run-time set-up.
    std::atomic<bool> m_refillBusy;
    uint8_t m_classIndex;
    int32_t m_stride;
    int32_t m_maxPerRefill;
    int32_t m_nextRefillCount; // guarded by the refill lock
    void* m_slabs;             // most recent slab; each slab's first 8 bytes link to the previous
};

} // namespace qor
