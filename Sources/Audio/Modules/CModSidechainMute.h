// CModSidechainMute ("audio:modSidechainMute"): removes from its input the channels that "enable"
// marks and passes the others unchanged (their buffers handed on, no kernel). When no channel is
// left, one output with the first input channel's id and group carries tiny noise instead
// (QUELM_denormn, +-1e-11 per sample, from a generator state of the process's own).
//
// Key 0 "enable" (element d concerns input channel d; values read from group 0; marked at 0.5 and
// above, not rounded; unbound 0).
// Outputs: the unmarked channels in input order with their own ids and groups, or the one noise
// output, each with the process latency. An empty main port (one that never carried a channel, or
// none now) has no channel to stand for: the process announces and publishes nothing and writes
// "Routing config error in CModSidechainMute!" to the debug log once, when the port is found
// empty after having had channels or at the first layout.
//
// The layout is recomputed and the outputs restarted at every step of the process clock (a
// relink, and every sub-block in which a change falls due). The generator state is taken by init
// from the process-wide noise seed counter and held until the destructor.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"
#include "CNoiseState.h"

#include <cstdint>

namespace qor {

class CModSidechainMute : public CModPlainProcess {
public:
    void bindParams() override;
    // A fresh generator state. Never fails.
    CErrorTrace* init() override;
    void rebuild() override;

    CAudioParamCopy* enable = nullptr;
    int32_t enableChanged = 0;
    CNoiseState noise;
    int32_t keptChannels[kMaxOutputChannels] = {}; // input positions of the channels that pass
    int32_t keptCount = 0;
    CAudioOutputChannel silentOutput;
    uint8_t hasSilentOutput = 0;
    uint8_t isEmptyLogged = 0;

protected:
    void processSubBlock() override;
};

using CModSidechainMuteDef = CAudioModuleDef<CModSidechainMute>;

} // namespace qor
