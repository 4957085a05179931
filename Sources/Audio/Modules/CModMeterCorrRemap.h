// CModMeterCorrRemap ("audio:modMeterCorrRemap"): chooses the two channels the correlation meter
// compares and hands their buffers on untouched, as output channel 0 (primary) and output channel
// 1 (secondary), both of group 0, with the process latency.
//
// Keys: 0 "primary" (unbound: 0), 1 "secondary" (unbound: 1), read from group 0, element 0 and
// rounded half away from zero (0.5 is 1, 2.5 is 3): 0 Left, 1 Right, 2 S Left, 3 S Right. Input port
// 0 is the main signal, input port 1 the side signal; a channel is found by its channel number.
//   0, 1:  that channel of port 0, else of port 1;
//   2:     channel 2 of port 1 when port 1 has at least 3 channels; else as 1 when port 1 exists
//          with fewer; else (no port 1) nothing;
//   3 and above: that channel of port 1 only;
//   below 0: nothing.
// When either choice finds nothing both outputs carry port 0's first channel (the meter then
// compares it with itself); when port 0 has no channel either, nothing is announced or forwarded.
//
// The choice is made in rebuild (a relink, or a change of either key falling due) and holds until
// the next one. Per sub-block each output costs one reference on its source buffer (two on one
// buffer when both outputs carry it); no kernel runs.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"

#include <cstdint>

namespace qor {

class CAudioProcessPort;
struct CAudioLinkBlock;

class CModMeterCorrRemap : public CModPlainProcess {
public:
    static constexpr int32_t kOutputs = 2;

    void bindParams() override;
    void rebuild() override;

    // The channel a rounded selector finds (the address of its port's pointer to the current block),
    // or null.
    CAudioLinkBlock* const* findSource(int32_t selector) const;

    CAudioParamCopy* primaryParam = nullptr;
    int32_t primaryChanged = 0;
    CAudioParamCopy* secondaryParam = nullptr;
    int32_t secondaryChanged = 0;
    CAudioLinkBlock* const* sourceSlots[kOutputs] = {};

protected:
    void processSubBlock() override;
};

using CModMeterCorrRemapDef = CAudioModuleDef<CModMeterCorrRemap>;

} // namespace qor
