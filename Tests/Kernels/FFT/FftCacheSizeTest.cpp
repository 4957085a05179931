/*
 * Checks the cache-size query against made-up processors. A test fills a fake CPUID source with a
 * vendor, a highest leaf and cache data, installs it for the enclosing scope and then asks for the
 * size. The answer is kept after the first call, so the table of cases relies on a newly installed
 * source not seeing the answer of the one before. Other tests count the leaf queries to show that
 * the answer is kept, and race several first calls.
 */
#include "Kernels/FFT/FftCacheSize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Kernels/FakeCpuidSource.h"

namespace qor {
namespace {

using test::FakeCpuidSource;
using test::ScopedDspCpuidSource;

void presentIntel(FakeCpuidSource& cpu, uint32_t maxLeaf)
{
    cpu.setVendor("GenuineIntel", maxLeaf);
}

TEST(FftMaxCacheSize, NullPointerQueriesNothing)
{
    FakeCpuidSource cpu;
    presentIntel(cpu, 2);
    cpu.setLeaf(2, 0, {0x2C300001u, 0, 0, 0x7Du});
    ScopedDspCpuidSource scope(cpu);
    EXPECT_EQ(dspGetMaxCacheSize(nullptr), -8);
    // The refusal comes before any processor query, and it must not be kept as the answer: the
    // next call, with a real pointer, still computes 2 MB.
    EXPECT_EQ(cpu.leafCalls(0) + cpu.leafCalls(2), 0);
    int32_t size = -1;
    EXPECT_EQ(dspGetMaxCacheSize(&size), 0);
    EXPECT_EQ(size, 2097152);
}

TEST(FftMaxCacheSize, AnswersFromTheProcessorDescription)
{
    struct Case {
        const char* name;
        void (*setUp)(FakeCpuidSource&);
        int32_t status;
        int32_t size;
    };
    const Case cases[] = {
        {"other vendor",
         [](FakeCpuidSource& c) {
             c.setVendor("AuthenticAMD", 16);
             // Leaf 4 describes a 1 MB cache here, yet the vendor alone leads to status 36 and
             // size 0.
             c.setCache(0, 3, 16, 1, 64, 1024);
         },
         36, 0},
        {"highest leaf 1", [](FakeCpuidSource& c) { presentIntel(c, 1); }, 36, 0},
        {"descriptors",
         [](FakeCpuidSource& c) {
             presentIntel(c, 2);
             // The low byte 01 of the first register means one round of the leaf suffices. The
             // largest cache described counts, 8 MB here.
             c.setLeaf(2, 0, {0x7D000001u, 0xE4u, 0, 0});
         },
         0, 8388608},
        {"descriptors need two rounds",
         [](FakeCpuidSource& c) {
             presentIntel(c, 3);
             // The low byte 02 asks for two rounds, so the descriptor beside it is not used and
             // the size is 0.
             c.setLeaf(2, 0, {0x7D000002u, 0, 0, 0});
         },
         37, 0},
        {"leaf 4, instruction cache skipped",
         [](FakeCpuidSource& c) {
             // The last four arguments are ways, partitions, line size and sets, and their product
             // is the size: 12 * 2 * 64 * 2048 = 3145728, the largest entry left once the
             // instruction cache is dropped.
             presentIntel(c, 11);
             c.setCache(0, 1, 8, 1, 64, 64);    // 32 KB data
             c.setCache(1, 2, 16, 1, 64, 4096); // 4 MB instruction: not counted
             c.setCache(2, 3, 16, 1, 64, 1024); // 1 MB unified
             c.setCache(3, 3, 12, 2, 64, 2048); // 3 MB unified
         },
         0, 3145728},
        {"leaf 4 lists nothing", [](FakeCpuidSource& c) { presentIntel(c, 4); }, 37, 0},
        // Answers no processor gives but a hypervisor may: sizes past INT32_MAX saturate there.
        {"leaf 4, every register at its maximum",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             c.setLeaf(4, 0, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
         },
         0, INT32_MAX},
        {"leaf 4, unified cache of 2^64 bytes after a real one",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             c.setCache(0, 3, 16, 1, 64, 1024);
             // The fields store their value minus one, so these are 2^10 ways, 2^10 partitions,
             // 2^12-byte lines and 2^32 sets. The product 2^64 would wrap to 0 in 64 bits, and the
             // 1 MB cache before it would win.
             c.setLeaf(4, 1, {3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0});
         },
         0, INT32_MAX},
        {"leaf 4, 2^63 bytes",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             // 2^32 bytes per set times 2^31 sets is 2^63, one more than a signed 64-bit value can
             // hold.
             c.setCache(0, 1, 1024, 1024, 4096, 0x80000000u);
         },
         0, INT32_MAX},
        {"leaf 4, 4 GB in one set",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             // The product is 2^32, which 32-bit arithmetic would turn into 0.
             c.setCache(0, 3, 1024, 1024, 4096, 1);
         },
         0, INT32_MAX},
        {"leaf 4, 2 GB",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             // Exactly 2^31, one past INT32_MAX: the smallest size that has to saturate.
             c.setCache(0, 3, 16, 1, 64, 2097152);
         },
         0, INT32_MAX},
        {"leaf 4, 1 GB kept",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             c.setCache(0, 3, 16, 1, 64, 1048576);
         },
         0, 1073741824},
        {"leaf 4, maximal instruction cache skipped",
         [](FakeCpuidSource& c) {
             presentIntel(c, 4);
             c.setLeaf(4, 0, {2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0});
             // A skipped instruction cache must not end the search or leave its size behind: the 1
             // MB of the next entry is the answer.
             c.setCache(1, 3, 16, 1, 64, 1024);
         },
         0, 1048576},
    };
    for (const Case& c : cases) {
        FakeCpuidSource cpu;
        c.setUp(cpu);
        ScopedDspCpuidSource scope(cpu);
        // The second call must repeat the status and the size, failures included. Presetting -1
        // shows that the size is written, as 0, even when the call fails.
        for (int call = 0; call < 2; ++call) {
            int32_t size = -1;
            EXPECT_EQ(dspGetMaxCacheSize(&size), c.status) << c.name;
            EXPECT_EQ(size, c.size) << c.name;
        }
    }
}

TEST(FftMaxCacheSize, IsComputedOnceAndKept)
{
    FakeCpuidSource cpu;
    presentIntel(cpu, 4);
    cpu.setCache(0, 3, 16, 1, 64, 1024);
    ScopedDspCpuidSource scope(cpu);
    int32_t size = 0;
    ASSERT_EQ(dspGetMaxCacheSize(&size), 0);
    // The count after the first call is the reference: later calls must answer without touching
    // leaf 4 again.
    const int queried = cpu.leafCalls(4);
    EXPECT_GT(queried, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dspGetMaxCacheSize(&size), 0);
        EXPECT_EQ(size, 1048576);
    }
    EXPECT_EQ(cpu.leafCalls(4), queried);
}

TEST(FftMaxCacheSize, ConcurrentFirstCallsAgree)
{
    FakeCpuidSource cpu;
    presentIntel(cpu, 4);
    cpu.setCache(0, 3, 16, 1, 64, 2048);
    ScopedDspCpuidSource scope(cpu);
    // The threads only count wrong answers here; the total is checked once all of them are joined.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            int32_t size = 0;
            if (dspGetMaxCacheSize(&size) != 0 || size != 2097152) {
                ++bad;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
} // namespace qor
