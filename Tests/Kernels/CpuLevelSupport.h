// Whether the test machine can run a processor level's variants: the variants of a level above
// SSE2 may use its instructions, and the machine may be older than the level.
#pragma once

#include "Kernels/DspStatus.h"

#include <cstdint>

namespace qor::test {

inline bool processorRuns(int32_t level)
{
    switch (level) {
    case kDspLevelSse3:
        return __builtin_cpu_supports("sse3");
    case kDspLevelSsse3:
        return __builtin_cpu_supports("ssse3");
    case kDspLevelSsse3Movbe:
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("movbe");
    case kDspLevelSse41:
        return __builtin_cpu_supports("sse4.1");
    case kDspLevelAvx:
        return __builtin_cpu_supports("avx");
    default:
        return true;
    }
}

} // namespace qor::test
