// CModNode ("audio:modNode"): a junction that passes every channel of its main input port
// unchanged to every process that links to it: per sub-block each input buffer is published for
// its own channel id with one more reference per consumer (none without consumers). No kernel, no
// buffer of its own, no copy. Several links into one channel are mixed by the port before the
// node sees them.
//
// Outputs: one per input channel, with its channel id, its group and the process latency, rebuilt
// on a relink only. An empty main port gives no outputs. No parameters.
//
// Inside a composite process ("audio:process-def") a child of this tag is a junction of the
// composite's own links and makes no process; a node process stands where a graph is wired by
// hand.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"

#include <cstdint>

namespace qor {

class CModNode : public CModPlainProcess {
public:
    void rebuild() override;

    int32_t outputCount = 0;

protected:
    void processSubBlock() override;
};

using CModNodeDef = CAudioModuleDef<CModNode>;

} // namespace qor
