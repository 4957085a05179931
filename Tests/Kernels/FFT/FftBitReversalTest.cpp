/*
 * Checks the bit-reversal tables and the permutations driven by them against a plain bit-by-bit
 * reversal. The table tests compare entries, the closing 0 and the returned pointer, which is the
 * next 32-byte boundary behind the table. The permutation tests build a table of the matching
 * order first, run a routine on points that carry their own index, and read from the values where
 * each point ended up. Both alignments of the data are tried, since the points may start on a
 * 16-byte boundary or 8 bytes past one.
 */
#include "Kernels/FFT/FftBitReversal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace qor {
namespace {

// Takes the bits of i from the lowest up and pushes them into r from the right, so the first one
// taken ends highest. With i = 1 and bits = 3, r goes 1, 2, 4. With bits = 0 the result is 0,
// which the order-2 plain table relies on.
int64_t reverseBits(int64_t i, int bits)
{
    int64_t r = 0;
    for (int b = 0; b < bits; ++b) {
        r = (r << 1) | ((i >> b) & 1);
    }
    return r;
}

// 32-byte-aligned int32 storage with room behind the table for the returned pointer to land in.
struct TableBuffer {
    // The -7 filling marks entries that were not written. Of the 64 spare entries, aligning the
    // start uses up at most 7.
    explicit TableBuffer(size_t entries) : storage(entries + 64, -7) {}
    int32_t* data()
    {
        auto a = (reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{31};
        return reinterpret_cast<int32_t*>(a);
    }
    std::vector<int32_t> storage;
};

// A pointer already on a 32-byte boundary stays where it is; otherwise it moves up by at most 7
// entries.
int32_t* alignedAfter(int32_t* p)
{
    return reinterpret_cast<int32_t*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
}

TEST(FftBitRevTables, SwapTablesOfSmallOrders)
{
    struct Case {
        int32_t m;
        std::vector<int32_t> entries;
    };
    // A list has 2^(m-2) entries and the closing 0, so order 5 has 9 values.
    const Case cases[] = {
        {2, {0, 0}},
        {3, {0, 4, 0}},
        {4, {4, 8, 0, 12, 0}},
        {5, {4, 16, 12, 24, 0, 28, 20, 8, 0}},
    };
    for (const Case& c : cases) {
        TableBuffer buffer(64);
        int32_t* t = buffer.data();
        int32_t* end = dspFftMakeBitRevSwapTable(c.m, t);
        EXPECT_EQ(std::vector<int32_t>(t, t + c.entries.size()), c.entries) << c.m;
        EXPECT_EQ(end, alignedAfter(t + c.entries.size())) << c.m;
        // The returned pointer skips to the next boundary, but the gap must stay unwritten: at
        // order 5 the table ends after entry 8, the pointer is t + 16, and t[9] is still -7.
        EXPECT_EQ(t[c.entries.size()], -7) << "wrote past the closing 0 at order " << c.m;
    }
    TableBuffer buffer(8);
    // Below order 2 there is no table: the pointer comes back unmoved and not even a closing 0 is
    // written.
    EXPECT_EQ(dspFftMakeBitRevSwapTable(1, buffer.data()), buffer.data());
    EXPECT_EQ(buffer.data()[0], -7);
}

TEST(FftBitRevTables, PlainTableHoldsTwiceTheReversedIndex)
{
    for (int32_t m = 2; m <= 14; ++m) {
        const int64_t K = int64_t{1} << (m - 2);
        TableBuffer buffer(static_cast<size_t>(K) + 8);
        int32_t* t = buffer.data();
        int32_t* end = dspFftMakeBitRevTable(m, t);
        for (int64_t i = 0; i < K; ++i) {
            // At order 5, K is 8 and the index has 3 bits: entry 1 is 2 * 4 = 8.
            ASSERT_EQ(t[i], 2 * reverseBits(i, m - 2)) << m << " " << i;
        }
        EXPECT_EQ(t[K], 0);
        EXPECT_EQ(end, alignedAfter(t + K + 1));
    }
    TableBuffer buffer(8);
    EXPECT_EQ(dspFftMakeBitRevTable(1, buffer.data()), buffer.data());
}

TEST(FftBitRevTables, BlockTableIsTheIndexTableFollowedByTheSwapTable)
{
    struct Case {
        int32_t m;
        int32_t b;
    };
    for (const Case c : {Case{12, 6}, Case{10, 5}, Case{19, 6}, Case{21, 5}}) {
        // The first part has one entry when m equals 2b, as for {12, 6}, and 128 entries for {19,
        // 6}.
        const int64_t n = int64_t{1} << (c.m - 2 * c.b);
        TableBuffer blocked(static_cast<size_t>(n) + 4200);
        TableBuffer swap(4200);
        int32_t* t = blocked.data();
        int32_t* end = dspFftMakeBlockBitRevTable(c.m, c.b, t);
        for (int64_t i = 0; i < n; ++i) {
            // For {19, 6}, entry 1 reverses to 64 in 7 bits and is then shifted by 6, giving 4096.
            ASSERT_EQ(t[i], reverseBits(i, c.m - 2 * c.b) << c.b) << c.m << " " << i;
        }
        // The second part belongs to order 2b whatever m is: 1024 entries and the closing 0 for b
        // = 6, starting right behind the first part with no alignment gap.
        const int64_t K = int64_t{1} << (2 * c.b - 2);
        dspFftMakeBitRevSwapTable(2 * c.b, swap.data());
        for (int64_t i = 0; i <= K; ++i) {
            ASSERT_EQ(t[n + i], swap.data()[i]) << c.m << " " << i;
        }
        EXPECT_EQ(end, alignedAfter(t + n + K + 1));
    }
}

// Points whose value names their original index (both parts), in 16-byte or 8-byte aligned storage.
struct Points {
    // Point 3 holds (3, -3.5). The second part is never a whole number, so exchanged halves or
    // halves of two different points show up in pairIntact. The 4 spare doubles cover the one that
    // aligning can take and the one for the 8-byte offset.
    Points(int64_t n, bool offsetBy8) : storage(static_cast<size_t>(2 * n + 4))
    {
        auto a = (reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t{15};
        data = reinterpret_cast<double*>(a) + (offsetBy8 ? 1 : 0);
        for (int64_t i = 0; i < n; ++i) {
            data[2 * i] = static_cast<double>(i);
            data[2 * i + 1] = -static_cast<double>(i) - 0.5;
        }
    }
    int64_t at(int64_t k) const { return static_cast<int64_t>(data[2 * k]); }
    bool pairIntact(int64_t k) const { return data[2 * k + 1] == -data[2 * k] - 0.5; }
    std::vector<double> storage;
    // Points into this object's own storage, so a Points must not be copied: the copy would still
    // refer to the original's memory.
    double* data = nullptr;
};

TEST(FftBitRevPermutations, SwapPairsOnFourPointsSwapsTheMiddleTwo)
{
    TableBuffer table(8);
    dspFftMakeBitRevSwapTable(2, table.data());
    Points p(4, false);
    dspBitRevSwapPairs(p.data, 4, table.data());
    EXPECT_EQ(p.at(0), 0);
    EXPECT_EQ(p.at(1), 2);
    EXPECT_EQ(p.at(2), 1);
    EXPECT_EQ(p.at(3), 3);
}

// Below the sizes they serve, the permutations move nothing: the block forms below 8 points, the
// swap-pair form below 4 (its table has no entries there).
TEST(FftBitRevPermutations, TooFewPointsAreLeftAlone)
{
    TableBuffer table(16);
    dspFftMakeBitRevTable(2, table.data());
    for (int64_t n : {1, 2, 4}) {
        Points inPlace(n, false);
        dspBitRevInPlace(inPlace.data, n, table.data());
        Points source(n, false);
        Points copied(n, true);
        // No index is negative, so a -1 that survives proves the copy did not write there.
        for (int64_t k = 0; k < 2 * n; ++k)
            copied.data[k] = -1.0;
        dspBitRevCopy(source.data, copied.data, n, table.data());
        for (int64_t k = 0; k < n; ++k) {
            EXPECT_EQ(inPlace.at(k), k) << n;
            EXPECT_EQ(copied.data[2 * k], -1.0) << n;
        }
    }
    for (int64_t n : {1, 2}) {
        Points swapped(n, false);
        dspBitRevSwapPairs(swapped.data, n, table.data());
        for (int64_t k = 0; k < n; ++k)
            EXPECT_EQ(swapped.at(k), k) << n;
    }
}

TEST(FftBitRevPermutations, EveryRoutineGivesTheFullBitReversal)
{
    for (int32_t m = 2; m <= 18; ++m) {
        const int64_t n = int64_t{1} << m;
        TableBuffer plain(static_cast<size_t>(n / 4) + 8);
        TableBuffer swap(static_cast<size_t>(n / 4) + 8);
        dspFftMakeBitRevTable(m, plain.data());
        dspFftMakeBitRevSwapTable(m, swap.data());
        for (bool offset : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "m " << m << (offset ? " 8-byte aligned" : " 16-byte aligned"));
            Points swapped(n, offset);
            dspBitRevSwapPairs(swapped.data, n, swap.data());
            for (int64_t k = 0; k < n; ++k) {
                ASSERT_EQ(swapped.at(k), reverseBits(k, m)) << k;
                ASSERT_TRUE(swapped.pairIntact(k)) << k;
            }
            // Reversing the bits twice gives the index back, so a second run with the same table
            // must restore the original order.
            dspBitRevSwapPairs(swapped.data, n, swap.data());
            for (int64_t k = 0; k < n; ++k) {
                ASSERT_EQ(swapped.at(k), k) << "twice is not the identity at " << k;
            }
            // At order 2 there are only 4 points, where the two block forms move nothing, so only
            // the swap-pair form is compared.
            if (m < 3) {
                continue;
            }
            Points inPlace(n, offset);
            dspBitRevInPlace(inPlace.data, n, plain.data());
            // The source gets the opposite alignment to the destination, so the copy is run with
            // the two aligned differently from each other.
            Points source(n, !offset);
            Points copied(n, offset);
            for (int64_t k = 0; k < 2 * n; ++k) {
                copied.data[k] = -1.0;
            }
            dspBitRevCopy(source.data, copied.data, n, plain.data());
            for (int64_t k = 0; k < n; ++k) {
                ASSERT_EQ(inPlace.at(k), reverseBits(k, m)) << k;
                ASSERT_TRUE(inPlace.pairIntact(k)) << k;
                ASSERT_EQ(copied.at(k), reverseBits(k, m)) << k;
                ASSERT_TRUE(copied.pairIntact(k)) << k;
                ASSERT_EQ(source.at(k), k) << "the copy changed its source";
            }
        }
    }
}

} // namespace
// The tile gather of the blocked reversal puts the tile's runs, read from a longer array, into the
// buffer bit-reversed as a whole: run r, point c lands at rev(r * side + c). The unrolled forms of
// 32 x 32 and 64 x 64 tiles and the general loop, from 16- and 8-byte-aligned sources.
TEST(FftBitRevPermutations, TileGatherReversesTheGatheredTile)
{
    for (int32_t b : {1, 3, 5, 6}) {
        const int64_t side = int64_t{1} << b;
        // The stride exceeds the side, so a gather that read the runs as adjacent would pick up
        // wrong indices. For b = 1 the side is 2 and the stride 10.
        const int64_t stride = 3 * side + 4;
        for (bool offset : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "b " << b << (offset ? " 8-byte aligned" : " 16-byte aligned"));
            Points source(stride * side, offset);
            Points tile(side * side, false);
            // Starts at point 2 of the source, hence the + 2 in the expected index. For b = 1, run
            // 1, point 0 is source point 12; its tile index 2 reverses to 1 in two bits, so it
            // lands at point 1.
            dspGatherTileReversed(source.data + 2 * 2, tile.data, stride, b);
            for (int64_t r = 0; r < side; ++r) {
                for (int64_t c = 0; c < side; ++c) {
                    const int64_t k = reverseBits(r * side + c, 2 * b);
                    ASSERT_EQ(tile.at(k), r * stride + c + 2) << r << " " << c;
                    ASSERT_TRUE(tile.pairIntact(k)) << r << " " << c;
                }
            }
        }
    }
}

} // namespace qor
