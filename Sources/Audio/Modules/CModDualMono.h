// CModDualMono ("audio:modDualMono"): swaps the first two channels while "lrswap" is on, turns a
// single channel into two identical ones (dual mono), and puts every channel into parameter group
// 0 for the stages after it. No kernel and no copy: every output is an input buffer handed on.
//
// Key 0 "lrswap" (on when the value rounded half away from zero is not 0; unbound off).
// Outputs: one per input channel, with the input's channel id, group 0 and the process latency;
// output i carries input channelMap[i]. With "lrswap" on and two or more outputs, outputs 0 and 1
// exchange their signals (not their ids). A single input channel gets a second output carrying
// the same buffer, with channel id 1, or 0 when the single channel's own id is 1, so the two never
// share an id. An empty main port gives no outputs.
//
// The layout is rebuilt on a relink and on a change of "lrswap", at the sub-block in which it
// falls due.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"

#include <cstdint>

namespace qor {

class CModDualMono : public CModPlainProcess {
public:
    void bindParams() override;
    void rebuild() override;

    CAudioParamCopy* lrswap = nullptr;
    int32_t lrswapChanged = 0;
    int32_t outputCount = 0;
    int32_t channelMap[kMaxOutputChannels] = {}; // per output, the input position it carries
    CAudioOutputChannel outputs[kMaxOutputChannels];

protected:
    void processSubBlock() override;
};

using CModDualMonoDef = CAudioModuleDef<CModDualMono>;

} // namespace qor
