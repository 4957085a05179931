// CModDenormModule ("audio:modDenorm"): adds to every sample of its channel a pseudo-random offset
// of about +-1e-11 (QUELM_denorm: (x - 1e-11) + 0 or 2.0000000000000042e-11), so that a silent or
// decaying input reaches the next process as a noise of that size instead of exact zeros or
// denormal values. One kernel call and one fresh output buffer per sub-block, always.
//
// No parameters. Each configuration of the module (a relink that changes its port count, sample
// rate or input latency, a new instance) and each fresh module takes a new generator state seeded
// from the process-wide noise seed counter, giving the old one back; the module holds exactly one
// from its first configuration to its destruction. The module serves its first port only
// (kMaxEntries 1).
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"
#include "CNoiseState.h"

#include <cstdint>

namespace qor {

class CModDenormModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 1;

    // A new generator state.
    void configure();
    void processSubBlock();

    CNoiseState noise;
};

using CModDenorm = CAudioProcessTerminal<CModDenormModule>;
using CModDenormDef = CAudioModuleDef<CModDenorm>;

} // namespace qor
