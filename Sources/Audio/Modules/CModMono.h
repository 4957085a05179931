// CModMono ("audio:modMono"): every output channel carries the average of all input channels: the
// sum of the n inputs times 1/n, as one buffer that all n outputs share (published with one
// reference per output).
//
// Outputs: one per input channel, with its channel id, its group and the process latency, rebuilt
// on a relink only. No parameters.
// Sums: inputs are summed four at a time into partial sums (QUELM_add4 of three pending buffers
// and the next input); the last one to three pending buffers give the result in one kernel with
// the constant 1/n: QUELM_mulc (one), QUELM_add2mul (two) or QUELM_add3mul (three). So n inputs
// cost floor((n - 1) / 3) + 1 calls: two channels one QUELM_add2mul with 0.5, five a QUELM_add4 and
// a QUELM_add2mul with 0.2, seven two QUELM_add4 and a QUELM_mulc with 1/7. Each partial sum is
// released once the next call that reads it is submitted (a queued call holds its own reference).
// An empty main port publishes nothing.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"

#include <cstdint>

namespace qor {

class CModMono : public CModPlainProcess {
public:
    void rebuild() override;

    int32_t pending[3] = {};
    int32_t pendingCount = 0;
    uint8_t hasPartialSum = 0; // pending[0] is a partial sum the process holds
    int32_t outputCount = 0;
    CAudioOutputChannel outputs[kMaxOutputChannels];

protected:
    void processSubBlock() override;
};

using CModMonoDef = CAudioModuleDef<CModMono>;

} // namespace qor
