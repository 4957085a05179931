// CModLatencyUniformerModule ("audio:modLatencyUniformer"): makes the latency after it depend on
// the sample rate alone. For the current rate each module takes the target latency T from its
// definition's table ("latencies", CLatencyDef), delays its channel by T minus the latency L the
// signal already has (the process latency: the highest on its inputs) in a delay line of its own,
// and reports T as its output's latency. The rate is rounded half away from zero and takes the
// first table entry whose rate is at least it.
//
// Every full update (a relink: new rate, new input latency, new channels) gives the module a new,
// empty line (512-frame blocks, transitions of 15 ms, holding T - L frames: the first T - L output
// frames are 0.0, then output frame n is input frame n - (T - L)); there is no transition between
// lines and no cross-fade. A flush empties the line at the same delay. No parameters: nothing
// else changes it.
//
// Failures go to the debug log, once per module and full update, and processing goes on with the
// input passed through (delay 0) and the process latency reported:
//   "Unsupported sample rate <rate, 6 decimals> in LatencyUniformer"        no table entry
//   "Too high latency <L> at sample rate <rate> in LatencyUniformer"        L above T
// Reporting L when it exceeds T keeps the reported latency equal to the real one, so a host's
// delay compensation stays right; the graph after the uniformer then sees L rather than T.
//
// The module serves its first port only (kMaxEntries 1): a whole-process definition delays and
// reports one channel.
#pragma once

#include "CAudioProcessTerminal.h"
#include "CAudioRingModule.h"
#include "CLatencyDef.h"

#include <cstdint>

namespace qor {

class CModLatencyUniformerModule : public CAudioRingModule {
public:
    static constexpr int32_t kBlockSize = 512;
    static constexpr double kTransitionSeconds = 0.015;

    // Finds the definition's latency table.
    void configure();
    void update();

    const CLatencyDef* latencyTable = nullptr;
};

using CModLatencyUniformer = CAudioProcessTerminal<CModLatencyUniformerModule>;

// The definition: the template's, with the latency table read from "latencies" by init.
class CModLatencyUniformerDef : public CAudioProcessDefBase, public CLatencyDef {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record) { CAudioProcessDefBase::registerHandlers(record); }

    // CAudioProcessDefBase::init (its failure returned with a location line, the table left
    // empty), then the table from "latencies" (absent: empty). Never fails otherwise.
    CErrorTrace* init() override;
    CAudioProcessBase* newProcess() override { return new CModLatencyUniformer(); }
};

} // namespace qor
