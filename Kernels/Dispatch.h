#pragma once
// Processor level and dispatch.
//
// Once per process, during module loading and before any kernel runs, initCpuDispatchLevel picks
// a processor level from the processor's features (levels in DspStatus.h). From then on the eight
// dispatched entry points below pass every call, with its arguments unchanged, to the variant of
// that level and return the variant's status; the entry points check nothing themselves.
// Callers use the dispatched entries and never name a variant.
//
// The level and the feature mask are written during loading and only read afterwards; the entry
// points read the level without a lock.

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

struct DspFftRealState;

// Feature mask bits read by the level selection.
constexpr uint64_t kDspFeatureSse3 = 1ull << 3;    // CPUID leaf 1 ECX bit 0
constexpr uint64_t kDspFeatureSsse3 = 1ull << 4;   // ECX bit 9
constexpr uint64_t kDspFeatureMovbe = 1ull << 5;   // ECX bit 22
constexpr uint64_t kDspFeatureSse41 = 1ull << 6;   // ECX bit 19
constexpr uint64_t kDspFeatureAvx = 1ull << 8;     // ECX bit 28
constexpr uint64_t kDspFeatureAvxByOs = 1ull << 9; // OSXSAVE and AVX set, and XCR0 saves SSE and AVX state

// The feature mask, computed from CPUID leaf 1 on the first call and kept (until the CPUID source
// changes). kDspErrNull when mask is null, kDspWarnCpuUnknown when CPUID cannot be used, else kDspOk.
int32_t dspGetCpuFeatures(uint64_t* mask);

// Forgets the kept feature mask (called when the CPUID source changes).
void dspResetCpuFeatures();

// Builds the feature mask from the current CPUID source without keeping it.
uint64_t dspBuildCpuFeatureMask();

// The level the rules choose for a feature mask: AVX with OS support 5, SSE4.1 4, SSSE3 without
// MOVBE 2, SSSE3 with MOVBE 3, SSE3 1, else 0.
int32_t dspLevelFromFeatures(uint64_t mask);

// Selects the process-wide level. Returns kDspWarnNotGenuineIntel when CPUID cannot be used or the
// vendor is not "GenuineIntel" (the level stands anyway), else kDspWarnCpuUnknown when only level 0
// was found, else kDspOk.
int32_t initCpuDispatchLevel();

// The selected level (0 until the selection has run).
int32_t dspGetCpuDispatchLevel();
// Forces the level (0 to 5; others are ignored). For tests that run each level's variants through
// the dispatched entries; never called while another thread runs a kernel.
void dspSetCpuDispatchLevel(int32_t level);

// Dispatched entry points. Their variants have exactly these signatures.
using DspMulComplexFn = int32_t (*)(const double* src1, const double* src2, double* dst, int32_t len);
using DspAddProductComplexFn = int32_t (*)(const double* src1, const double* src2, double* srcDst, int32_t len);
using DspMulPackedFn = int32_t (*)(const double* src1, const double* src2, double* dst, int32_t len);
using DspSqrComplexInPlaceFn = int32_t (*)(double* srcDst, int32_t len);
using DspFftRealInPlaceFn = int32_t (*)(double* data, const DspFftRealState* state, uint8_t* work);
using DspFftRealGetSizeFn = int32_t (*)(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize,
                                        int32_t* initSize, int32_t* workSize);
using DspFftRealInitFn = int32_t (*)(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode,
                                     uint8_t* stateMem, uint8_t* initMem);

int32_t dspMulComplex(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspAddProductComplex(const double* src1, const double* src2, double* srcDst, int32_t len);
int32_t dspMulPacked(const double* src1, const double* src2, double* dst, int32_t len);
int32_t dspSqrComplexInPlace(double* srcDst, int32_t len);
int32_t dspFftRealFwdInPlace(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealInvInPlace(double* data, const DspFftRealState* state, uint8_t* work);
int32_t dspFftRealGetSize(int32_t order, int32_t flag, int32_t mode, int32_t* stateSize, int32_t* initSize,
                          int32_t* workSize);
int32_t dspFftRealInit(DspFftRealState** state, int32_t order, int32_t flag, int32_t mode, uint8_t* stateMem,
                       uint8_t* initMem);

} // namespace qor
