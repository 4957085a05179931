/*
 * Checks the lookup tables of the real FFT value by value: sine tables, stage twiddles, the level
 * twiddles of large transforms, bit-reversal tables and split tables. Expected sines and cosines
 * come from cosl and sinl, and a TableWalk reads a table in storage order, so a wrong value and a
 * wrong layout both show up as an error. The check functions repeat the loop nests of the layouts
 * on states built through each level's size and init functions. The smaller tests call a table
 * maker directly on aligned storage and look at single entries, the returned end and sentinels.
 */
#include "Kernels/FFT/FftTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftPlan.h"
#include "Kernels/FFT/FftRealState.h"

namespace qor {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559L;

// Angles are q steps of a circle of L steps, so callers pass integer exponents; q = L / 4 is the
// quarter turn.
long double cosOf(long double q, long double L)
{
    return cosl(kTwoPi * q / L);
}
long double sinOf(long double q, long double L)
{
    return sinl(kTwoPi * q / L);
}

// Measures the step from |x| upward, toward 2.0. That suits table values in 0 .. 1; at 2.0 itself
// the result would be 0.
double ulp(double x)
{
    return std::nextafter(std::fabs(x), 2.0) - std::fabs(x);
}

TEST(FftSineTable, BuiltInValuesAreWithinTwoUnitsOfTheExactSine)
{
    EXPECT_EQ(dspBuiltInSineTable[0], 0.0);
    EXPECT_EQ(dspBuiltInSineTable[256], 1.0);
    // Entry j is the sine of j / 1024 of a turn, so entry 256 is the quarter turn. The allowance
    // scales with each value, which makes it tighter for the small sines at the start.
    for (int j = 1; j < 256; ++j) {
        const long double exact = sinOf(j, 1024);
        EXPECT_LE(std::fabs(static_cast<long double>(dspBuiltInSineTable[j]) - exact), 2 * ulp(dspBuiltInSineTable[j]))
            << j;
    }
}

TEST(FftSineTable, ComputedTableUsesTheSineBelowTheEighthAndTheCosineAbove)
{
    // The -3.0 fill shows where the maker stops writing. Rounding the address up to 32 bytes skips
    // at most three doubles, so 600 leave room for 513 entries and the padding.
    std::vector<double> storage(600, -3.0);
    double* table = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{31});
    double* end = dspFftMakeSineTable(11, table);
    const double h = 6.283185307179586 / 2048.0;
    EXPECT_EQ(table[0], 0.0);
    // Order 11 has 2048 steps a turn and stores the quarter 0 .. 512. Entry 256, the eighth of a
    // turn, is still a sine; entry 257 is the cosine of 512 - 257 = 255 steps. Exact equality pins
    // the formula used, as the other one may differ in the last bit.
    EXPECT_EQ(table[256], std::sin(256.0 * h));
    EXPECT_EQ(table[257], std::cos(255.0 * h));
    EXPECT_EQ(table[512], std::cos(0.0 * h));
    EXPECT_EQ(table[513], -3.0) << "513 entries only";
    // The returned end is rounded up to a 32-byte boundary. After 513 entries that is table + 516,
    // the one address these three checks allow.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(end) % 32, 0u);
    EXPECT_GE(end, table + 513);
    EXPECT_LT(end, table + 513 + 4);

    double* small = dspFftMakeSineTable(8, table);
    for (int j = 0; j < 64; ++j) {
        // Order 8 has 256 steps a turn, so its entries must equal every fourth value of the
        // built-in table, which has 1024.
        ASSERT_EQ(table[j], dspBuiltInSineTable[4 * j]) << j;
    }
    EXPECT_EQ(table[64], 1.0);
    EXPECT_GE(small, table + 65);
}

TEST(FftSineTable, QuarterWaveReadingGivesCosineAndSineWithoutNegativeZeros)
{
    for (int64_t L : {4, 8, 64, 1024}) {
        // q runs to L inclusive, so all four quadrants and the borders between them are read from
        // one quarter wave.
        for (int64_t q = 0; q <= L; ++q) {
            const DspFftCosSin w = dspFftCosSin(dspBuiltInSineTable, kDspBuiltInSineOrder, q, L);
            ASSERT_NEAR(w.c, static_cast<double>(cosOf(q, L)), 3e-16) << L << " " << q;
            ASSERT_NEAR(w.s, static_cast<double>(sinOf(q, L)), 3e-16) << L << " " << q;
            // -0.0 compares equal to 0.0, so the near checks above cannot see a wrong sign on a
            // zero.
            ASSERT_FALSE(w.c == 0.0 && std::signbit(w.c)) << L << " " << q;
            ASSERT_FALSE(w.s == 0.0 && std::signbit(w.s)) << L << " " << q;
        }
    }
}

TEST(FftStageRadices, SequencesPerLevelAndOrder)
{
    struct Case {
        int32_t level;
        int32_t m;
        std::vector<int32_t> radices;
    };
    // The radices of a row multiply to 2^m: level 5 with m = 11 gives 4 * 8 * 4 * 4 * 4 = 2048.
    // Level 3 has no row; its stage table is checked as triplets that do not depend on a radix
    // sequence.
    const Case cases[] = {
        {0, 6, {4, 4, 4}},
        {0, 7, {8, 4, 4}},
        {0, 8, {8, 8, 4}},
        {0, 9, {8, 8, 8}},
        {0, 10, {8, 8, 4, 4}},
        {0, 11, {8, 8, 8, 4}},
        {0, 12, {8, 8, 8, 8}},
        {0, 13, {8, 8, 8, 4, 4}},
        {1, 14, {8, 8, 8, 8, 4}},
        {2, 6, {8, 8}},
        {2, 7, {4, 4, 8}},
        {4, 8, {4, 8, 8}},
        {4, 9, {8, 8, 8}},
        {2, 10, {4, 8, 4, 8}},
        {4, 11, {8, 8, 4, 8}},
        {2, 12, {8, 8, 8, 8}},
        {4, 13, {8, 8, 4, 4, 8}},
        {2, 14, {8, 8, 8, 4, 8}},
        {4, 15, {8, 8, 8, 8, 8}},
        {2, 16, {8, 8, 8, 4, 4, 8}},
        {5, 7, {8, 4, 4}},
        {5, 8, {8, 8, 4}},
        {5, 9, {8, 8, 8}},
        {5, 10, {8, 8, 4, 4}},
        {5, 11, {4, 8, 4, 4, 4}},
        {5, 12, {4, 4, 4, 4, 4, 4}},
        {5, 13, {4, 8, 8, 8, 4}},
        {5, 14, {4, 4, 4, 4, 4, 4, 4}},
        {5, 15, {4, 8, 8, 4, 8, 4}},
        {5, 16, {4, 4, 4, 4, 4, 4, 4, 4}},
        {5, 17, {4, 8, 8, 4, 8, 4, 4}},
    };
    for (const Case& c : cases) {
        int32_t radices[32];
        const int32_t count = dspFftStageRadices(c.level, c.m, radices);
        EXPECT_EQ(std::vector<int32_t>(radices, radices + count), c.radices) << "level " << c.level << " m " << c.m;
    }
}

// Walks a table and compares each value with the exact one.
class TableWalk {
public:
    // The table is not owned and its length is not known here. Each expected value consumes one
    // double, so one missing or extra entry shifts all later comparisons.
    explicit TableWalk(const double* table) : mAt(table) {}
    void expect(long double exact)
    {
        const double got = *mAt++;
        ++mCount;
        const long double error = std::fabs(static_cast<long double>(got) - exact);
        // Keeping just the largest error and its place gives one message per table instead of one
        // per value.
        if (error > mWorst) {
            mWorst = error;
            mWorstIndex = mCount - 1;
        }
        // The expected -sin(0) is itself -0.0 and equals +0.0, so the error above is 0 for either
        // sign. The table has to hold +0.0, hence the separate count.
        if (got == 0.0 && std::signbit(got)) {
            ++mNegativeZeros;
        }
    }
    // A twiddle group: the cosines, then the negated sines, of the angles q[j] over L.
    void expectGroup(const std::vector<long double>& angles, long double L)
    {
        // For two angles the order is cos q0, cos q1, -sin q0, -sin q1: a full vector of each
        // part.
        for (long double q : angles) {
            expect(cosOf(q, L));
        }
        for (long double q : angles) {
            expect(-sinOf(q, L));
        }
    }
    void expectPlain(long double q, long double L)
    {
        expect(cosOf(q, L));
        expect(-sinOf(q, L));
    }
    const double* at() const { return mAt; }
    void check(const char* what) const
    {
        // The bound is absolute, so values near zero get no tighter limit. Nothing is reported
        // before this call, so each walk has to end with it.
        EXPECT_LT(mWorst, 4e-16L) << what << ": worst value " << mWorstIndex << " of " << mCount;
        EXPECT_EQ(mNegativeZeros, 0) << what;
    }

private:
    const double* mAt;
    int64_t mCount = 0;
    long double mWorst = 0;
    // Counts doubles from 0, not complex entries; -1 means that no value differed from the exact
    // one.
    int64_t mWorstIndex = -1;
    int mNegativeZeros = 0;
};

// Stage twiddles of order m as the passes read them: for every pass after the first, entered with
// sub-transforms of size a, the lanes j (in groups) and the multipliers s = 1 .. R - 1.
void checkStageTwiddles(int32_t level, int32_t m, const double* table)
{
    TableWalk walk(table);
    const int64_t M = int64_t{1} << m;
    if (level == kDspLevelSsse3Movbe) {
        // One table serves the whole transform: for each j up to and including M / 4 it holds
        // three cosine and sine pairs, 6 * (M / 4 + 1) doubles in all.
        for (int64_t j = 0; j <= M / 4; ++j) {
            for (int s = 1; s <= 3; ++s) {
                walk.expectPlain(s * j, M);
            }
        }
        walk.check("triplet stage twiddles");
        return;
    }
    const int lanes = level == kDspLevelAvx ? 4 : 2;
    int32_t radices[32];
    const int32_t count = dspFftStageRadices(level, m, radices);
    // Level 0 with m = 7 has radices 8, 4, 4. The second pass has a = 8 and angles over 32: 4
    // groups times 3 multipliers times 4 doubles, 48 in all. The third has a = 32 and angles over
    // 128, which takes 192 doubles.
    int64_t a = radices[0];
    for (int32_t stage = 1; stage < count; ++stage) {
        const int64_t R = radices[stage];
        for (int64_t j = 0; j < a; j += lanes) {
            for (int64_t s = 1; s < R; ++s) {
                std::vector<long double> angles;
                for (int l = 0; l < lanes; ++l) {
                    angles.push_back(static_cast<long double>(s * (j + l)));
                }
                walk.expectGroup(angles, static_cast<long double>(R * a));
            }
        }
        a *= R;
    }
    walk.check("stage twiddles");
}

void checkSplitTables(int32_t level, int32_t n, const double* forward, const double* inverse)
{
    const int64_t N = int64_t{1} << n;
    const bool plain = level == kDspLevelSsse3Movbe;
    // From this order on, k is split into a fine part and a multiple of 512, and the product of
    // one entry from each reaches the angles up to a quarter turn. For N = 2^18 that is 512 + 128
    // pairs instead of 65536. Both directions hold the same values in this form.
    if (n >= dspFftTwoLevelSplitOrder(level)) {
        for (const double* table : {forward, inverse}) {
            TableWalk walk(table);
            if (plain) {
                for (int64_t k = 0; k < 512; ++k) {
                    walk.expectPlain(k, N);
                }
            } else {
                // The paired layout counts from 1 and ends with (511, 512), while the plain one
                // covers 0 .. 511. Either way the coarse part starts after 1024 doubles.
                for (int64_t k = 1; k <= 512; k += 2) {
                    walk.expectGroup({static_cast<long double>(k), static_cast<long double>(k + 1)}, N);
                }
            }
            for (int64_t j = 0; j < N / 2048; ++j) {
                walk.expectPlain(512 * j, N);
            }
            walk.check("two-level split table");
        }
        return;
    }
    TableWalk fwd(forward);
    TableWalk inv(inverse);
    if (plain) {
        for (int64_t k = 0; k < N / 4; ++k) {
            // The forward table has the factor one half worked in, as 0.5 cos and 0.5 - 0.5 sin.
            // The inverse table keeps the plain cosine and negated sine, so the two cannot be
            // exchanged.
            fwd.expect(0.5L * cosOf(k, N));
            fwd.expect(0.5L - 0.5L * sinOf(k, N));
            inv.expectPlain(k, N);
        }
    } else {
        // The pairs cover k = 1 .. N / 4 and end with (N / 4 - 1, N / 4), where the plain layout
        // covers 0 .. N / 4 - 1.
        for (int64_t k = 1; k < N / 4; k += 2) {
            fwd.expect(0.5L * cosOf(k, N));
            fwd.expect(0.5L * cosOf(k + 1, N));
            fwd.expect(0.5L - 0.5L * sinOf(k, N));
            fwd.expect(0.5L - 0.5L * sinOf(k + 1, N));
            inv.expectGroup({static_cast<long double>(k), static_cast<long double>(k + 1)}, N);
        }
    }
    fwd.check("forward split table");
    inv.check("inverse split table");
}

// Level twiddles of order c as the large transform reads them: per column block, per merge pass
// (radix 4 when 2, 4 or 6 bits are left, else 8), the positions j of the block with twiddle
// exponent p(j) = (j div t0) H + c0 + (j mod t0) over the span of the sub-transform being built.
void checkLevelTwiddles(int32_t level, int32_t c, const double* table, int64_t blockLimit = INT64_MAX)
{
    TableWalk walk(table);
    // S bits are merged here, from sub-transforms of length H up to 2^c. A block spans t0
    // neighbouring columns, and c0 is its first one.
    const int32_t S = dspFftSplitOrder(level, c);
    const int64_t H = int64_t{1} << (c - S);
    const int64_t t0 = int64_t{1} << (dspFftBlockOrder(level, c) - S);
    if (level == kDspLevelSsse3Movbe) {
        for (int64_t c0 = 0; c0 < H && c0 / t0 < blockLimit; c0 += t0) {
            for (int32_t stage = 0; stage < S / 2; ++stage) {
                const int64_t L = H << (2 * stage + 2);
                for (int64_t j = 0; j < (t0 << (2 * stage)); ++j) {
                    // j counts row by row through a block t0 wide. With t0 = 8 and H = 512, j = 19
                    // is row 2, column 3, so p = 1024 + c0 + 3.
                    const int64_t p = (j / t0) * H + c0 + j % t0;
                    for (int s = 1; s <= 3; ++s) {
                        walk.expectPlain(s * p, L);
                    }
                }
            }
        }
        walk.check("level-3 level twiddles");
        return;
    }
    const int lanes = level == kDspLevelAvx ? 4 : 2;
    for (int64_t c0 = 0; c0 < H && c0 / t0 < blockLimit; c0 += t0) {
        int64_t t = t0;
        int64_t L0 = H;
        for (int32_t left = S; left > 0;) {
            // S = 8 gives the radices 8, 8, 4 with 8, 5 and 2 bits left; S = 6 gives 4, 4, 4.
            const int64_t R = (left == 2 || left == 4 || left == 6) ? 4 : 8;
            const bool singleGroup = t * R == (t0 << S);
            // A last pass of radix 4 stores half the positions and the multipliers 1 and 2. With S
            // = 8, t / 2 positions further on adds 32 H to p, an eighth of the 256 H circle, and
            // the third twiddle is the product of the first two.
            const int64_t positions = (singleGroup && R == 4) ? t / 2 : t;
            const int64_t multipliers = (singleGroup && R == 4) ? 2 : R - 1;
            for (int64_t j = 0; j < positions; j += lanes) {
                for (int64_t s = 1; s <= multipliers; ++s) {
                    std::vector<long double> angles;
                    for (int l = 0; l < lanes; ++l) {
                        const int64_t p = ((j + l) / t0) * H + c0 + (j + l) % t0;
                        angles.push_back(static_cast<long double>(s * p));
                    }
                    walk.expectGroup(angles, static_cast<long double>(R * L0));
                }
            }
            left -= R == 4 ? 2 : 3;
            // t and L0 grow by the same factor, so the rows of a block, t / t0 of them at H each,
            // always span L0.
            t *= R;
            L0 *= R;
        }
    }
    walk.check("level twiddles");
}

// The expected table comes from the library's own maker, so this shows which table the state holds
// and where, not that its values are right.
void checkPlainBitRev(int32_t m, const int32_t* table)
{
    std::vector<int32_t> expected(static_cast<size_t>(1 << (m - 2)) + 8);
    dspFftMakeBitRevTable(m, expected.data());
    EXPECT_EQ(std::memcmp(table, expected.data(), 4 * ((size_t{1} << (m - 2)) + 1)), 0) << m;
}

void checkSwapBitRev(int32_t m, const int32_t* table)
{
    std::vector<int32_t> expected(static_cast<size_t>(1 << (m - 2)) + 8);
    dspFftMakeBitRevSwapTable(m, expected.data());
    EXPECT_EQ(std::memcmp(table, expected.data(), 4 * ((size_t{1} << (m - 2)) + 1)), 0) << m;
}

using GetSizeFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);
using InitFn = int32_t (*)(DspFftRealState**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*);

struct BuiltState {
    // The tables that state points to lie in this buffer, so it has to live as long as they are
    // read.
    std::vector<uint8_t> stateMem;
    std::vector<uint8_t> initMem;
    DspFftRealState* state = nullptr;
};

BuiltState build(GetSizeFn getSize, InitFn init, int32_t n)
{
    BuiltState b;
    int32_t s = 0, i = 0, w = 0;
    // A fatal assertion needs a function returning void, so failures here are recorded and the
    // callers test state for null.
    EXPECT_EQ(getSize(n, 8, 1, &s, &i, &w), 0);
    b.stateMem.resize(static_cast<size_t>(s));
    b.initMem.resize(static_cast<size_t>(i));
    EXPECT_EQ(init(&b.state, n, 8, 1, b.stateMem.data(), i ? b.initMem.data() : nullptr), 0);
    return b;
}

struct LevelCase {
    int32_t level;
    GetSizeFn getSize;
    InitFn init;
    std::vector<int32_t> orders;
};

TEST(FftStateTables, EveryLevelBuildsTheTablesItsCodeReads)
{
    const LevelCase cases[] = {
        {0, dspFftRealGetSizeSse2, dspFftRealInitSse2, {6, 7, 10, 12, 15, 16, 17, 18, 20}},
        {1, dspFftRealGetSizeSse2, dspFftRealInitSse2, {9}},
        {2, dspFftRealGetSizeSsse3, dspFftRealInitSsse3, {6, 7, 11, 16, 17, 18, 19}},
        {3, dspFftRealGetSizeSsse3Movbe, dspFftRealInitSsse3Movbe, {6, 7, 12, 13, 14, 15, 17, 18, 20}},
        {4, dspFftRealGetSizeSse41, dspFftRealInitSse41, {6, 8, 14, 17, 18, 19}},
        {5, dspFftRealGetSizeAvx, dspFftRealInitAvx, {5, 7, 8, 12, 16, 17, 18, 19, 20}},
    };
    for (const LevelCase& c : cases) {
        const DspFftRealLevel& range = dspFftRealLevel(c.level);
        const DspFftPlanLevel& plan = dspFftPlanLevel(c.level);
        for (int32_t n : c.orders) {
            SCOPED_TRACE(::testing::Message() << "level " << c.level << " order " << n);
            BuiltState b = build(c.getSize, c.init, n);
            const DspFftRealState* state = b.state;
            ASSERT_NE(state, nullptr);
            checkSplitTables(c.level, n, state->splitForward, state->splitInverse);
            // The transform of 2^n real values runs on a complex one of half the length, so the
            // tables other than the split ones are of order n - 1.
            const int32_t m = n - 1;
            if (n <= range.splitOnlyMax) {
                continue;
            }
            if (n <= range.inCacheMax) {
                if (c.level == kDspLevelSsse3Movbe) {
                    checkSwapBitRev(m, state->bitRev);
                } else {
                    checkPlainBitRev(m, state->bitRev);
                }
                checkStageTwiddles(c.level, m, state->twiddles);
                continue;
            }
            // The table starts with one entry per value of the upper bits, reversed and shifted
            // past blockBits. With 3 such bits, i = 1 reverses to 4 and is stored as 4 <<
            // blockBits. The swap table of the remaining bits follows directly.
            if (m >= plan.blockBitRevOrder) {
                const int64_t coarse = int64_t{1} << (m - 2 * plan.blockBits);
                for (int64_t i = 0; i < coarse; ++i) {
                    int64_t r = 0;
                    for (int b = 0; b < m - 2 * plan.blockBits; ++b) {
                        r = (r << 1) | ((i >> b) & 1);
                    }
                    ASSERT_EQ(state->bitRev[i], r << plan.blockBits) << i;
                }
                checkSwapBitRev(2 * plan.blockBits, state->bitRev + coarse);
            } else if (c.level == kDspLevelSsse3Movbe) {
                checkSwapBitRev(m, state->bitRev);
            } else {
                checkPlainBitRev(m, state->bitRev);
            }
            // With nothing to split off there is no level table; the state has stage twiddles of
            // order leafLimit and a plain quarter turn of angles over 2^m.
            if (dspFftSplitOrder(c.level, m) == 0) {
                checkStageTwiddles(c.level, plan.leafLimit, state->twiddles);
                TableWalk fallback(state->fallbackTwiddles);
                for (int64_t j = 0; j < (int64_t{1} << m) / 4; ++j) {
                    fallback.expectPlain(j, static_cast<long double>(int64_t{1} << m));
                }
                fallback.check("fallback twiddles");
                continue;
            }
            int32_t c0 = m;
            int32_t depth = 0;
            // Peels off the split bits depth by depth until the rest fits a leaf. Order m = 23 of
            // the next test goes 23, 15 and stops there, leaving a leaf of 11; that last level is
            // checked after the loop.
            for (; c0 - dspFftSplitOrder(c.level, c0) > plan.leafLimit; c0 -= dspFftSplitOrder(c.level, c0)) {
                checkLevelTwiddles(c.level, c0, state->levelTwiddles[depth++]);
            }
            checkLevelTwiddles(c.level, c0, state->levelTwiddles[depth]);
            checkStageTwiddles(c.level, c0 - dspFftSplitOrder(c.level, c0), state->twiddles);
        }
    }
}

// Plans that recurse: level 0-1 at n = 24 (23 = 8 + 15, 15 = 4 + 11) and level 3 at n = 22
// (21 = 6 + 15, 15 = 6 + 9). The outer tables are checked over their first column blocks.
TEST(FftStateTables, RecursivePlansFillOneTablePerDepth)
{
    struct Case {
        int32_t level;
        GetSizeFn getSize;
        InitFn init;
        int32_t n;
        int32_t leafOrder;
    };
    for (const Case& c : {Case{0, dspFftRealGetSizeSse2, dspFftRealInitSse2, 24, 11},
                          Case{3, dspFftRealGetSizeSsse3Movbe, dspFftRealInitSsse3Movbe, 22, 9}}) {
        SCOPED_TRACE(c.level);
        BuiltState b = build(c.getSize, c.init, c.n);
        const DspFftRealState* state = b.state;
        ASSERT_NE(state, nullptr);
        const int32_t m = c.n - 1;
        // 15 in both cases: 23 - 8 and 21 - 6.
        const int32_t inner = m - dspFftSplitOrder(c.level, m);
        ASSERT_NE(state->levelTwiddles[1], nullptr);
        // The entry after the last depth in use has to be null.
        EXPECT_EQ(state->levelTwiddles[2], nullptr);
        checkLevelTwiddles(c.level, m, state->levelTwiddles[0], 3);
        checkLevelTwiddles(c.level, inner, state->levelTwiddles[1]);
        checkStageTwiddles(c.level, c.leafOrder, state->twiddles);
        // The tables follow each other: leaf, depth 1, depth 0.
        EXPECT_LT(reinterpret_cast<const uint8_t*>(state->twiddles),
                  reinterpret_cast<const uint8_t*>(state->levelTwiddles[1]));
        EXPECT_LT(reinterpret_cast<const uint8_t*>(state->levelTwiddles[1]),
                  reinterpret_cast<const uint8_t*>(state->levelTwiddles[0]));
        EXPECT_LE(reinterpret_cast<const uint8_t*>(state->splitInverse) + 8, b.stateMem.data() + b.stateMem.size());
    }
}

TEST(FftSplitTables, EdgeEntries)
{
    // n = 7: k = 1 .. 32 in 16 pairs; the last pair (31, 32) ends with 0.5 c(32) = 0, 0.5 - 0.5 s(32) = 0.
    std::vector<double> storage(200, -9.0);
    double* table = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{31});
    double* end = dspFftMakeSplitTableFwdSse2(7, dspBuiltInSineTable, kDspBuiltInSineOrder, table);
    EXPECT_EQ(end, table + 64);
    // The last group starts at 60 and holds two cosine terms, then two sine terms, so k = 32 sits
    // at 61 and 63.
    EXPECT_EQ(table[61], 0.0);
    EXPECT_FALSE(std::signbit(table[61]));
    EXPECT_EQ(table[63], 0.0);
    // Level 3 starts at k = 0: forward (0.5, 0.5), inverse (1, 0).
    dspFftMakeSplitTableFwdSsse3Movbe(7, dspBuiltInSineTable, kDspBuiltInSineOrder, table);
    EXPECT_EQ(table[0], 0.5);
    EXPECT_EQ(table[1], 0.5);
    dspFftMakeSplitTableInvSsse3Movbe(7, dspBuiltInSineTable, kDspBuiltInSineOrder, table);
    EXPECT_EQ(table[0], 1.0);
    EXPECT_EQ(table[1], 0.0);
    EXPECT_FALSE(std::signbit(table[1]));
}

TEST(FftSplitTables, TwoLevelFormOfOrder18HasA128EntryCoarsePart)
{
    // A quarter of 2^18 steps is 65536 entries plus the end point; the 64 spare doubles cover
    // alignment and padding.
    std::vector<double> sine((1 << 16) + 64);
    double* s = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(sine.data()) + 31) & ~uintptr_t{31});
    dspFftMakeSineTable(18, s);
    std::vector<double> storage(2 * (512 + 128) + 64, -9.0);
    double* table = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(storage.data()) + 31) & ~uintptr_t{31});
    double* end = dspFftMakeSplitTableFwdSse2(18, s, 18, table);
    EXPECT_EQ(end, table + 2 * (512 + 128));
    EXPECT_EQ(table[2 * 512], 1.0); // coarse entry 0 = e^0
    // The sentinel right after the last pair must survive, so the coarse part has exactly 2^18 /
    // 2048 = 128 entries.
    EXPECT_EQ(end[0], -9.0);
}

} // namespace
} // namespace qor
