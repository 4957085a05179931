/*
 * Sizes and builds the single memory block from which a real FFT of 2^n points reads its tables.
 * getSize adds up the bytes for an order, and init lays out the same parts in sequence: header,
 * FFT tables, forward split table, inverse split table. The two must agree, because init receives
 * no lengths to check against. Both take their order limits from kDspFftRealLevels and their table
 * functions from kBuilders, indexed by level. A builder returns the address where the next table
 * starts, which is how init chains them. The macro at the end binds both routines to one level per
 * public pair.
 */
#include "Kernels/FFT/FftRealState.h"

#include "Core/QorAssert.h"
#include <climits>
#include <cmath>

#include "Kernels/FFT/FftBitReversal.h"
#include "Kernels/FFT/FftMemory.h"
#include "Kernels/FFT/FftPlan.h"
#include "Kernels/FFT/FftTables.h"

namespace qor {

namespace {

constexpr int32_t kHeaderBytes = static_cast<int32_t>(sizeof(DspFftRealState));
constexpr int32_t kLargestAskedOrder = 30; // orders above this are refused before anything else

// Rounds x up to a multiple of 32: adding 31 and clearing the low five bits takes 136 to 160 and
// leaves 160 as it is.
constexpr int64_t align32(int64_t x)
{
    return (x + 31) & ~int64_t{31};
}

// Moves a pointer forward by 0 to 31 bytes to a 32-byte boundary. The 32 spare bytes that getSize
// adds to every nonzero size cover this shift.
template <typename T>
T* alignUp32(T* p)
{
    return reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t{31});
}

// The members of one level: its zero fill, its table builders and its plan.
struct LevelBuilders {
    int32_t (*zeroBytes)(uint8_t*, int32_t);
    double* (*stageTwiddles)(int32_t, const double*, int32_t, double*);
    int32_t* (*bitRev)(int32_t, int32_t*);
    double* (*splitForward)(int32_t, const double*, int32_t, double*);
    double* (*splitInverse)(int32_t, const double*, int32_t, double*);
    void (*planSize)(int32_t, int32_t*, int32_t*, int32_t*);
    void* (*makePlan)(DspFftRealState*, int32_t, const double*, int32_t, int32_t*);
};

// Indexed by level, so the rows must keep the order of kDspFftRealLevels. Rows 0 and 1 are equal,
// row 2 shares its stage twiddle builder with row 4, and row 3 alone uses
// dspFftMakeBitRevSwapTable.
const LevelBuilders kBuilders[kDspLevelCount] = {
    {dspZeroBytesSse2, dspFftMakeStageTwiddlesSse2, dspFftMakeBitRevTable, dspFftMakeSplitTableFwdSse2,
     dspFftMakeSplitTableInvSse2, dspFftPlanSizeSse2, dspFftMakePlanSse2},
    {dspZeroBytesSse2, dspFftMakeStageTwiddlesSse2, dspFftMakeBitRevTable, dspFftMakeSplitTableFwdSse2,
     dspFftMakeSplitTableInvSse2, dspFftPlanSizeSse2, dspFftMakePlanSse2},
    {dspZeroBytesSsse3, dspFftMakeStageTwiddlesSse41, dspFftMakeBitRevTable, dspFftMakeSplitTableFwdSsse3,
     dspFftMakeSplitTableInvSsse3, dspFftPlanSizeSsse3, dspFftMakePlanSsse3},
    {dspZeroBytesSsse3Movbe, dspFftMakeStageTwiddlesSsse3Movbe, dspFftMakeBitRevSwapTable,
     dspFftMakeSplitTableFwdSsse3Movbe, dspFftMakeSplitTableInvSsse3Movbe, dspFftPlanSizeSsse3Movbe,
     dspFftMakePlanSsse3Movbe},
    {dspZeroBytesSse41, dspFftMakeStageTwiddlesSse41, dspFftMakeBitRevTable, dspFftMakeSplitTableFwdSse41,
     dspFftMakeSplitTableInvSse41, dspFftPlanSizeSse41, dspFftMakePlanSse41},
    {dspZeroBytesAvx, dspFftMakeStageTwiddlesAvx, dspFftMakeBitRevTable, dspFftMakeSplitTableFwdAvx,
     dspFftMakeSplitTableInvAvx, dspFftPlanSizeAvx, dspFftMakePlanAvx},
};

// The flags are separate values, not bits to combine: 3 is refused, and 4 is the way to scale both
// directions.
bool validFlag(int32_t flag)
{
    return flag == kDspFftScaleNone || flag == kDspFftScaleBoth || flag == kDspFftScaleForward ||
           flag == kDspFftScaleInverse;
}

// The sequence of checks decides the status. Order 29 passes the first test, so with a null output
// it gives kDspErrNull, and with good arguments it gives kDspErrOrder from the level limit. The
// outputs are written only on success.
int32_t getSize(int32_t level, int32_t n, int32_t flag, int32_t* stateSize, int32_t* initSize, int32_t* workSize)
{
    const DspFftRealLevel& range = kDspFftRealLevels[level];
    if (n < 0 || n > kLargestAskedOrder) {
        return kDspErrOrder;
    }
    if (stateSize == nullptr || initSize == nullptr || workSize == nullptr) {
        return kDspErrNull;
    }
    if (!validFlag(flag)) {
        return kDspErrScaleFlag;
    }
    if (n > range.maxOrder) {
        return kDspErrOrder;
    }
    if (n <= range.headerOnlyMax) {
        *stateSize = kHeaderBytes + 32; // the header alone, plus 32 bytes for aligning its start
        *initSize = 0;
        *workSize = 0;
        return kDspOk;
    }
    // N reals are transformed as M = N/2 complex points, so the FFT tables are sized for order m
    // while the split tables go by n.
    const int32_t m = n - 1;
    const int64_t N = int64_t{1} << n;
    const int64_t M = N / 2;
    int64_t tables = 0;
    int64_t work = 0;
    if (n <= range.splitOnlyMax) {
        tables = 0;
    } else if (n <= range.inCacheMax) {
        // Room for 16 bytes of twiddles per complex point and M/4 + 1 bit-reversal ints. For n =
        // 10, M = 512, that is 8224 + 544 bytes.
        tables = align32(16 * M + 16) + align32(4 * (M / 4) + 4);
        work = level == kDspLevelSsse3Movbe ? 0 : align32(16 * M);
    } else {
        int32_t planTables = 0, planInit = 0, planWork = 0;
        kBuilders[level].planSize(m, &planTables, &planInit, &planWork);
        tables = planTables;
        work = planWork;
    }
    // One 16-byte complex value for each of N/4 bins, or 512 fine values (8192 bytes) plus N/2048
    // coarse ones. At n = 18 the second form takes 10240 bytes instead of 1048576. The threshold
    // has to be the one the split table builders use.
    const int64_t split =
        n < dspFftTwoLevelSplitOrder(level) ? align32(16 * (N / 4)) : align32(16 * (int64_t{1} << (n - 11)) + 8192);
    const int64_t state = tables + 2 * split + align32(kHeaderBytes) + 32;
    // Above the built-in order the scratch holds a quarter wave of N/4 + 1 doubles: at n = 11,
    // 4104 bytes rounded to 4128, plus 32.
    const int64_t init = n <= kDspBuiltInSineOrder ? 0 : align32(8 * (N / 4 + 1)) + 32;
    const int64_t workBytes = work > 0 ? work + 32 : 0;
    // Sizes are signed 32-bit values; refuse rather than wrap (does not happen up to order 28).
    if (state > INT32_MAX || init > INT32_MAX || workBytes > INT32_MAX) {
        return kDspErrOrder;
    }
    *stateSize = static_cast<int32_t>(state);
    *initSize = static_cast<int32_t>(init);
    *workSize = static_cast<int32_t>(workBytes);
    return kDspOk;
}

// stateOut is written just before the two kDspOk returns, so a failed call leaves the caller's
// pointer as it was.
int32_t init(int32_t level, DspFftRealState** stateOut, int32_t n, int32_t flag, int32_t mode, uint8_t* stateMem,
             uint8_t* initMem)
{
    const DspFftRealLevel& range = kDspFftRealLevels[level];
    const LevelBuilders& build = kBuilders[level];
    if (stateOut == nullptr) {
        return kDspErrNull;
    }
    if (n < 0 || n > range.maxOrder) {
        return kDspErrOrder;
    }
    if (stateMem == nullptr) {
        return kDspErrNull;
    }
    uint8_t* base = alignUp32(stateMem);
    // Clearing first lets the switch set just what a flag turns on: the other scale fields and the
    // pointers of unused tables stay zero.
    build.zeroBytes(base, kHeaderBytes);
    auto* state = reinterpret_cast<DspFftRealState*>(base);
    state->order = n;
    state->mode = mode;
    state->reserved0 = 0;
    const double N = static_cast<double>(int64_t{1} << n);
    switch (flag) {
    case kDspFftScaleNone:
        state->id = kDspFftStateId;
        break;
    case kDspFftScaleBoth:
        state->id = kDspFftStateId;
        state->scaleForward = 1;
        state->scaleInverse = 1;
        state->factor = 1.0 / std::sqrt(N);
        break;
    case kDspFftScaleForward:
        state->id = kDspFftStateId;
        state->scaleForward = 1;
        state->factor = 1.0 / N;
        break;
    case kDspFftScaleInverse:
        state->id = kDspFftStateId;
        state->scaleInverse = 1;
        state->factor = 1.0 / N;
        break;
    default:
        state->id = 0;
        return kDspErrScaleFlag;
    }
    if (n <= range.headerOnlyMax) {
        state->workSize = 0;
        *stateOut = state;
        return kDspOk;
    }
    // sineOrder travels with sine because lookups derive their stride from it; a mismatch would
    // read the wrong angles.
    const double* sine = dspBuiltInSineTable;
    int32_t sineOrder = kDspBuiltInSineOrder;
    if (n > kDspBuiltInSineOrder) {
        if (initMem == nullptr) {
            return kDspErrNull;
        }
        double* table = reinterpret_cast<double*>(alignUp32(initMem));
        dspFftMakeSineTable(n, table);
        sine = table;
        sineOrder = n;
    }
    const int32_t m = n - 1;
    double* next = nullptr;
    // The first FFT table begins directly at offset 136, not at the aligned 160 that getSize
    // counts for the header.
    int32_t* afterHeader = reinterpret_cast<int32_t*>(base + kHeaderBytes);
    if (n <= range.splitOnlyMax) {
        state->workSize = 0;
        next = reinterpret_cast<double*>(base + align32(kHeaderBytes));
    } else if (n <= range.inCacheMax) {
        state->bitRev = afterHeader;
        // The bit-reversal table has to be built first, since its return value is where the
        // twiddles go.
        double* twiddles = reinterpret_cast<double*>(build.bitRev(m, afterHeader));
        state->twiddles = twiddles;
        next = build.stageTwiddles(m, sine, sineOrder, twiddles);
        state->workSize = level == kDspLevelSsse3Movbe ? 0 : static_cast<int32_t>(align32(int64_t{16} << m));
    } else {
        next = static_cast<double*>(build.makePlan(state, m, sine, sineOrder, afterHeader));
    }
    // The forward builder returns the next aligned address, which becomes the start of the inverse
    // table, so these calls cannot be swapped.
    state->splitForward = next;
    state->splitInverse = build.splitForward(n, sine, sineOrder, next);
    build.splitInverse(n, sine, sineOrder, state->splitInverse);
    *stateOut = state;
    return kDspOk;
}

} // namespace

// level indexes the table directly, so it must lie in 0 .. kDspLevelCount - 1.
const DspFftRealLevel& dspFftRealLevel(int32_t level)
{
    QOR_ASSERT(level >= 0 && level < kDspLevelCount, "processor level out of range");
    return kDspFftRealLevels[level];
}

// Defines the public size query and initialisation of one level. mode is dropped by the size query
// and stored in the header by the initialisation.
#define QOR_FFT_STATE_MEMBERS(Suffix, Level)                                                                           \
    int32_t dspFftRealGetSize##Suffix(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize,                   \
                                      int32_t* initSize, int32_t* workSize)                                            \
    {                                                                                                                  \
        return getSize(Level, order, flag, stateSize, initSize, workSize);                                             \
    }                                                                                                                  \
    int32_t dspFftRealInit##Suffix(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode,                 \
                                   uint8_t* stateMem, uint8_t* initMem)                                                \
    {                                                                                                                  \
        return init(Level, state, order, flag, mode, stateMem, initMem);                                               \
    }

QOR_FFT_STATE_MEMBERS(Sse2, kDspLevelSse2)
QOR_FFT_STATE_MEMBERS(Ssse3, kDspLevelSsse3)
QOR_FFT_STATE_MEMBERS(Ssse3Movbe, kDspLevelSsse3Movbe)
QOR_FFT_STATE_MEMBERS(Sse41, kDspLevelSse41)
QOR_FFT_STATE_MEMBERS(Avx, kDspLevelAvx)

#undef QOR_FFT_STATE_MEMBERS

} // namespace qor
