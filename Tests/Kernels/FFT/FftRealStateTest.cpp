/*
 * Checks the size queries and the initialisers of the real FFT state at five instruction-set
 * levels, reached through one table of function pointers. The order of calls is fixed: getSize
 * reports the bytes needed, the caller provides state and init memory, and init places a
 * 32-byte-aligned state with its tables inside that memory and hands back a pointer to it.
 * GuardedBlock supplies deliberately misaligned memory with a known fill pattern, which exposes
 * writes outside the reported sizes. The other tests fix the status codes, the scaling fields and
 * the work sizes of chosen plans.
 */
#include "Kernels/FFT/FftRealState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Kernels/FFT/FftPlan.h"

namespace qor {
namespace {

using GetSizeFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
using InitFn = int32_t (*)(DspFftRealState**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*);

struct LevelMembers {
    int32_t level;
    GetSizeFn getSize;
    InitFn init;
};

// The case tables below refer to these rows by index, so inserting or reordering a row changes
// which level those cases test.
const LevelMembers kMembers[] = {
    {kDspLevelSse2, dspFftRealGetSizeSse2, dspFftRealInitSse2},
    {kDspLevelSsse3, dspFftRealGetSizeSsse3, dspFftRealInitSsse3},
    {kDspLevelSsse3Movbe, dspFftRealGetSizeSsse3Movbe, dspFftRealInitSsse3Movbe},
    {kDspLevelSse41, dspFftRealGetSizeSse41, dspFftRealInitSse41},
    {kDspLevelAvx, dspFftRealGetSizeAvx, dspFftRealInitAvx},
};

struct SizeCase {
    int32_t level; // index into kMembers
    int32_t order;
    int32_t flag;
    // Passes null for the state size pointer only; the other two outputs stay valid.
    bool nullOutput;
    int32_t status;
    // Zero in a row with status 0 means that neither the state size nor the work size is compared.
    int32_t stateSize;
    int32_t initSize;
    int32_t workSize;
};

TEST(FftRealGetSize, SizesAndStatusesFollowTheOrderAndFlag)
{
    // The rows also fix the order of the checks: a null output gives -8 even when the order or the
    // flag is bad too. Otherwise a bad order gives -15, and a flag such as 0, 3 or 16 gives -16.
    // Where init memory is needed, its size is 2^(order + 1) + 64, for example 4096 + 64 = 4160 at
    // order 11.
    const SizeCase cases[] = {
        {0, 0, 8, false, 0, 168, 0, 0},
        {0, 5, 8, false, 0, 168, 0, 0},
        {0, 6, 8, false, 0, 704, 0, 0},
        {0, 7, 8, false, 0, 2368, 0, 1056},
        {0, 10, 1, false, 0, 17152, 0, 8224},
        {0, 11, 8, false, 0, 34048, 4160, 16416},
        {0, 16, 8, false, 0, 852224, 131136, 32800},
        {4, 4, 8, false, 0, 168, 0, 0},
        {4, 5, 8, false, 0, 448, 0, 0},
        {0, 31, 8, false, -15, -1, -1, -1},
        {0, -1, 8, false, -15, -1, -1, -1},
        {0, 29, 8, true, -8, -1, -1, -1},
        {0, 29, 8, false, -15, -1, -1, -1},
        {0, 7, 3, false, -16, -1, -1, -1},
        {0, 7, 0, false, -16, -1, -1, -1},
        {0, 7, 16, false, -16, -1, -1, -1},
        {0, 7, 3, true, -8, -1, -1, -1},
        {2, 28, 8, false, -15, -1, -1, -1},
        {2, 27, 8, false, 0, 0, 268435520, 0},
        {2, 7, 8, false, 0, 2368, 0, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level member " << c.level << " order " << c.order << " flag " << c.flag);
        // Starting from -1 shows that a refused query leaves the state size unwritten.
        int32_t s = -1, i = -1, w = -1;
        const int32_t status = kMembers[c.level].getSize(c.order, c.flag, 0, c.nullOutput ? nullptr : &s, &i, &w);
        EXPECT_EQ(status, c.status);
        if (c.status != 0) {
            EXPECT_EQ(s, -1);
            continue;
        }
        if (c.stateSize != 0) {
            EXPECT_EQ(s, c.stateSize);
        }
        EXPECT_EQ(i, c.initSize);
        if (c.stateSize != 0) {
            EXPECT_EQ(w, c.workSize);
        }
    }
}

TEST(FftRealGetSize, LargestOrdersStayBelowTwoGigabytesAtEveryLevel)
{
    for (const LevelMembers& member : kMembers) {
        const int32_t top = dspFftRealLevel(member.level).maxOrder;
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(member.getSize(top, 8, 1, &s, &i, &w), 0) << member.level;
        // The size is a signed 32-bit value, so being above 2^30 also proves that it did not wrap
        // to a negative number.
        EXPECT_GT(s, 1 << 30);
        EXPECT_EQ(i, (top == 28 ? (1 << 29) : (1 << 28)) + 64);
        EXPECT_GT(w, 0);
    }
    int32_t s = 0, i = 0, w = 0;
    ASSERT_EQ(dspFftRealGetSizeSse2(28, 8, 1, &s, &i, &w), 0);
    EXPECT_EQ(w, 262144 + 32);
}

TEST(FftRealGetSize, ModeDoesNotChangeTheSizes)
{
    // The orders are spread from very small to large, so different plan shapes are covered, and
    // the two modes, 0 and 12345, are far apart.
    for (int32_t order : {3, 6, 9, 12, 17}) {
        int32_t a[3], b[3];
        ASSERT_EQ(dspFftRealGetSizeSse2(order, 8, 0, &a[0], &a[1], &a[2]), 0);
        ASSERT_EQ(dspFftRealGetSizeSse2(order, 8, 12345, &b[0], &b[1], &b[2]), 0);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << order;
    }
}

// Caller memory with guard bytes after the reported sizes, so writes past them show.
class GuardedBlock {
public:
    GuardedBlock(int32_t bytes, int32_t misalign) : mBytes(bytes), mMisalign(misalign)
    {
        // The payload starts at most 31 + 24 = 55 bytes in for the misalignments used here, so at
        // least 105 pattern bytes remain behind it.
        mStorage.assign(static_cast<size_t>(bytes) + kGuard + 64, kPattern);
        const uintptr_t base = reinterpret_cast<uintptr_t>(mStorage.data());
        // Steps to the next 32-byte boundary and then off it by misalign. A base 16 bytes past a
        // boundary with misalign 8 gives 16 + 8 = 24. The outer remainder turns a full step of 32
        // into 0 when the base is already aligned.
        mStart = ((32 - base % 32) % 32) + static_cast<size_t>(misalign);
    }
    // An empty block yields null, so init is also tested with a null pointer wherever getSize
    // reported that no memory is needed.
    uint8_t* data() { return bytes() == 0 ? nullptr : mStorage.data() + mStart; }
    int32_t bytes() const { return mBytes; }
    // Looks at the bytes before and after the payload and skips the payload itself, which init is
    // free to write.
    bool guardIntact() const
    {
        for (size_t i = 0; i < mStart; ++i) {
            if (mStorage[i] != kPattern) {
                return false;
            }
        }
        for (size_t i = mStart + static_cast<size_t>(mBytes); i < mStorage.size(); ++i) {
            if (mStorage[i] != kPattern) {
                return false;
            }
        }
        return true;
    }
    // Covers the payload as well as the guards, for calls that must fail before writing anything.
    bool untouched() const
    {
        for (uint8_t b : mStorage) {
            if (b != kPattern) {
                return false;
            }
        }
        return true;
    }
    // The range may end exactly at the end of the payload: in a block of 168 bytes, 8 bytes at
    // offset 160 are inside and at offset 161 they are not.
    bool contains(const void* p, size_t bytes) const
    {
        const auto* q = static_cast<const uint8_t*>(p);
        return q >= mStorage.data() + mStart && q + bytes <= mStorage.data() + mStart + static_cast<size_t>(mBytes);
    }

private:
    static constexpr size_t kGuard = 96;
    static constexpr uint8_t kPattern = 0xA5;
    std::vector<uint8_t> mStorage;
    int32_t mBytes;
    int32_t mMisalign;
    size_t mStart = 0;
};

// Null passes this test too, so it says nothing about whether a table exists; contains covers
// that.
bool aligned32(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % 32 == 0;
}

TEST(FftRealInit, BuildsWithinTheReportedSizesAtEveryLevelOrderAndMisalignment)
{
    for (const LevelMembers& member : kMembers) {
        const DspFftRealLevel& range = dspFftRealLevel(member.level);
        for (int32_t order = 0; order <= 21; ++order) {
            for (int32_t misalign : {0, 8, 24}) {
                if (order > 16 && misalign != 8) {
                    continue; // the large orders once, at the awkward offset
                }
                SCOPED_TRACE(::testing::Message()
                             << "level " << member.level << " order " << order << " misalign " << misalign);
                int32_t stateSize = 0, initSize = 0, workSize = 0;
                ASSERT_EQ(member.getSize(order, 8, 1, &stateSize, &initSize, &workSize), 0);
                GuardedBlock stateMem(stateSize, misalign);
                GuardedBlock initMem(initSize, misalign);
                DspFftRealState* state = nullptr;
                ASSERT_EQ(member.init(&state, order, 8, 1, stateMem.data(), initMem.data()), 0);
                ASSERT_NE(state, nullptr);
                EXPECT_TRUE(stateMem.guardIntact());
                EXPECT_TRUE(initMem.guardIntact());
                EXPECT_TRUE(aligned32(state));
                // Rounding up to 32 skips at most 31 bytes: a block misaligned by 8 puts the state
                // 24 bytes in, and one misaligned by 24 puts it 8 bytes in.
                EXPECT_LE(reinterpret_cast<uint8_t*>(state) - stateMem.data(), 31);
                EXPECT_EQ(state->id, 9);
                EXPECT_EQ(state->order, order);
                EXPECT_EQ(state->mode, 1);
                // The query adds 32 bytes to a nonzero work size, while the state records the bare
                // amount; zero stays zero.
                EXPECT_EQ(workSize, state->workSize > 0 ? state->workSize + 32 : 0);
                // Orders fall into three tiers, and each adds tables to the one before: the header
                // alone, then the split tables, then bit reversal and twiddles. Each early
                // continue checks that the tables of the higher tiers are null.
                if (order <= range.headerOnlyMax) {
                    EXPECT_EQ(state->splitForward, nullptr);
                    EXPECT_EQ(state->bitRev, nullptr);
                    continue;
                }
                EXPECT_TRUE(aligned32(state->splitForward));
                EXPECT_TRUE(aligned32(state->splitInverse));
                EXPECT_TRUE(stateMem.contains(state->splitInverse, 8));
                if (order <= range.splitOnlyMax) {
                    EXPECT_EQ(state->bitRev, nullptr);
                    EXPECT_EQ(state->twiddles, nullptr);
                    EXPECT_EQ(state->workSize, 0);
                    continue;
                }
                // The bit-reversal table sits at a fixed 136 bytes from the start of the state,
                // unlike the tables that are aligned to 32.
                EXPECT_EQ(reinterpret_cast<uint8_t*>(state->bitRev), reinterpret_cast<uint8_t*>(state) + 136);
                EXPECT_TRUE(aligned32(state->twiddles));
                EXPECT_TRUE(stateMem.contains(state->twiddles, 8));
                if (order > range.inCacheMax) {
                    // Above the in-cache range exactly one of the two twiddle sets is present:
                    // per-level tables when the plan splits, the fallback table when it does not.
                    // The split is looked up for order - 1, the m in the work size cases below.
                    const bool noSplit = dspFftSplitOrder(member.level, order - 1) == 0; // level 3, n = 14
                    EXPECT_EQ(state->levelTwiddles[0] != nullptr, !noSplit);
                    EXPECT_EQ(state->fallbackTwiddles != nullptr, noSplit);
                }
            }
        }
    }
}

TEST(FftRealInit, HeaderFieldsFollowTheScaleFlag)
{
    struct FlagCase {
        int32_t flag;
        int32_t scaleForward;
        int32_t scaleInverse;
        double factor;
    };
    const int32_t order = 12;
    // For 4096 points, flag 4 scales both directions by 1 / sqrt(4096) = 1 / 64, flags 1 and 2
    // scale a single direction by 1 / 4096, and flag 8 scales neither. These factors are powers of
    // two, so comparing them exactly is valid.
    const FlagCase cases[] = {
        {8, 0, 0, 0.0},
        {4, 1, 1, 1.0 / 64.0},
        {1, 1, 0, 1.0 / 4096.0},
        {2, 0, 1, 1.0 / 4096.0},
    };
    for (const FlagCase& c : cases) {
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(dspFftRealGetSizeSse2(order, c.flag, 0, &s, &i, &w), 0);
        std::vector<uint8_t> stateMem(s), initMem(i);
        DspFftRealState* state = nullptr;
        ASSERT_EQ(dspFftRealInitSse2(&state, order, c.flag, 7, stateMem.data(), initMem.data()), 0);
        EXPECT_EQ(state->id, 9);
        EXPECT_EQ(state->scaleForward, c.scaleForward) << c.flag;
        EXPECT_EQ(state->scaleInverse, c.scaleInverse) << c.flag;
        EXPECT_EQ(state->factor, c.factor) << c.flag;
        EXPECT_EQ(state->reserved0, 0);
        EXPECT_EQ(state->workSize, 16 * 2048);
    }
}

TEST(FftRealInit, FailuresBeforeTheFirstWriteLeaveMemoryUntouched)
{
    // Order 7 needs 2368 bytes of state and no init memory, so the null init pointer is not what
    // makes the calls below fail.
    GuardedBlock stateMem(2368, 0);
    DspFftRealState* state = nullptr;
    EXPECT_EQ(dspFftRealInitSse2(nullptr, 7, 8, 0, stateMem.data(), nullptr), -8);
    EXPECT_EQ(dspFftRealInitSse2(&state, 29, 8, 0, stateMem.data(), nullptr), -15);
    EXPECT_EQ(dspFftRealInitSse2(&state, -1, 8, 0, stateMem.data(), nullptr), -15);
    EXPECT_EQ(dspFftRealInitSse2(&state, 7, 8, 0, nullptr, nullptr), -8);
    EXPECT_EQ(dspFftRealInitSsse3Movbe(&state, 28, 8, 0, stateMem.data(), nullptr), -15);
    EXPECT_TRUE(stateMem.untouched());
    EXPECT_EQ(state, nullptr);
}

TEST(FftRealInit, BadFlagLeavesAClearedHeaderWithIdZero)
{
    for (int32_t flag : {0, 3, 16}) {
        // The nonzero fill shows that the zeros found in the header were written by init.
        std::vector<uint8_t> stateMem(2368 + 32, 0xEE);
        DspFftRealState* state = nullptr;
        EXPECT_EQ(dspFftRealInitSse2(&state, 7, flag, 5, stateMem.data(), nullptr), -16);
        EXPECT_EQ(state, nullptr);
        // Init hands back no pointer on failure, so the test finds the header itself by rounding
        // the start of the memory up to 32 bytes.
        const auto* header = reinterpret_cast<const DspFftRealState*>(
            stateMem.data() + (32 - reinterpret_cast<uintptr_t>(stateMem.data()) % 32) % 32);
        // The flag is judged only after the header has been cleared and the order and mode stored.
        // The id stays 0, where a successful init leaves 9.
        EXPECT_EQ(header->id, 0);
        EXPECT_EQ(header->order, 7);
        EXPECT_EQ(header->mode, 5);
        EXPECT_EQ(header->bitRev, nullptr);
        EXPECT_EQ(header->factor, 0.0);
    }
}

TEST(FftRealInit, InitMemoryIsNeededFromOrderEleven)
{
    for (const LevelMembers& member : kMembers) {
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(member.getSize(10, 8, 1, &s, &i, &w), 0);
        EXPECT_EQ(i, 0);
        std::vector<uint8_t> stateMem(s);
        DspFftRealState* state = nullptr;
        EXPECT_EQ(member.init(&state, 10, 8, 1, stateMem.data(), nullptr), 0) << member.level;

        ASSERT_EQ(member.getSize(11, 8, 1, &s, &i, &w), 0);
        EXPECT_EQ(i, 4160);
        std::vector<uint8_t> bigger(s);
        // The successful call above set the pointer, so it must be cleared before the check that a
        // failed init leaves it null.
        state = nullptr;
        EXPECT_EQ(member.init(&state, 11, 8, 1, bigger.data(), nullptr), -8) << member.level;
        EXPECT_EQ(state, nullptr);
    }
}

TEST(FftRealInit, PlanOrdersRecordTheirWorkSizes)
{
    struct WorkCase {
        int32_t member;
        int32_t order;
        int32_t workSize;
    };
    // Level 0-1, n = 16: leaf 11, 16 columns per block; level 3, n = 14: the no-split plan.
    const WorkCase cases[] = {
        {0, 16, 32768},  {0, 20, 131072}, // m = 19: leaf 13 and blocks of 2^13 values, both 131072 bytes
        {2, 14, 0},      {2, 15, 32768},  // the minimum with the block bit reversal
        {1, 18, 32768},                   // m = 17: leaf 11, blocks of 2^10 values
        {4, 19, 262144},                  // m = 18: leaf 14
    };
    // The nonzero sizes equal 2^leaf values of 16 bytes: leaf 11 gives 2048 * 16 = 32768, and leaf
    // 14 gives 262144. In the order 18 case a block of 2^10 values would take only 16384 bytes, so
    // the leaf decides.
    for (const WorkCase& c : cases) {
        const LevelMembers& member = kMembers[c.member];
        int32_t s = 0, i = 0, w = 0;
        ASSERT_EQ(member.getSize(c.order, 8, 1, &s, &i, &w), 0);
        std::vector<uint8_t> stateMem(s), initMem(i);
        DspFftRealState* state = nullptr;
        ASSERT_EQ(member.init(&state, c.order, 8, 1, stateMem.data(), initMem.data()), 0);
        EXPECT_EQ(state->workSize, c.workSize) << member.level << " " << c.order;
        EXPECT_EQ(w, c.workSize > 0 ? c.workSize + 32 : 0);
    }
}

} // namespace
} // namespace qor
