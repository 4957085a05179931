// The noise seed counter: consecutive seeds, and no seed given twice when several threads seed
// generator states at once.
#include "Audio/Modules/NoiseSeed.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace qor::test {
namespace {

TEST(NoiseSeedTest, SeedsFromSeveralThreadsAreAllDifferent)
{
    seedNoiseCounter(2147483646);
    EXPECT_EQ(2147483646, takeNoiseSeed());
    EXPECT_EQ(2147483647, takeNoiseSeed());
    EXPECT_EQ(-2147483647 - 1, takeNoiseSeed()) << "the counter wraps";

    constexpr int kThreads = 4;
    constexpr int kSeeds = 2000;
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kSeeds; ++i)
                taken[t].push_back(takeNoiseSeed());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> distinct;
    for (const std::vector<int32_t>& seeds : taken)
        distinct.insert(seeds.begin(), seeds.end());
    EXPECT_EQ(static_cast<size_t>(kThreads * kSeeds), distinct.size());
}

} // namespace
} // namespace qor::test
