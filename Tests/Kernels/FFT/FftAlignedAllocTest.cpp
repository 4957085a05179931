/*
 * Checks the aligned allocator through replacement memory hooks that log the sizes asked for and
 * the pointers returned and released. The fixture saves the global hook table, empties the log and
 * installs the recorders before a test, then puts the saved table back. The tests compare the
 * block they receive with the last raw pointer in the log.
 */
#include "Kernels/FFT/FftAlignedAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qor {
namespace {

// Aligned blocks, with recording memory hooks

struct HookLog {
    std::vector<size_t> asked;
    std::vector<void*> returned;
    std::vector<void*> released;
    bool fail = false;
};
HookLog gLog;

void* recordingAllocate(size_t size)
{
    gLog.asked.push_back(size);
    void* p = gLog.fail ? nullptr : std::malloc(size);
    gLog.returned.push_back(p);
    return p;
}

void recordingRelease(void* p)
{
    gLog.released.push_back(p);
    std::free(p);
}

class FftAlignedBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSaved = dspMemoryHooks;
        gLog = HookLog{};
        dspMemoryHooks.allocate = recordingAllocate;
        dspMemoryHooks.release = recordingRelease;
    }
    void TearDown() override { dspMemoryHooks = mSaved; }

private:
    DspMemoryHooks mSaved{};
};

TEST_F(FftAlignedBlocks, CountsBelowOneGiveNullWithoutAskingTheHook)
{
    EXPECT_EQ(dspAlignedAlloc(0), nullptr);
    EXPECT_EQ(dspAlignedAlloc(-5), nullptr);
    EXPECT_EQ(dspAlignedAlloc(INT32_MIN), nullptr);
    EXPECT_TRUE(gLog.asked.empty());
    dspAlignedFree(nullptr);
    EXPECT_TRUE(gLog.released.empty());
}

TEST_F(FftAlignedBlocks, BlocksAreAlignedAndGiveBackTheHooksPointer)
{
    for (int32_t n : {1, 7, 32, 33, 1000, 4096}) {
        auto* block = static_cast<uint8_t*>(dspAlignedAlloc(n));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
        // The block starts 8 to 39 bytes into the raw memory, so n + 40 bytes hold all n even at
        // the largest offset.
        EXPECT_EQ(gLog.asked.back(), static_cast<size_t>(n) + 40);
        const auto* raw = static_cast<uint8_t*>(gLog.returned.back());
        EXPECT_GE(block - raw, 8);
        EXPECT_LE(block - raw, 39);
        std::memset(block, 0x5A, static_cast<size_t>(n)); // all n bytes are usable (ASan checks)
        dspAlignedFree(block);
        EXPECT_EQ(gLog.released.back(), raw);
    }
}

TEST_F(FftAlignedBlocks, LargestCountDoesNotWrap)
{
    // The hook logs the size and then fails, so no 2 GB are really requested. The sum is
    // 2147483687, which a 32-bit signed count could not hold.
    gLog.fail = true;
    EXPECT_EQ(dspAlignedAlloc(INT32_MAX), nullptr);
    ASSERT_EQ(gLog.asked.size(), 1u);
    EXPECT_EQ(gLog.asked[0], static_cast<size_t>(INT32_MAX) + 40);
}

} // namespace
} // namespace qor
