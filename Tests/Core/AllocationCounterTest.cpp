// The allocation-counting fixture that the audio tests use to show that steady-state processing
// allocates nothing.
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qor::test {
namespace {

// Shows that a counter sees the memAlloc calls of its own thread only, and that of nested counters
// the innermost alone counts until it is destroyed. Two atomic flags place the other thread's
// allocation within the counter's life.
TEST(AllocationCounter, CountsTheCallingThreadOnly)
{
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        while (!go.load())
            std::this_thread::yield();
        memFree(memAlloc(64));
        done.store(true);
    });
    {
        CAllocationCounter counter;
        go.store(true);
        while (!done.load())
            std::this_thread::yield();
        EXPECT_EQ(0, counter.count());
        memFree(memAlloc(100));
        EXPECT_EQ(1, counter.count());
        EXPECT_LE(100, counter.bytes());
        counter.reset();
        EXPECT_EQ(0, counter.count());
    }
    other.join();
}

TEST(AllocationCounter, TheInnermostCounterCounts)
{
    CAllocationCounter outer;
    {
        CAllocationCounter inner;
        memFree(memAlloc(32));
        EXPECT_EQ(1, inner.count());
    }
    // What the inner counter saw is not passed on to the outer one when it ends.
    EXPECT_EQ(0, outer.count());
    memFree(memAlloc(32));
    EXPECT_EQ(1, outer.count());
}

} // namespace
} // namespace qor::test
