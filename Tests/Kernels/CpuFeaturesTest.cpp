/*
 * Checks the CPUID-based feature queries against a fake processor: a test fills a FakeCpuidSource
 * with register values, a ScopedDspCpuidSource puts it behind the queries, and the answers are
 * compared. Values set after the scope opens also take effect, so one test can step through
 * several processor states. Table-driven cases build a fresh fake for each row, so no bits carry
 * over. The last tests need no fake: they check the descriptor table, the classification of
 * doubles and the machine's own processor.
 */
#include "Kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Kernels/FakeCpuidSource.h"

namespace qor {
namespace {

using test::FakeCpuidSource;
using test::ScopedDspCpuidSource;

constexpr uint32_t kOsxsave = 1u << 27;
constexpr uint32_t kAvx = 1u << 28;

TEST(CpuFeatures, VendorTestDoesNotHideTheFeatureBits)
{
    struct Case {
        const char* vendor;
        int32_t genuineIntel;
    };
    // GenuineIntex differs from GenuineIntel in its last letter alone, so a comparison that covers
    // only part of the vendor string fails here.
    for (const Case c : {Case{"GenuineIntel", 1}, Case{"AuthenticAMD", 0}, Case{"GenuineIntex", 0}}) {
        FakeCpuidSource cpu;
        cpu.setVendor(c.vendor, 13);
        cpu.setFeatures(1u << 0 | 1u << 9 | 1u << 19 | 1u << 20 | 1u << 22, 1u << 4 | 1u << 23 | 1u << 25 | 1u << 26);
        ScopedDspCpuidSource scope(cpu);
        EXPECT_EQ(dspIsGenuineIntel(), c.genuineIntel) << c.vendor;
        EXPECT_EQ(dspCpuidMaxLeaf(), 13);
        EXPECT_EQ(dspCpuidAvailable(), 1);
        // The answers are 0 or 1, so a sum of 5 means that all five bits were found whatever the
        // vendor.
        EXPECT_EQ(dspHasSse3() + dspHasSsse3() + dspHasSse41() + dspHasSse42() + dspHasMovbe(), 5) << c.vendor;
        EXPECT_EQ(dspHasTimeStampCounter() + dspHasMmx() + dspHasSse() + dspHasSse2(), 4) << c.vendor;
    }
}

TEST(CpuFeatures, SingleFeatureBits)
{
    struct Case {
        const char* name;
        int32_t (*test)();
        bool inEcx;
        int bit;
    };
    const Case cases[] = {
        {"time stamp", dspHasTimeStampCounter, false, 4},
        {"MMX", dspHasMmx, false, 23},
        {"SSE", dspHasSse, false, 25},
        {"SSE2", dspHasSse2, false, 26},
        {"SSE3", dspHasSse3, true, 0},
        {"SSSE3", dspHasSsse3, true, 9},
        {"SSE4.1", dspHasSse41, true, 19},
        {"SSE4.2", dspHasSse42, true, 20},
        {"MOVBE", dspHasMovbe, true, 22},
    };
    for (const Case& c : cases) {
        FakeCpuidSource cpu;
        const uint32_t word = 1u << c.bit;
        cpu.setFeatures(c.inEcx ? word : 0, c.inEcx ? 0 : word);
        ScopedDspCpuidSource scope(cpu);
        EXPECT_EQ(c.test(), 1) << c.name;
        // Now every bit of the word is set except the tested one, so a query that looks at a wrong
        // or an additional bit still answers 1 and fails.
        cpu.setFeatures(c.inEcx ? ~word : 0, c.inEcx ? 0 : ~word);
        EXPECT_EQ(c.test(), 0) << c.name;
    }
}

TEST(CpuFeatures, MultiThreadingNeedsMoreThanOneLogicalProcessor)
{
    FakeCpuidSource cpu;
    ScopedDspCpuidSource scope(cpu);
    // The third word holds the logical processor count from bit 16 up. A count of 1 is not enough
    // even with EDX bit 28 set, and a count of 8 is not enough without that bit.
    cpu.setFeatures(0, 1u << 28, 1u << 16);
    EXPECT_EQ(dspHasMultiThreading(), 0);
    cpu.setFeatures(0, 1u << 28, 2u << 16);
    EXPECT_EQ(dspHasMultiThreading(), 1);
    cpu.setFeatures(0, 0, 8u << 16);
    EXPECT_EQ(dspHasMultiThreading(), 0);
}

TEST(CpuFeatures, SixtyFourBitModeNeedsTheExtendedLeaf)
{
    FakeCpuidSource cpu;
    ScopedDspCpuidSource scope(cpu);
    cpu.setLeaf(0x80000001u, 0, {0, 0, 0, 1u << 29});
    // Leaf 0x80000000 reports the highest extended leaf. Here it is 0x80000000 itself, so bit 29
    // of leaf 0x80000001 must not count although it is set.
    cpu.setLeaf(0x80000000u, 0, {0x80000000u, 0, 0, 0});
    EXPECT_EQ(dspHas64BitMode(), 0);
    cpu.setLeaf(0x80000000u, 0, {0x80000008u, 0, 0, 0});
    EXPECT_EQ(dspHas64BitMode(), 1);
}

TEST(CpuFeatures, CoreCountFromLeafFour)
{
    FakeCpuidSource cpu;
    ScopedDspCpuidSource scope(cpu);
    cpu.setVendor("GenuineIntel", 3);
    // With a highest leaf of 3, leaf 4 must be ignored and the answer is 1. Once it may be read,
    // the 7 gives 8 cores, because the leaf stores the count minus one.
    cpu.setCache(0, 1, 8, 1, 64, 64, 7);
    EXPECT_EQ(dspCoreCount(), 1);
    cpu.setVendor("GenuineIntel", 4);
    EXPECT_EQ(dspCoreCount(), 8);
}

TEST(CpuFeatures, AvxNeedsOsxsaveAvxAndBothStateBits)
{
    struct Case {
        uint32_t ecx;
        uint64_t xcr0;
        int32_t enabled;
        int xgetbvCalls;
    };
    // XCR0 bit 1 stands for SSE state and bit 2 for AVX state; both are needed, while bit 0 is
    // not, as 0x6 shows. The call count proves that XGETBV runs only after both CPUID bits are
    // found.
    const Case cases[] = {
        {kOsxsave | kAvx, 0x7, 1, 1},
        {kOsxsave | kAvx, 0x6, 1, 1},
        {kOsxsave | kAvx, 0x3, 0, 1}, // AVX state not saved
        {kOsxsave | kAvx, 0x5, 0, 1}, // SSE state not saved
        {kAvx, 0x7, 0, 0},            // XCR0 may not be read without OSXSAVE
        {kOsxsave, 0x7, 0, 0},
        {0, 0x7, 0, 0},
    };
    for (const Case& c : cases) {
        FakeCpuidSource cpu;
        cpu.setFeatures(c.ecx);
        cpu.setXcr0(c.xcr0);
        ScopedDspCpuidSource scope(cpu);
        EXPECT_EQ(dspIsAvxEnabledByOs(), c.enabled) << std::hex << c.ecx << " " << c.xcr0;
        EXPECT_EQ(cpu.xgetbvCalls(), c.xgetbvCalls) << std::hex << c.ecx << " " << c.xcr0;
    }
}

TEST(CpuFeatures, CacheSizeFromLeafTwoDescriptors)
{
    struct Case {
        const char* name;
        DspCpuidRegs leaf2;
        int32_t size;
    };
    // The low byte of EAX is a repeat count that must be 1, and a register with bit 31 set holds
    // no descriptors. The largest size wins wherever it stands: 0x007D0001 gives 2 MB, 0xE4 in EDX
    // gives 8 MB, so the result is 8388608. Without a usable descriptor it is -1.
    const Case cases[] = {
        {"two first-level caches and 2 MB", {0x00300001u, 0x2Cu, 0x7Du, 0}, 2097152},
        {"2 MB and 8 MB", {0x007D0001u, 0, 0, 0xE4u}, 8388608},
        {"8 MB and 2 MB", {0x00E40001u, 0, 0, 0x7Du}, 8388608},
        {"repeat count 2", {0x007D0002u, 0xE4u, 0, 0}, -1},
        {"first-level and instruction caches only", {0x30660001u, 0x2C09u, 0, 0}, -1},
        {"register with bit 31 ignored", {0x00300001u, 0x800000E4u, 0x7Du, 0}, 2097152},
        {"empty EAX, descriptors elsewhere", {0x80000001u, 0, 0x00E40000u, 0x7D000000u}, 8388608},
        {"only empty registers", {0x80000001u, 0x800000E4u, 0x80000000u, 0x8000007Du}, -1},
        {"0xDE is 8 MB", {0x00DE0001u, 0, 0, 0}, 8388608},
        {"0xDD is 4 MB", {0x00DD0001u, 0, 0, 0}, 4194304},
        {"0xDC is 2 MB", {0x00DC0001u, 0, 0, 0}, 2097152},
        {"the repeat count is not a descriptor", {0x00000043u, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        FakeCpuidSource cpu;
        cpu.setLeaf(2, 0, c.leaf2);
        ScopedDspCpuidSource scope(cpu);
        EXPECT_EQ(dspCacheSizeFromDescriptors(dspCacheDescriptorTable), c.size) << c.name;
    }
}

TEST(CpuFeatures, DescriptorTableRunsFromLargestToSmallest)
{
    int count = 0;
    // A zero descriptor ends the table. Sizes may repeat but not grow, so the first match on a
    // walk from the front is also the largest.
    for (; dspCacheDescriptorTable[count].descriptor != 0; ++count) {
        const DspCacheDescriptor& e = dspCacheDescriptorTable[count];
        if (count > 0) {
            EXPECT_LE(e.size, dspCacheDescriptorTable[count - 1].size) << std::hex << e.descriptor;
        }
        EXPECT_GE(e.size, 131072);
    }
    EXPECT_EQ(count, 55);
    EXPECT_EQ(dspCacheDescriptorTable[0].descriptor, 0xEC);
    EXPECT_EQ(dspCacheDescriptorTable[0].size, 25165824);
}

TEST(CpuFeatures, ClassificationOfDoubles)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int32_t nan;
        int32_t finite;
    };
    // 1e-310 is subnormal and still finite; the negated NaN checks that the sign bit plays no
    // part.
    for (const Case c : {Case{0.0, 0, 1}, Case{-0.0, 0, 1}, Case{1e-310, 0, 1}, Case{-1e308, 0, 1}, Case{inf, 0, 0},
                         Case{-inf, 0, 0}, Case{nan, 1, 0}, Case{-nan, 1, 0}}) {
        EXPECT_EQ(dspIsNan(c.value), c.nan) << c.value;
        EXPECT_EQ(dspIsFinite(c.value), c.finite) << c.value;
    }
}

TEST(CpuFeatures, TheRealProcessor)
{
    dspSetCpuidSource(nullptr);
    EXPECT_EQ(dspCpuidAvailable(), 1);
    EXPECT_EQ(dspHasSse2(), 1);
    EXPECT_GE(dspCpuidMaxLeaf(), 1);
    const uint64_t first = dspReadTimeStamp();
    uint64_t later = first;
    // Two reads close together may return the same count, so the read is repeated; the limit turns
    // a stuck counter into a failure instead of a hang.
    for (int i = 0; i < 1000 && later == first; ++i) {
        later = dspReadTimeStamp();
    }
    EXPECT_NE(later, first);
    // The builtin also takes the operating system's AVX support into account, so the two answers
    // must agree.
    EXPECT_EQ(dspIsAvxEnabledByOs(), __builtin_cpu_supports("avx") ? 1 : 0);
}

} // namespace
} // namespace qor
