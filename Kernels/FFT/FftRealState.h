#pragma once
// The real FFT state: the size query and the initialisation that build, in caller memory, the
// record every real transform of the same processor level reads.
//
// A real FFT of order n (0 to 28; 0 to 27 on level 3) transforms N = 2^n doubles into the packed
// spectrum [X(0), X(N/2), re X(1), im X(1), ...] and back, unnormalised unless the scale flag says
// otherwise. The caller asks dspFftRealGetSize for the bytes of the state, the init scratch and the
// per-call work buffer (each includes 32 bytes so an aligned start fits), supplies them, runs
// dspFftRealInit and may release the init scratch afterwards. The state holds absolute pointers
// into its own memory: it must not be moved or copied; it has no teardown. A built state is only
// read, so any number of transforms may share it, each with its own data and work buffer.
// Neither operation allocates or locks. Status codes are in DspStatus.h.

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

constexpr int32_t kDspFftStateId = 9;
constexpr int32_t kDspFftMaxOrder = 28;

// Scale flags.
constexpr int32_t kDspFftScaleForward = 1; // forward times 1/N
constexpr int32_t kDspFftScaleInverse = 2; // inverse times 1/N
constexpr int32_t kDspFftScaleBoth = 4;    // both times 1/sqrt(N)
constexpr int32_t kDspFftScaleNone = 8;    // neither

// The state record: a 136-byte header at the first 32-byte-aligned address of the state memory,
// the tables behind it in the same memory.
struct DspFftRealState {
    int32_t id;           // 9 when valid; 0 after an initialisation that failed on the scale flag
    int32_t order;        // n
    int32_t scaleForward; // 1: the forward transform multiplies by factor
    int32_t scaleInverse; // 1: the inverse transform multiplies by factor
    double factor;        // 1/N or 1/sqrt(N); 0 with flag 8
    int32_t mode;         // the caller's mode argument, not read
    int32_t workSize;     // work bytes a transform needs, 0: none (without the 32 bytes of slack)
    int32_t reserved0;
    int32_t* bitRev;          // bit-reversal table; null when the order needs none
    double* twiddles;         // stage twiddles of the in-cache FFT or of the plan's leaf FFT
    double* fallbackTwiddles; // M/4 twiddles of the no-split plan; null otherwise
    void* reserved1;
    double* splitForward; // forward split table
    double* splitInverse; // inverse split table
    void* reserved2[3];
    double* levelTwiddles[3]; // level twiddle tables of the plan for recursion depths 0, 1, 2
};
static_assert(sizeof(void*) == 8, "the state layout assumes 64-bit pointers");
static_assert(sizeof(DspFftRealState) == 136, "the state header is 136 bytes");

// Size query, one member per level: writes the bytes of state, init scratch (0: none) and work
// buffer (0: none). Order outside 0..30: kDspErrOrder; a null output: kDspErrNull; flag not 1, 2,
// 4 or 8: kDspErrScaleFlag; order above the level's limit: kDspErrOrder; else kDspOk. mode is
// accepted and ignored.
int32_t dspFftRealGetSizeSse2(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                              int32_t* workSize);
int32_t dspFftRealGetSizeSsse3(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                               int32_t* workSize);
int32_t dspFftRealGetSizeSsse3Movbe(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                                    int32_t* workSize);
int32_t dspFftRealGetSizeSse41(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                               int32_t* workSize);
int32_t dspFftRealGetSizeAvx(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                             int32_t* workSize);

// Initialisation, one member per level: builds the state at the first 32-byte-aligned address of
// stateMem (stateSize bytes) and on success stores its address through state. initMem (initSize
// bytes) is needed only for orders above 10. state null: kDspErrNull; order out of range:
// kDspErrOrder; stateMem null: kDspErrNull (memory untouched in these three cases); bad flag:
// kDspErrScaleFlag with a cleared header whose id is 0; initMem null above order 10: kDspErrNull
// with the header written; else kDspOk.
int32_t dspFftRealInitSse2(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                           uint8_t* initMem);
int32_t dspFftRealInitSsse3(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                            uint8_t* initMem);
int32_t dspFftRealInitSsse3Movbe(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                                 uint8_t* initMem);
int32_t dspFftRealInitSse41(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                            uint8_t* initMem);
int32_t dspFftRealInitAvx(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                          uint8_t* initMem);

// Order ranges of a level's code paths (real orders): header only up to headerOnlyMax, split
// tables only up to splitOnlyMax, the in-cache complex FFT up to inCacheMax, the large-order plan
// up to maxOrder.
struct DspFftRealLevel {
    int32_t headerOnlyMax;
    int32_t splitOnlyMax;
    int32_t inCacheMax;
    int32_t maxOrder;
};
inline constexpr DspFftRealLevel kDspFftRealLevels[kDspLevelCount] = {
    {5, 6, 15, 28}, // 0 SSE2
    {5, 6, 15, 28}, // 1 SSE3
    {5, 6, 17, 28}, // 2 SSSE3
    {5, 6, 13, 27}, // 3 SSSE3 with MOVBE
    {5, 6, 17, 28}, // 4 SSE4.1
    {4, 7, 18, 28}, // 5 AVX
};
const DspFftRealLevel& dspFftRealLevel(int32_t level);

} // namespace qor
