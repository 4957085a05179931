// CModForceMono ("audio:modForceMono"): with "enable" on, only the first input channel goes on,
// unchanged (the second is dropped, not mixed in); with it off, the first two. Output i carries
// parameter group i, so the per-channel stages after it address the left channel as group 0 and
// the right one as group 1. No kernel and no copy.
//
// Key 0 "enable" (on when the value rounded half away from zero is not 0; unbound off).
// Outputs: {channel id of input i, group i, process latency} for i below 1 (on) or below
// min(input channels, 2) (off). An empty main port gives no outputs, whatever the state.
//
// The layout is rebuilt on a relink and when a change of "enable" flips the state (a change that
// leaves the state as it was does nothing), at the sub-block in which the change falls due.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"

#include <cstdint>

namespace qor {

class CModForceMono : public CModPlainProcess {
public:
    static constexpr int32_t kMaxOutputs = 2;

    void bindParams() override;
    // Off (the first layout follows the bound value).
    CErrorTrace* init() override;
    void rebuild() override;

    CAudioParamCopy* enable = nullptr;
    int32_t enableChanged = 0;
    uint8_t isMono = 0;
    int32_t outputCount = 0;
    CAudioOutputChannel outputs[kMaxOutputs];

protected:
    void processSubBlock() override;
};

using CModForceMonoDef = CAudioModuleDef<CModForceMono>;

} // namespace qor
