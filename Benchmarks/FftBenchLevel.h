// One processor level's real FFT as the FFT benchmarks run it: state and work buffer built through
// the dispatched entries with the level forced, no scaling (flag 8), the in-place transforms.
#pragma once

#include "Kernels/Dispatch.h"
#include "Kernels/DspStatus.h"
#include "Kernels/FFT/FftAlignedAlloc.h"
#include "Kernels/FFT/FftRealState.h"

#include <cstdint>
#include <cstdlib>

namespace qor::bench {

// Owns the buffers of one real FFT and runs it on the caller's data. The constructor asks for the
// sizes, allocates, and initialises a state that the transforms then reuse with one work buffer.
// The forced level is tied to no object, so each transform sets it again, and several objects can
// take turns.
struct FftLevel {
    FftLevel(int32_t level, int order) : level(level)
    {
        dspSetCpuDispatchLevel(level);
        int32_t stateSize = 0, initSize = 0;
        if (dspFftRealGetSize(order, kDspFftScaleNone, 1, &stateSize, &initSize, &workSize) != 0)
            std::abort();
        stateMem = static_cast<uint8_t*>(dspAlignedAlloc(stateSize));
        uint8_t* initMem = initSize > 0 ? static_cast<uint8_t*>(dspAlignedAlloc(initSize)) : nullptr;
        work = workSize > 0 ? static_cast<uint8_t*>(dspAlignedAlloc(workSize)) : nullptr;
        if (dspFftRealInit(&state, order, kDspFftScaleNone, 1, stateMem, initMem) != 0)
            std::abort();
        // Only dspFftRealInit uses this buffer; it is null when initSize is 0.
        dspAlignedFree(initMem);
    }
    ~FftLevel()
    {
        dspAlignedFree(work);
        dspAlignedFree(stateMem);
    }
    // A copy would free the same two buffers a second time.
    FftLevel(const FftLevel&) = delete;
    FftLevel& operator=(const FftLevel&) = delete;

    void roundTrip(double* data) const
    {
        dspSetCpuDispatchLevel(level);
        dspFftRealFwdInPlace(data, state, work);
        dspFftRealInvInPlace(data, state, work);
    }
    void forward(double* data) const
    {
        dspSetCpuDispatchLevel(level);
        dspFftRealFwdInPlace(data, state, work);
    }

    int32_t level;
    uint8_t* stateMem = nullptr;
    uint8_t* work = nullptr;
    int32_t workSize = 0;
    // Set by dspFftRealInit over stateMem, so the destructor does not free it separately.
    DspFftRealState* state = nullptr;
};

// Whether this processor runs a level's code.
inline bool processorRuns(int32_t level)
{
    if (level == kDspLevelSsse3)
        return __builtin_cpu_supports("ssse3");
    if (level == kDspLevelSsse3Movbe)
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("movbe");
    if (level == kDspLevelSse41)
        return __builtin_cpu_supports("sse4.1");
    if (level == kDspLevelAvx)
        return __builtin_cpu_supports("avx");
    // Levels not tested above count as runnable, so a new one needs its own test.
    return true;
}

} // namespace qor::bench
