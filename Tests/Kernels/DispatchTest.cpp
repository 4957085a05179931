/*
 * Checks how processor features become a dispatch level and a status, first through a fake CPUID
 * source and then directly from feature masks. initCpuDispatchLevel reads the current source and
 * stores the level that dspGetCpuDispatchLevel returns, so the source must be in place before it
 * is called. Level and feature mask outlive a single call, which is why the fixture resets them to
 * the real processor.
 */
#include "Kernels/Dispatch.h"

#include <gtest/gtest.h>

#include "Kernels/DspStatus.h"
#include "Kernels/FakeCpuidSource.h"

namespace qor {
namespace {

using test::FakeCpuidSource;
using test::ScopedDspCpuidSource;

constexpr uint32_t kSse3 = 1u << 0;
constexpr uint32_t kSsse3 = 1u << 9;
constexpr uint32_t kSse41 = 1u << 19;
constexpr uint32_t kMovbe = 1u << 22;
constexpr uint32_t kOsxsave = 1u << 27;
constexpr uint32_t kAvx = 1u << 28;

// Restores the level chosen for the real processor after each test.
class CpuDispatch : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The source has to be switched first, because initCpuDispatchLevel chooses the level from
        // whatever source is current.
        dspSetCpuidSource(nullptr);
        initCpuDispatchLevel();
    }
};

TEST_F(CpuDispatch, LevelAndStatusFollowTheProcessor)
{
    struct Case {
        const char* name;
        const char* vendor;
        uint32_t ecx;
        uint64_t xcr0;
        int32_t level;
        int32_t status;
    };
    // The vendor affects only the status: another vendor gives 20 at any level. For GenuineIntel
    // the status is 36 at level 0 and 0 above it. MOVBE matters only together with SSSE3 and
    // without SSE4.1, where it lifts level 2 to 3.
    const Case cases[] = {
        {"AVX enabled", "GenuineIntel", kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx, 0x7, 5, 0},
        {"AVX without OS support", "GenuineIntel", kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx, 0x3, 4, 0},
        {"AVX without OSXSAVE", "GenuineIntel", kSse3 | kSsse3 | kSse41 | kAvx, 0x7, 4, 0},
        {"SSE4.1", "GenuineIntel", kSse3 | kSsse3 | kSse41 | kMovbe, 0, 4, 0},
        {"SSSE3 without MOVBE", "GenuineIntel", kSse3 | kSsse3, 0, 2, 0},
        {"SSSE3 with MOVBE", "GenuineIntel", kSse3 | kSsse3 | kMovbe, 0, 3, 0},
        {"MOVBE and SSE3 without SSSE3", "GenuineIntel", kSse3 | kMovbe, 0, 1, 0},
        {"SSE2 only", "GenuineIntel", 0, 0, 0, 36},
        {"SSE2 only, other vendor", "AuthenticAMD", 0, 0, 0, 20},
        {"AVX, other vendor", "AuthenticAMD", kSse3 | kSsse3 | kSse41 | kOsxsave | kAvx, 0x7, 5, 20},
        {"SSSE3, other vendor", "AuthenticAMD", kSse3 | kSsse3, 0, 2, 20},
    };
    for (const Case& c : cases) {
        FakeCpuidSource cpu;
        cpu.setVendor(c.vendor, 13);
        cpu.setFeatures(c.ecx, 1u << 26);
        cpu.setXcr0(c.xcr0);
        ScopedDspCpuidSource scope(cpu);
        EXPECT_EQ(initCpuDispatchLevel(), c.status) << c.name;
        EXPECT_EQ(dspGetCpuDispatchLevel(), c.level) << c.name;
    }
}

TEST_F(CpuDispatch, FeatureMaskIsKeptAfterTheFirstQuery)
{
    FakeCpuidSource cpu;
    cpu.setFeatures(kSse3 | kSsse3 | kOsxsave | kAvx);
    cpu.setXcr0(0x6);
    ScopedDspCpuidSource scope(cpu);
    EXPECT_EQ(dspGetCpuFeatures(nullptr), -8);
    // The null pointer is refused before leaf 1 is read.
    EXPECT_EQ(cpu.leafCalls(1), 0);
    uint64_t mask = 0;
    ASSERT_EQ(dspGetCpuFeatures(&mask), 0);
    EXPECT_EQ(mask, kDspFeatureSse3 | kDspFeatureSsse3 | kDspFeatureAvx | kDspFeatureAvxByOs);
    const int queries = cpu.leafCalls(1);
    // The fake now reports no features, so the unchanged mask and call count show that the second
    // answer came from the stored value.
    cpu.setFeatures(0);
    ASSERT_EQ(dspGetCpuFeatures(&mask), 0);
    EXPECT_EQ(mask, kDspFeatureSse3 | kDspFeatureSsse3 | kDspFeatureAvx | kDspFeatureAvxByOs);
    EXPECT_EQ(cpu.leafCalls(1), queries);
}

TEST_F(CpuDispatch, LevelRulesOverFeatureMasks)
{
    struct Case {
        uint64_t mask;
        int32_t level;
    };
    // The highest matching feature decides, and lower ones need not be present: SSSE3 alone gives
    // 2. Level 5 needs both AVX bits, so SSE4.1 with AVX but without system support stays at 4.
    const Case cases[] = {
        {0, 0},
        {kDspFeatureSse3, 1},
        {kDspFeatureSse3 | kDspFeatureMovbe, 1},
        {kDspFeatureSsse3, 2},
        {kDspFeatureSsse3 | kDspFeatureMovbe, 3},
        {kDspFeatureSse41, 4},
        {kDspFeatureSse41 | kDspFeatureAvx, 4},
        {kDspFeatureAvx | kDspFeatureAvxByOs, 5},
        {kDspFeatureAvxByOs, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dspLevelFromFeatures(c.mask), c.level) << std::hex << c.mask;
    }
}

TEST_F(CpuDispatch, ForcedLevelsStayInRange)
{
    dspSetCpuDispatchLevel(3);
    EXPECT_EQ(dspGetCpuDispatchLevel(), 3);
    // Values outside 0 to 5 are ignored and not clamped, so the level remains 3.
    dspSetCpuDispatchLevel(6);
    dspSetCpuDispatchLevel(-1);
    EXPECT_EQ(dspGetCpuDispatchLevel(), 3);
}

} // namespace
} // namespace qor
