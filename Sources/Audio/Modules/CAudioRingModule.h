// CAudioRingModule: the base of the modules that delay their channel in a delay line of their own
// (CAudioBufferRing): the delay module and the latency uniformer. It owns the line and runs the
// step both share: per sub-block the channel of the first port goes through the line into a fresh
// output buffer (the input itself while there is no line yet), and a flush empties the line at the
// same delay. The derived module makes the line and sets its delay.
//
// Serves its first port only (kMaxEntries 1): a whole-process definition publishes one channel.
// Threading: the thread that processes the graph.
#pragma once

#include "CAudioModule.h"

#include <cstdint>

namespace qor {

class CAudioBufferRing;

class CAudioRingModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 1;

    // Deletes the line (which gives its buffers back).
    ~CAudioRingModule() override;
    void processSubBlock();
    // Empties the line, keeping its delay.
    void flushState();

    CAudioBufferRing* ring = nullptr;
};

} // namespace qor
