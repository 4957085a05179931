// CModSidechain ("audio:modSidechain"): builds the reference signal from the instance's input
// channels. Every input channel d that "mute" does not mark gets one output with its own channel
// id and group, carrying the input channel that "source" names for d; a source the input lacks
// gives tiny noise instead (QUELM_denormn, +-1e-11 per sample, from a generator state of the
// process's own), never silence and never an error.
//
// Keys (element d concerns input channel d; values read from group 0): 0 "source" (a channel id,
// rounded half away from zero; unbound: d itself), 1 "mute" (marked at 0.5 and above, not rounded;
// unbound 0). A rounded source outside 0..31, or NaN, is a source the input lacks.
// Outputs: the routed outputs in input order, then the noise outputs in input order, each with
// the process latency. When nothing is left (every channel marked, or no channel at all) one noise
// output with channel id 0 and group 0 stands in: the process always publishes a channel.
// Routed outputs are the source's buffer handed on (two outputs of one source share it); each
// noise output costs one fresh buffer and one kernel call per sub-block, all of them advancing the
// one generator state in order.
//
// The routing is recomputed and the outputs restarted at every step of the process clock (a
// relink, and every sub-block in which a change falls due), even when it stays the same.
// The generator state is taken by init from the process-wide noise seed counter and held until
// the destructor.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"
#include "CNoiseState.h"

#include <cstdint>

namespace qor {

class CModSidechain : public CModPlainProcess {
public:
    void bindParams() override;
    // A fresh generator state. Never fails.
    CErrorTrace* init() override;
    void rebuild() override;

    // The rounded source channel of value, or -1 for NaN and values outside 0..31.
    static int32_t sourceChannel(double value);

    CAudioParamCopy* source = nullptr;
    int32_t sourceChanged = 0;
    CAudioParamCopy* mute = nullptr;
    int32_t muteChanged = 0;
    CNoiseState noise;
    int32_t routedSources[kMaxOutputChannels] = {}; // per routed output, the input position it carries
    CAudioOutputChannel routedOutputs[kMaxOutputChannels];
    int32_t routedCount = 0;
    CAudioOutputChannel silentOutputs[kMaxOutputChannels];
    int32_t silentCount = 0;

protected:
    void processSubBlock() override;
};

using CModSidechainDef = CAudioModuleDef<CModSidechain>;

} // namespace qor
