#pragma once
// The plan of the large-order complex FFT: a complex FFT of order c becomes 2^S(c) inner FFTs of
// order d = c - S(c) on contiguous segments, followed by outer FFTs of order S(c) over gathered
// column blocks of 2^B(c) values; inner FFTs are split again until d is at most the level's leaf
// limit. The plan tables (bit reversal, leaf stage twiddles, one level twiddle table per recursion
// depth) live in the FFT state right after its header. The size query, the plan builder and the
// large-order transforms of a level all read the constants below and must agree.

#include <cstdint>

namespace qor {

struct DspFftRealState;

// Per-level constants of the plan.
struct DspFftPlanLevel {
    int32_t firstOrder;       // the plan serves complex orders m >= firstOrder
    int32_t leafLimit;        // I: inner orders up to I run as one in-cache (leaf) FFT
    int32_t blockBitRevOrder; // block bit reversal from this complex order on
    int32_t blockBits;        // b of the block bit reversal
    int32_t minBlockWork;     // minimum work bytes with the block bit reversal
    int32_t fallbackWork;     // work bytes of the no-split plan
};
// Constants of a level (0 to 5).
const DspFftPlanLevel& dspFftPlanLevel(int32_t level);
// Split order S(c) and block order B(c) of a level; -1 where the level never consults the entry.
int32_t dspFftSplitOrder(int32_t level, int32_t c);
int32_t dspFftBlockOrder(int32_t level, int32_t c);

// Plan part of the size query for complex order m: table bytes, init bytes (always 0) and work
// bytes. Sizes are computed in 64 bits and written as int32 (they stay below 2^31 for m <= 27).
void dspFftPlanSizeSse2(int32_t m, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeSsse3(int32_t m, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeSsse3Movbe(int32_t m, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeSse41(int32_t m, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeAvx(int32_t m, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
// The recursive step for order c at recursion depth depth.
void dspFftPlanSizeStepSse2(int32_t c, int32_t depth, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeStepSsse3(int32_t c, int32_t depth, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeStepSsse3Movbe(int32_t c, int32_t depth, int32_t* stateBytes, int32_t* initBytes,
                                  int32_t* workBytes);
void dspFftPlanSizeStepSse41(int32_t c, int32_t depth, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);
void dspFftPlanSizeStepAvx(int32_t c, int32_t depth, int32_t* stateBytes, int32_t* initBytes, int32_t* workBytes);

// Builds the plan of complex order m at `at` (the address right after the state header) from the
// sine table of order t: the bit-reversal table (in-cache form below the level's block bit-reversal
// order, block form from it on), the leaf stage twiddles and the level twiddle tables (or the
// no-split fallback tables). Sets twiddles, levelTwiddles or fallbackTwiddles, bitRev and workSize
// in the state. Returns the first aligned address after the plan.
void* dspFftMakePlanSse2(DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at);
void* dspFftMakePlanSsse3(DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at);
void* dspFftMakePlanSsse3Movbe(DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at);
void* dspFftMakePlanSse41(DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at);
void* dspFftMakePlanAvx(DspFftRealState* state, int32_t m, const double* sine, int32_t t, int32_t* at);

// Builds the tables of one level of order c at recursion depth depth and of the levels inside it;
// returns the address where the next table may start.
void* dspFftMakeLevelTwiddlesSse2(DspFftRealState* state, int32_t c, const double* sine, int32_t t, int32_t depth,
                                  void* at);
void* dspFftMakeLevelTwiddlesSsse3(DspFftRealState* state, int32_t c, const double* sine, int32_t t, int32_t depth,
                                   void* at);
void* dspFftMakeLevelTwiddlesSsse3Movbe(DspFftRealState* state, int32_t c, const double* sine, int32_t t, int32_t depth,
                                        void* at);
void* dspFftMakeLevelTwiddlesSse41(DspFftRealState* state, int32_t c, const double* sine, int32_t t, int32_t depth,
                                   void* at);
void* dspFftMakeLevelTwiddlesAvx(DspFftRealState* state, int32_t c, const double* sine, int32_t t, int32_t depth,
                                 void* at);

} // namespace qor
