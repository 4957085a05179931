#include "Core/CMemPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace qor;

namespace {

uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

unsigned classByte(const void* block)
{
    return static_cast<const unsigned char*>(block)[-1];
}

uint64_t storedLargeSize(const void* block)
{
    uint64_t size = 0;
    const unsigned char* u = static_cast<const unsigned char*>(block);
    for (int i = 0; i < 8; ++i)
        size |= static_cast<uint64_t>(u[-9 + i]) << (8 * i);
    return size;
}

} // namespace

TEST(CMemPool, SizeClassesAndBlockSizes)
{
    struct Case {
        size_t bytes;
        int cls;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {16, 0},
        {17, 1},
        {32, 1},
        {33, 2},
        {100, 6},
        {2032, 126},
        {4079, 254},
        {4080, 254},
        {4081, CMemPool::kLargeMarker},
        {1u << 20, CMemPool::kLargeMarker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CMemPool::sizeClass(c.bytes), c.cls);
        if (c.cls != CMemPool::kLargeMarker) {
            EXPECT_GE(CMemPool::classBlockSize(c.cls), c.bytes);
            EXPECT_LT(CMemPool::classBlockSize(c.cls), c.bytes + 16 + (c.bytes == 0 ? 1 : 0));
        }
    }
}

TEST(CMemPool, StrideAndRefillMaximumPerClass)
{
    struct Case {
        int cls;
        int stride;
        int maxPerRefill;
    };
    const Case cases[] = {{0, 32, 128}, {6, 128, 128}, {125, 2032, 128}, {126, 2048, 64}, {254, 4096, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        CMemPool pool(c.cls);
        EXPECT_EQ(pool.classIndex(), c.cls);
        EXPECT_EQ(pool.stride(), c.stride);
        EXPECT_EQ(pool.maxBlocksPerRefill(), c.maxPerRefill);
        EXPECT_EQ(pool.nextRefillCount(), 1);
        EXPECT_EQ(pool.slabCount(), 0);
    }
}

TEST(CMemPool, FreshPoolRefillsOneTwoThenFourBlocks)
{
    CMemPool pool(5);
    void* first = pool.alloc();
    EXPECT_EQ(pool.slabCount(), 1);
    EXPECT_EQ(pool.nextRefillCount(), 2);

    void* second = pool.alloc(); // a slab of two: block 0 returned, block 1 on the free list
    EXPECT_EQ(pool.slabCount(), 2);
    EXPECT_EQ(pool.nextRefillCount(), 4);

    void* third = pool.alloc(); // from the free list, no refill
    EXPECT_EQ(pool.slabCount(), 2);
    EXPECT_EQ(address(third), address(second) + static_cast<uintptr_t>(pool.stride()));

    void* fourth = pool.alloc(); // a slab of four
    EXPECT_EQ(pool.slabCount(), 3);
    EXPECT_EQ(pool.nextRefillCount(), 8);

    for (void* block : {first, second, third, fourth}) {
        EXPECT_EQ(address(block) % 16, 0u);
        EXPECT_EQ(classByte(block), 5u);
        std::memset(block, 0xAB, CMemPool::classBlockSize(5)); // the whole block is usable
    }
    // Released blocks come back last in, first out.
    pool.release(second);
    pool.release(fourth);
    EXPECT_EQ(pool.alloc(), fourth);
    EXPECT_EQ(pool.alloc(), second);
}

TEST(CMemPool, RefillSizeStopsDoublingAtTheClassMaximum)
{
    struct Case {
        int cls;
        int refillsToMaximum; // 1 + 2 + ... blocks until the maximum is reached
        int maximum;
    };
    const Case cases[] = {{0, 7, 128}, {200, 6, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        CMemPool pool(c.cls);
        std::vector<void*> blocks;
        const int blocksBefore = (1 << c.refillsToMaximum) - 1;
        for (int i = 0; i < blocksBefore; ++i)
            blocks.push_back(pool.alloc());
        EXPECT_EQ(pool.slabCount(), c.refillsToMaximum);
        EXPECT_EQ(pool.nextRefillCount(), c.maximum);
        for (int i = 0; i < 2 * c.maximum + 1; ++i)
            blocks.push_back(pool.alloc());
        EXPECT_EQ(pool.slabCount(), c.refillsToMaximum + 3);
        EXPECT_EQ(pool.nextRefillCount(), c.maximum);
        const std::set<void*> distinct(blocks.begin(), blocks.end());
        EXPECT_EQ(distinct.size(), blocks.size());
    }
}

TEST(CMemPool, GlobalBlocksCarryClassByteOrLargeHeader)
{
    const size_t sizes[] = {0, 1, 16, 17, 100, 4080, 4081, 5000, 100000};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        void* block = CMemPool::allocBlock(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(address(block) % 16, 0u);
        const int cls = CMemPool::sizeClass(bytes);
        EXPECT_EQ(classByte(block), static_cast<unsigned>(cls));
        if (cls == CMemPool::kLargeMarker) {
            EXPECT_EQ(storedLargeSize(block), bytes);
            EXPECT_EQ(CMemPool::usableSize(block), bytes);
        } else {
            EXPECT_EQ(CMemPool::usableSize(block), CMemPool::classBlockSize(cls));
        }
        std::memset(block, 0x5A, CMemPool::usableSize(block));
        CMemPool::freeBlock(block);
    }
    CMemPool::freeBlock(nullptr);
}

TEST(CMemPool, LargeBlockHeaderLeadsBackToTheRawBlock)
{
    // Whatever the system heap's address, the distance byte names an offset 0..15 from the raw start,
    // and the raw block's first 16 bytes count 0..15 up to it.
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) {
        unsigned char* u = static_cast<unsigned char*>(CMemPool::allocLarge(5000 + static_cast<size_t>(i)));
        blocks.push_back(u);
        EXPECT_EQ(address(u) % 16, 0u);
        EXPECT_EQ(u[-1], 255u);
        EXPECT_EQ(storedLargeSize(u), 5000u + static_cast<unsigned>(i));
        const unsigned distance = u[-10];
        ASSERT_LE(distance, 15u);
        const unsigned char* raw = u - 10 - distance;
        for (unsigned k = 0; k <= distance; ++k)
            EXPECT_EQ(raw[k], k);
        EXPECT_GE(u - raw, 10);
        EXPECT_LE(u - raw, 25);
    }
    for (void* block : blocks)
        CMemPool::freeLarge(block);
}

// A pool block always moves to a new block; a large block that stays large is resized by the
// system heap, in place where it can, with its header rewritten.
TEST(CMemPool, ReallocKeepsTheSmallerSize)
{
    struct Case {
        size_t from;
        size_t to;
    };
    const Case cases[] = {{16, 8},    {8, 16},      {20, 5000},       {5000, 100},      {5000, 6000},
                          {100, 100}, {4081, 4081}, {5000, 1u << 20}, {1u << 20, 4081}, {4081, 4080}};
    // Once on the process-wide pools directly, once through the allocator's entry point (the pools in
    // the product, the system heap under the sanitizer).
    using Alloc = void* (*)(size_t);
    using Realloc = void* (*)(void*, size_t);
    using Free = void (*)(void*);
    struct Route {
        Alloc alloc;
        Realloc realloc;
        Free free;
    };
    const Route routes[] = {{&CMemPool::allocBlock, &CMemPool::reallocBlock, &CMemPool::freeBlock},
                            {&memAlloc, &memRealloc, &memFree}};
    for (const Route& route : routes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
            unsigned char* p = static_cast<unsigned char*>(route.alloc(c.from));
            for (size_t i = 0; i < c.from; ++i)
                p[i] = static_cast<unsigned char>(i * 7 + 1);
            unsigned char* q = static_cast<unsigned char*>(route.realloc(p, c.to));
            const bool staysLarge = CMemPool::sizeClass(c.from) == CMemPool::kLargeMarker &&
                                    CMemPool::sizeClass(c.to) == CMemPool::kLargeMarker;
            if (!staysLarge) {
                EXPECT_NE(q, p);
            }
            EXPECT_EQ(address(q) % 16, 0u);
            if (route.alloc == &CMemPool::allocBlock || memUsesPools()) {
                const size_t usable =
                    c.to > CMemPool::kMaxPooledSize ? c.to : CMemPool::classBlockSize(CMemPool::sizeClass(c.to));
                EXPECT_EQ(CMemPool::usableSize(q), usable);
            }
            const size_t kept = c.from < c.to ? c.from : c.to;
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << i;
            std::memset(q, 0, c.to);
            route.free(q);
        }
        void* fresh = route.realloc(nullptr, 100);
        ASSERT_NE(fresh, nullptr);
        if (route.alloc == &CMemPool::allocBlock || memUsesPools()) {
            EXPECT_EQ(classByte(fresh), 6u);
        }
        route.free(fresh);
        route.free(nullptr);
    }
}

TEST(CMemPool, ZlibHooksAllocateTheProduct)
{
    unsigned char* block = static_cast<unsigned char*>(memZlibAlloc(nullptr, 300, 7));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(address(block) % 16, 0u);
    std::memset(block, 0xEE, 2100);
    memZlibFree(nullptr, block);
}

TEST(CMemPool, OverAlignedObjectsKeepTheirAlignment)
{
    struct alignas(64) Wide {
        unsigned char bytes[200];
    };
    std::vector<Wide*> objects;
    for (int i = 0; i < 8; ++i) {
        objects.push_back(new Wide());
        EXPECT_EQ(address(objects.back()) % 64, 0u);
        std::memset(objects.back()->bytes, i, sizeof(Wide::bytes));
    }
    Wide* array = new Wide[3];
    EXPECT_EQ(address(array) % 64, 0u);
    delete[] array;
    for (Wide* w : objects)
        delete w;
}

// Many threads draw from one fresh pool at once, so refills contend for the refill lock while the
// free list is being pushed and popped. Every block is stamped by its owner and checked before it
// goes back; at the end every block the slabs hold is on the free list exactly once.
TEST(CMemPool, ConcurrentAllocAndReleaseLoseAndShareNothing)
{
    constexpr int kThreads = 8;
    constexpr int kHeld = 48;
    constexpr int kClass = 3; // 64-byte blocks
    CMemPool pool(kClass);
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);

    auto worker = [&](int id) {
        std::vector<uint64_t*> held;
        uint64_t serial = 0;
        uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(id + 1);
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        for (int round = 0; std::chrono::steady_clock::now() < deadline || round < 2000; ++round) {
            seed = seed * 1664525u + 1013904223u;
            const bool grow = held.size() < 2 || (held.size() < kHeld && (seed >> 16) % 3 != 0);
            if (grow) {
                uint64_t* block = static_cast<uint64_t*>(pool.alloc());
                if (reinterpret_cast<uintptr_t>(block) % 16 != 0 || classByte(block) != kClass)
                    failed = true;
                block[0] = static_cast<uint64_t>(id);
                block[1] = ++serial;
                block[7] = block[1] ^ 0xFFFFu;
                held.push_back(block);
                continue;
            }
            const size_t pick = (seed >> 8) % held.size();
            uint64_t* block = held[pick];
            if (block[0] != static_cast<uint64_t>(id) || block[7] != (block[1] ^ 0xFFFFu))
                failed = true;
            held[pick] = held.back();
            held.pop_back();
            pool.release(block);
        }
        for (uint64_t* block : held)
            pool.release(block);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i);
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(failed.load());

    // Slabs of 1, 2, 4, ... blocks up to the maximum: the free list must hold all of them.
    int expected = 0;
    int size = 1;
    for (int i = 0; i < pool.slabCount(); ++i) {
        expected += size;
        if (size < pool.maxBlocksPerRefill())
            size *= 2;
    }
    // Popping exactly that many must not need a refill, and must give distinct blocks.
    const int slabs = pool.slabCount();
    std::set<void*> drained;
    for (int i = 0; i < expected; ++i)
        drained.insert(pool.alloc());
    EXPECT_EQ(static_cast<int>(drained.size()), expected);
    EXPECT_EQ(pool.slabCount(), slabs);
}

TEST(CMemPool, GlobalPoolsServeManyThreadsAtOnce)
{
    constexpr int kThreads = 6;
    std::atomic<bool> failed{false};
    auto worker = [&](int id) {
        uint32_t seed = 12345u + static_cast<uint32_t>(id);
        std::vector<std::pair<unsigned char*, size_t>> held;
        for (int round = 0; round < 20000; ++round) {
            seed = seed * 1664525u + 1013904223u;
            if (held.size() < 32 && (seed >> 20) % 2 == 0) {
                const size_t bytes = (seed >> 4) % 5000; // mostly pool classes, some large blocks
                unsigned char* block = static_cast<unsigned char*>(CMemPool::allocBlock(bytes));
                std::memset(block, id + 1, bytes);
                held.emplace_back(block, bytes);
                continue;
            }
            if (held.empty())
                continue;
            auto [block, bytes] = held.back();
            held.pop_back();
            for (size_t i = 0; i < bytes; i += 61) {
                if (block[i] != id + 1)
                    failed = true;
            }
            CMemPool::freeBlock(block);
        }
        for (auto [block, bytes] : held)
            CMemPool::freeBlock(block);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(worker, i);
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(failed.load());
}

TEST(CMemPool, GlobalNewComesFromThePoolsInTheProduct)
{
    if (!memUsesPools())
        GTEST_SKIP() << "the sanitizer build leaves global new to the system heap";
    char* volatile small = new char[17];
    EXPECT_EQ(classByte(small), 1u);
    int* volatile large = new int[2000];
    EXPECT_EQ(classByte(large), 255u);
    EXPECT_EQ(storedLargeSize(large), 8000u);
    delete[] large;
    delete[] small;
}

// The exit step frees the slabs; whatever is released afterwards (by later exit code) must be left
// alone rather than pushed into a freed slab, and late requests still get memory.
TEST(CMemPoolDeathTest, BlocksOutlivingTheExitStepAreLeftAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto lateExitCode = [] {
        void* early = CMemPool::allocBlock(40);
        void* earlyLarge = CMemPool::allocBlock(9000);
        CMemPool::releaseGlobalPools();
        CMemPool::freeBlock(early);
        CMemPool::freeBlock(earlyLarge);
        unsigned char* late = static_cast<unsigned char*>(CMemPool::allocBlock(40));
        late[39] = 1;
        CMemPool::freeBlock(late);
        CMemPool::releaseGlobalPools(); // runs once
        // Straight out: in the product every object of this process lives in the freed slabs now.
        std::_Exit(late != nullptr ? 0 : 1);
    };
    EXPECT_EXIT(lateExitCode(), testing::ExitedWithCode(0), "");
}

TEST(CMemPoolDeathTest, ExhaustedHeapEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A size that cannot even be expressed with the header.
    EXPECT_DEATH(CMemPool::allocLarge(SIZE_MAX - 8), "out of memory");
    // A size no heap can supply (under the sanitizer its own report ends the process).
    EXPECT_DEATH(memAlloc(size_t{1} << 62), "");
}
