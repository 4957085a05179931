/*
 * Sizes and builds the lookup tables of the large-order complex FFT for each processor level. Two
 * constant tables, one per level and one per level and order, decide how an order is split. The
 * size query and the builder both recurse along those splits, the first adding up bytes and the
 * second writing tables into caller memory and recording their addresses in the FFT state. The
 * builder does not check the room it is given, so the size query has to come first and any change
 * to the layout must be made in both. The exported functions are macro-generated wrappers that fix
 * the level.
 */
#include "Kernels/FFT/FftPlan.h"

#include <algorithm>
#include "Core/QorAssert.h"

#include "Kernels/DspStatus.h"
#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftRealState.h"
#include "Kernels/FFT/FftTables.h"

namespace qor {

namespace {

// The fields follow DspFftPlanLevel in order. The leaf limit is where the recursion stops, so
// changing it alters table sizes, recursion depth and work size together.
constexpr DspFftPlanLevel kLevels[kDspLevelCount] = {
    {15, 14, 19, 6, 131072, 262144}, // 0 SSE2
    {15, 14, 19, 6, 131072, 262144}, // 1 SSE3
    {17, 16, 18, 5, 32768, 1048576}, // 2 SSSE3
    {13, 12, 14, 5, 32768, 0},       // 3 SSSE3 with MOVBE
    {17, 16, 18, 5, 32768, 1048576}, // 4 SSE4.1
    {18, 17, 18, 5, 32768, 2097152}, // 5 AVX
};

// S/B per level for c = 13 .. 27; {-1, -1}: never consulted.
struct SplitBlock {
    // Base-2 logarithm of the number of inner FFTs the order is divided into; 0 selects the
    // no-split plan.
    int8_t split;
    // Base-2 logarithm of the complex values in one gathered block, so a block holds 2^(block -
    // split) columns. For {6, 10} that is 16 columns of 64 values.
    int8_t block;
};
constexpr int32_t kFirstTableOrder = 13;
constexpr int32_t kLastTableOrder = 27;
constexpr SplitBlock kNo = {-1, -1};
// Indexed by level, then by c - 13. Only level 3 at c = 13 has split 0. Every row ends at c = 27,
// so a wider order range needs longer rows and a new kLastTableOrder.
constexpr SplitBlock kSplitBlock[kDspLevelCount][15] = {
    // c = 13   14      15      16       17       18       19       20       21       22 .. 27
    {kNo,
     kNo,
     {4, 8},
     {4, 10},
     {4, 10},
     {4, 10},
     {6, 13},
     {6, 13},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14}},
    {kNo,
     kNo,
     {4, 8},
     {4, 10},
     {4, 10},
     {4, 10},
     {6, 13},
     {6, 13},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14},
     {8, 14}},
    {kNo,
     kNo,
     kNo,
     kNo,
     {6, 10},
     {6, 10},
     {6, 10},
     {7, 11},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13}},
    {{0, 0},
     {4, 10},
     {6, 10},
     {6, 10},
     {6, 10},
     {6, 10},
     {4, 10},
     {6, 10},
     {6, 10},
     {6, 12},
     {6, 12},
     {6, 12},
     {6, 12},
     {6, 12},
     {6, 12}},
    {kNo,
     kNo,
     kNo,
     kNo,
     {6, 10},
     {6, 10},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13},
     {8, 13}},
    {kNo, kNo, kNo, kNo, kNo, {4, 9}, {4, 9}, {4, 9}, {4, 9}, {8, 13}, {8, 13}, {8, 13}, {8, 13}, {8, 13}, {8, 13}},
};

// Rounds a byte count up to a multiple of 32, for example 16400 to 16416.
constexpr int64_t align32(int64_t x)
{
    return (x + 31) & ~int64_t{31};
}

template <typename T>
T* alignUp32(T* p)
{
    return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
}

inline uint8_t* bytes(void* p)
{
    return static_cast<uint8_t*>(p);
}

// Bytes reserved for the level twiddle table of order c.
int64_t levelReserve(int32_t level, int32_t c)
{
    return level == kDspLevelSsse3Movbe ? int64_t{16} << c : int64_t{16} << (c - 1);
}

// Takes 64-bit totals so that the sums cannot wrap before the range check and the narrowing to
// int32.
void storeSizes(int64_t t, int64_t w, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes)
{
    QOR_ASSERT(t <= INT32_MAX && w <= INT32_MAX, "plan table sizes beyond int32");
    *stateBytes = static_cast<int32_t>(t);
    *initBytes = 0;
    *workBytes = static_cast<int32_t>(w);
}

// Follows one split and recurses until the inner order fits a leaf, then adds each level's reserve
// on the way out. Work size is a maximum, not a sum. For level 3 and c = 20 the orders go 20, 14,
// 10: the tables take 16416 + 262144 + 16777216 = 17055776 bytes and the work area 16384.
void planSizeStep(int32_t level, int32_t c, int64_t* t, int64_t* w)
{
    const DspFftPlanLevel& k = kLevels[level];
    const int32_t d = c - dspFftSplitOrder(level, c);
    if (d <= k.leafLimit) {
        *t = align32((int64_t{16} << d) + 16);
        *w = level == kDspLevelSsse3Movbe ? 0 : align32(int64_t{16} << d);
    } else {
        planSizeStep(level, d, t, w);
    }
    *t += levelReserve(level, c);
    *w = std::max(*w, int64_t{16} << dspFftBlockOrder(level, c));
}

// Adds the bit-reversal table to the twiddle tables. The order m must be at least the level's
// firstOrder, because a -1 entry would be used as a real split.
void planSize(int32_t level, int32_t m, int64_t* t, int64_t* w)
{
    const DspFftPlanLevel& k = kLevels[level];
    const int64_t M = int64_t{1} << m;
    if (dspFftSplitOrder(level, m) == 0) {
        *t = align32(16 * (M / 4)) + (int64_t{16} << k.leafLimit) + 32;
        *w = k.fallbackWork;
    } else {
        planSizeStep(level, m, t, w);
    }
    // The in-cache form needs one int32 per four values plus one more, rounded to 32 bytes. The
    // block form grows only with 2^(m - 2b): at level 0 and m = 20 it takes 4 * 256 + 4128 = 5152
    // bytes.
    if (m < k.blockBitRevOrder) {
        *t += align32(4 * (M / 4) + 4);
        return;
    }
    *t += 4 * (int64_t{1} << (m - 2 * k.blockBits)) + (k.blockBits == 6 ? 4128 : 1056);
    *w = std::max(*w, int64_t{k.minBlockWork});
}

// Returns the address behind the stage twiddles, where the caller places its next table. Levels 0
// and 1 share the default builder.
double* buildStageTwiddles(int32_t level, int32_t m, const double* sine, int32_t t, double* out)
{
    switch (level) {
    case kDspLevelSsse3:
    case kDspLevelSse41:
        return dspFftMakeStageTwiddlesSse41(m, sine, t, out);
    case kDspLevelSsse3Movbe:
        return dspFftMakeStageTwiddlesSsse3Movbe(m, sine, t, out);
    case kDspLevelAvx:
        return dspFftMakeStageTwiddlesAvx(m, sine, t, out);
    default:
        return dspFftMakeStageTwiddlesSse2(m, sine, t, out);
    }
}

// Subtracting from 0.0 turns a zero sine into +0.0, where unary minus would give -0.0.
inline double neg(double x)
{
    return 0.0 - x;
}

// Writes `lanes` cosines then `lanes` negated sines of the angles mul * q .. mul * (q + lanes - 1).
double* putLaneGroup(double* p, int32_t lanes, int64_t mul, int64_t q, int64_t span, const double* sine, int32_t t)
{
    for (int32_t j = 0; j < lanes; ++j) {
        const DspFftCosSin w = dspFftCosSin(sine, t, mul * (q + j), span);
        p[j] = w.c;
        p[lanes + j] = neg(w.s);
    }
    // With 2 lanes, mul 3 and q 10, the group holds the cosines for 30 and 33, then their negated
    // sines, and p advances by 4 doubles.
    return p + 2 * lanes;
}

// The level twiddle table of order c (inner order d) at `out`; returns the end of what it wrote.
double* writeLevelTable(int32_t level, int32_t c, const double* sine, int32_t t, double* out)
{
    const int32_t split = dspFftSplitOrder(level, c);
    const int32_t d = c - split;
    const int64_t H = int64_t{1} << d;
    // Columns handled together in one block. The outer loops step through the H columns by W, so
    // the table is stored in the order in which blocks are processed.
    const int64_t W = int64_t{1} << (dspFftBlockOrder(level, c) - split);
    double* p = out;
    if (level == kDspLevelSsse3Movbe) {
        // Radix-4 stages in full, single columns, three plain complex multipliers each.
        for (int64_t o = 0; o < H; o += W) {
            // Two bits per stage, which relies on the even splits (4 and 6) in this level's row.
            // All stages together store 2^split - 1 multipliers per column, or 16 * (2^c - 2^d)
            // bytes, just under the reserve of 16 << c.
            for (int32_t j = 0; j < split / 2; ++j) {
                const int64_t span = int64_t{1} << (d + 2 * j + 2);
                const int64_t subBlocks = int64_t{1} << (2 * j);
                for (int64_t g = 0; g < subBlocks; ++g) {
                    for (int64_t l = 0; l < W; ++l) {
                        const int64_t q = o + g * H + l;
                        for (int64_t mul = 1; mul <= 3; ++mul) {
                            const DspFftCosSin w = dspFftCosSin(sine, t, mul * q, span);
                            p[0] = w.c;
                            p[1] = neg(w.s);
                            p += 2;
                        }
                    }
                }
            }
        }
        return p;
    }
    const int32_t lanes = level == kDspLevelAvx ? 4 : 2;
    const int64_t groups = (W + lanes - 1) / lanes;
    for (int64_t o = 0; o < H; o += W) {
        for (int32_t done = d; done < c;) {
            const int32_t left = c - done;
            // Uses radix 8 until the remaining bits can be finished with radix-4 stages: a split
            // of 8 runs as 3, 3, 2, a split of 7 as 3, 2, 2 and a split of 6 as 2, 2, 2.
            const int32_t bits = (left == 2 || left == 4 || left == 6) ? 2 : 3;
            const int64_t radix = int64_t{1} << bits;
            const int64_t span = int64_t{1} << (done + bits);
            const int64_t subBlocks = int64_t{1} << (done - d);
            // A final radix-4 stage stores two multipliers for half of its sub-blocks. That brings
            // the total to 2^(split - 1) - 1 per column, which is why a reserve of 16 << (c - 1)
            // is enough. With c = 17, split 6 and d = 11 the table takes 1015808 of 1048576 bytes.
            // The transforms must read it with the same halving.
            const bool halved = (done + bits == c) && radix == 4;
            const int64_t storedBlocks = halved ? subBlocks / 2 : subBlocks;
            const int64_t multipliers = halved ? 2 : radix - 1;
            for (int64_t g = 0; g < storedBlocks; ++g) {
                for (int64_t k = 0; k < groups; ++k) {
                    // Index of the group's first value: column o + lanes * k of segment g, each
                    // segment being H values long.
                    const int64_t q = o + g * H + lanes * k;
                    for (int64_t mul = 1; mul <= multipliers; ++mul) {
                        p = putLaneGroup(p, lanes, mul, q, span, sine, t);
                    }
                }
            }
            done += bits;
        }
    }
    return p;
}

// Recurses before writing its own table, so memory holds the leaf twiddles first, then the
// innermost level table, and the outermost last. The slots in levelTwiddles run the other way:
// depth 0 is the outermost order.
void* makeLevelTwiddles(int32_t level, DspFftRealState* state, int32_t c, const double* sine, int32_t t, int32_t depth,
                        void* at)
{
    const DspFftPlanLevel& k = kLevels[level];
    const int32_t d = c - dspFftSplitOrder(level, c);
    // Three depths are really needed: level 3 splits 27 into 21, 15 and 9, filling slots 0 to 2.
    QOR_ASSERT(depth < 3 && dspFftSplitOrder(level, c) > 0, "plan recursion deeper than the level allows");
    void* table = nullptr;
    if (d <= k.leafLimit) {
        state->twiddles = static_cast<double*>(at);
        table = buildStageTwiddles(level, d, sine, t, static_cast<double*>(at));
        // Plain assignment, since the leaf is reached first; the enclosing levels then only raise
        // the value.
        state->workSize = level == kDspLevelSsse3Movbe ? 0 : static_cast<int32_t>(align32(int64_t{16} << d));
    } else {
        table = makeLevelTwiddles(level, state, d, sine, t, depth + 1, at);
    }
    state->levelTwiddles[depth] = static_cast<double*>(table);
    double* end = writeLevelTable(level, c, sine, t, static_cast<double*>(table));
    QOR_ASSERT(bytes(end) - bytes(table) <= levelReserve(level, c), "plan tables beyond the level's reserve");
    (void)end;
    state->workSize = std::max(state->workSize, int32_t{16} << dspFftBlockOrder(level, c));
    // Skips the whole reserve rather than the bytes written, so that addresses advance exactly as
    // the size query counted them.
    return bytes(table) + levelReserve(level, c);
}

// Lays out the bit-reversal table first and the twiddles behind it. The state must already be
// followed by the number of bytes the size query reported for the same level and m.
void* makePlan(int32_t level, DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at)
{
    const DspFftPlanLevel& k = kLevels[level];
    const int64_t M = int64_t{1} << m;
    state->bitRev = at;
    int32_t* afterBitRev = nullptr;
    if (m >= k.blockBitRevOrder) {
        afterBitRev = dspFftMakeBlockBitRevTable(m, k.blockBits, at);
    } else if (level == kDspLevelSsse3Movbe) {
        afterBitRev = dspFftMakeBitRevSwapTable(m, at);
    } else {
        afterBitRev = dspFftMakeBitRevTable(m, at);
    }
    // The bit-reversal table consists of int32 values and may end off a 32-byte boundary, so the
    // doubles start at the next one.
    double* next = alignUp32(reinterpret_cast<double*>(afterBitRev));
    void* result = nullptr;
    if (dspFftSplitOrder(level, m) == 0) {
        // No split: two leaves of order m - 1 joined by one radix-2 pass with M/4 quarter-period twiddles.
        state->twiddles = next;
        // Both leaves have order m - 1, which equals leafLimit in the one case that gets here (13
        // and 12), so they share one set of stage twiddles.
        double* fallback = buildStageTwiddles(level, k.leafLimit, sine, t, next);
        state->fallbackTwiddles = fallback;
        for (int64_t j = 0; j < M / 4; ++j) {
            const DspFftCosSin w = dspFftCosSin(sine, t, j, M);
            fallback[2 * j] = w.c;
            fallback[2 * j + 1] = neg(w.s);
        }
        state->workSize = k.fallbackWork;
        result = alignUp32(fallback + 2 * (M / 4));
    } else {
        result = makeLevelTwiddles(level, state, m, sine, t, 0, next);
    }
    // Mirrors the minimum applied in planSize; both have to change together.
    if (m >= k.blockBitRevOrder) {
        state->workSize = std::max(state->workSize, k.minBlockWork);
    }
    return result;
}

} // namespace

const DspFftPlanLevel& dspFftPlanLevel(int32_t level)
{
    QOR_ASSERT(level >= 0 && level < kDspLevelCount, "processor level out of range");
    return kLevels[level];
}

// Gives -1 both for arguments outside the table and for entries marked kNo, whereas 0 is a valid
// answer meaning no split.
int32_t dspFftSplitOrder(int32_t level, int32_t c)
{
    if (level < 0 || level >= kDspLevelCount || c < kFirstTableOrder || c > kLastTableOrder) {
        return -1;
    }
    return kSplitBlock[level][c - kFirstTableOrder].split;
}

int32_t dspFftBlockOrder(int32_t level, int32_t c)
{
    if (level < 0 || level >= kDspLevelCount || c < kFirstTableOrder || c > kLastTableOrder) {
        return -1;
    }
    return kSplitBlock[level][c - kFirstTableOrder].block;
}

// Each use defines four functions whose names end in Suffix, all passing the constant Level to the
// shared code above.
#define QOR_FFT_PLAN_MEMBERS(Suffix, Level)                                                                            \
    void dspFftPlanSize##Suffix(int32_t m, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes)                \
    {                                                                                                                  \
        int64_t t = 0, w = 0;                                                                                          \
        planSize(Level, m, &t, &w);                                                                                    \
        storeSizes(t, w, stateBytes, initBytes, workBytes);                                                            \
    }                                                                                                                  \
    void dspFftPlanSizeStep##Suffix(int32_t c, int32_t depth, int32_t* stateBytes, int32_t* initBytes,                 \
                                    int32_t* workBytes)                                                                \
    {                                                                                                                  \
        int64_t t = 0, w = 0;                                                                                          \
        planSizeStep(Level, c, &t, &w);                                                                                \
        storeSizes(t, w, stateBytes, initBytes, workBytes);                                                            \
    }                                                                                                                  \
    void* dspFftMakePlan##Suffix(DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at)        \
    {                                                                                                                  \
        return makePlan(Level, state, m, sine, t, at);                                                                 \
    }                                                                                                                  \
    void* dspFftMakeLevelTwiddles##Suffix(DspFftRealState* state, int32_t c, const double* sine, int32_t t,            \
                                          int32_t depth, void* at)                                                     \
    {                                                                                                                  \
        return makeLevelTwiddles(Level, state, c, sine, t, depth, at);                                                 \
    }

QOR_FFT_PLAN_MEMBERS(Sse2, kDspLevelSse2)
QOR_FFT_PLAN_MEMBERS(Ssse3, kDspLevelSsse3)
QOR_FFT_PLAN_MEMBERS(Ssse3Movbe, kDspLevelSsse3Movbe)
QOR_FFT_PLAN_MEMBERS(Sse41, kDspLevelSse41)
QOR_FFT_PLAN_MEMBERS(Avx, kDspLevelAvx)

#undef QOR_FFT_PLAN_MEMBERS

} // namespace qor
