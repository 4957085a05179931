#pragma once
// Status codes of the DSP vector and FFT layer and the processor levels of the kernel library.
//
// Entry points that test their arguments return one of these signed 32-bit codes; routines below
// the drivers trust the driver's tests and return nothing. Positive codes are warnings: the call
// did its work (or chose its level) but something about the processor could not be confirmed.

#include <cstdint>

namespace qor {

constexpr int32_t kDspOk = 0;
constexpr int32_t kDspErrLength = -6;     // a length or count below 1
constexpr int32_t kDspErrNull = -8;       // a required pointer is null
constexpr int32_t kDspErrAlloc = -9;      // allocating the work buffer failed
constexpr int32_t kDspErrOrder = -15;     // FFT order outside the level's range (or sizes beyond int32)
constexpr int32_t kDspErrScaleFlag = -16; // scale flag other than 1, 2, 4 or 8
constexpr int32_t kDspErrState = -17;     // not a valid real-FFT state (id is not 9)

constexpr int32_t kDspWarnNotGenuineIntel = 20; // level selection: CPUID unusable or vendor not confirmed
constexpr int32_t kDspWarnCpuUnknown = 36;      // processor not identified (or only SSE2 found)
constexpr int32_t kDspWarnNoCacheSize = 37;     // cache size could not be found

// Processor levels of the kernel library; levels 0 and 1 run the same code.
constexpr int32_t kDspLevelSse2 = 0;
constexpr int32_t kDspLevelSse3 = 1;
constexpr int32_t kDspLevelSsse3 = 2;
constexpr int32_t kDspLevelSsse3Movbe = 3;
constexpr int32_t kDspLevelSse41 = 4;
constexpr int32_t kDspLevelAvx = 5;
constexpr int32_t kDspLevelCount = 6;

} // namespace qor
