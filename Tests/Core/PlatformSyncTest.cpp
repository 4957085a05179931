/*
 * Exercises the platform layer's lock, linked list, heap, tick counter and fatal stop. The lock
 * and the list are first checked step by step for their exact rules, then under several threads,
 * where a lost update or a lost entry would change the final count. The last test ends a child
 * process on purpose.
 */
#include "Core/Platform/PlatformSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

using namespace qor;

TEST(CCriticalSection, RecursiveForItsOwnerExclusiveForOthers)
{
    CCriticalSection lock;
    lock.enter();
    EXPECT_TRUE(lock.tryEnter()); // the owner may enter again
    bool otherGotIt = true;
    // The attempt needs a thread of its own because the owner would get in again; join makes the
    // result ready to read.
    std::thread([&] { otherGotIt = lock.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt);
    // Two enters need two leaves: the count goes from 2 to 1 here, and others are still kept out.
    lock.leave();
    std::thread([&] { otherGotIt = lock.tryEnter(); }).join();
    EXPECT_FALSE(otherGotIt); // still held once
    lock.leave();
    std::thread([&] {
        otherGotIt = lock.tryEnter();
        // The lock belongs to the thread that entered it, so that thread has to leave it before it
        // ends.
        if (otherGotIt)
            lock.leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(CCriticalSection, SerialisesIncrements)
{
    CCriticalSection lock;
    // Deliberately not atomic: only the lock keeps the 4 x 20000 increments from overwriting each
    // other.
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CCriticalSection::CScope scope(lock);
                ++counter;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

namespace {
// Windows requires 16-byte alignment for interlocked list entries. The link at the start is room
// for the list's own pointer, while id has to survive pushing and popping.
struct alignas(16) Entry {
    void* link;
    uint64_t id;
};
} // namespace

TEST(PlatformSync, SListIsLastInFirstOut)
{
    platform::SListHead head;
    EXPECT_EQ(platform::sListPop(head), nullptr);
    Entry entries[3] = {};
    for (Entry& e : entries)
        platform::sListPush(head, &e);
    EXPECT_EQ(platform::sListPop(head), &entries[2]);
    EXPECT_EQ(platform::sListPop(head), &entries[1]);
    // Only entry 0 is left at this point, so the entry pushed back must come out before it.
    platform::sListPush(head, &entries[2]);
    EXPECT_EQ(platform::sListPop(head), &entries[2]);
    EXPECT_EQ(platform::sListPop(head), &entries[0]);
    EXPECT_EQ(platform::sListPop(head), nullptr);
}

TEST(PlatformSync, SListSurvivesConcurrentPushAndPop)
{
    constexpr int kThreads = 6;
    constexpr int kPerThread = 64;
    platform::SListHead head;
    // Sized once and never grown, because the list holds the addresses of the elements.
    std::vector<Entry> entries(kThreads * kPerThread);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].id = i;
        platform::sListPush(head, &entries[i]);
    }
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Entry*> mine;
            for (int round = 0; round < 3000; ++round) {
                // Six threads hold at most 8 entries each, so 48 of the 384 are out at once and
                // the list stays well filled.
                for (int k = 0; k < 8; ++k) {
                    if (auto* e = static_cast<Entry*>(platform::sListPop(head)))
                        mine.push_back(e);
                }
                for (Entry* e : mine) {
                    if (e->id >= entries.size())
                        failed = true;
                    // Each round returns what it took, so the list is complete again once the
                    // threads have joined.
                    platform::sListPush(head, e);
                }
                mine.clear();
            }
            (void)t;
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(failed.load());
    // The set counts distinct ids, so an entry that went missing leaves it below 384.
    std::set<uint64_t> ids;
    while (auto* e = static_cast<Entry*>(platform::sListPop(head)))
        ids.insert(e->id);
    EXPECT_EQ(ids.size(), entries.size());
}

TEST(PlatformSync, HeapBlocksAreAlignedAndTicksAdvance)
{
    // A request for zero bytes must also give a real, aligned block.
    for (size_t bytes : {size_t{0}, size_t{1}, size_t{24}, size_t{100000}}) {
        void* block = platform::heapAlloc(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        platform::heapFree(block);
    }
    platform::heapFree(nullptr);
    const uint32_t start = platform::tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x30 gives 64.
    const uint32_t elapsed = platform::tickCount() - start;
    // The bound lies below the 60 ms slept because tick counters may advance in coarse steps; the
    // upper one allows for a busy machine.
    EXPECT_GE(elapsed, 40u);
    EXPECT_LT(elapsed, 5000u);
}

TEST(PlatformSyncDeathTest, FatalStopEndsTheProcessWithItsMessage)
{
    // This style runs the test program anew for the child, which is more robust when threads are
    // around than continuing from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(platform::fatalStop("qor: test stop"), "qor: test stop");
}
