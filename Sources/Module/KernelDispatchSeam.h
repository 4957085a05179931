// Start-up's call into the kernels' processor dispatch: selects, once per process, the level of
// the per-processor kernel variants from the processor's features. Its status is only reported
// to the caller; start-up ignores it.
#pragma once

#include <cstdint>

namespace qor {

int32_t selectKernelDispatchLevel();

} // namespace qor
