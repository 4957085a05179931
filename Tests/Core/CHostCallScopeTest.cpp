#include "AllocationCounter.h"

#include "Core/CHostCallScope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace qor::test {
namespace {

// The audio thread's first call to the host (its time-info request) takes no memory.
TEST(HostCallScopeTest, AThreadsFirstCallToTheHostAllocatesNothing)
{
    int64_t allocations = -1;
    std::thread audio([&allocations] {
        CAllocationCounter counter;
        {
            CHostCallScope call;
        }
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ(0, allocations);
}

} // namespace
} // namespace qor::test
