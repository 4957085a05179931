#pragma once
// The test processor of Core/FakeCpuidSource.h installed through the kernels: their feature mask and
// cache size are forgotten with the core's kept values on every installation and removal.

#include "Core/FakeCpuidSource.h"
#include "Kernels/CpuFeatures.h"

namespace qor::test {

using ScopedDspCpuidSource = ScopedSourceOf<dspSetCpuidSource>;

} // namespace qor::test
