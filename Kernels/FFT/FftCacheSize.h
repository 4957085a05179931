#pragma once
// The processor's cache sizes as the FFT's fills and copies use them, read through the CPUID source
// of CpuFeatures.h.
//
// All queries are reentrant and take no lock. The largest cache size is computed once per process
// (safely under concurrent first calls) and kept until the CPUID source changes; the leaf-2 size is
// decoded afresh on every call.

#include <cstdint>

#include "Kernels/DspStatus.h"

namespace qor {

// The largest data or unified cache of the processor in bytes, from CPUID leaf 4 when the
// processor has it, else from the leaf-2 descriptors. Computed on the first call with a non-null
// pointer and kept. Returns kDspErrNull for a null pointer (nothing computed), kDspWarnCpuUnknown
// when the processor is not identified (CPUID unusable, highest leaf below 2 or vendor not
// "GenuineIntel"; size 0), kDspWarnNoCacheSize when no size is found (size 0), else kDspOk.
int32_t dspGetMaxCacheSize(int32_t* size);
// Forgets the kept cache size (called when the CPUID source changes).
void dspResetMaxCacheSize();

// The kept cache size of dspGetMaxCacheSize when known, else 0 (level 5's fills and copies).
int64_t dspKnownCacheSize();
// The largest cache of the leaf-2 descriptors from 512 KB up, or 0; decoded afresh on every call
// (the fills and copies of levels 0 to 4 keep nothing).
int64_t dspInlineCacheSize();

} // namespace qor
