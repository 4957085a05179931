// CAudioLinkDelay: the delay line that latency alignment puts on one channel of an input link whose
// latency is below the process's highest input latency, so that every input channel of a process
// is time-aligned. Its ring (CAudioBufferRing) has blocks of 1024 frames, crossfades of 512 frames,
// fill value 0 and a hold buffer: before signal reaches a block, the block holds the channel's first
// input frame.
//
// headSlot is the address of the link's headNodes entry for the delayed channel (not the block
// itself), so the delay always finds the block the link currently reads. The owning process runs
// the line once per sub-block before it reads its inputs (CAudioProcessBase::feedPortRing).
//
// Ownership: owned by its input link; the ring holds its own buffer references.
// Threading: the thread that processes the graph.
#pragma once

#include "CAudioBufferRing.h"

namespace qor {

struct CAudioLinkBlock;
class CQUELMContext;

class CAudioLinkDelay {
public:
    static constexpr int32_t kBlockSize = 1024;
    static constexpr int32_t kCrossfadeLength = 512;

    // Delay 0, fresh, one block, hold buffer taken, not in use.
    explicit CAudioLinkDelay(CQUELMContext* context);
    CAudioLinkDelay(const CAudioLinkDelay&) = delete;
    CAudioLinkDelay& operator=(const CAudioLinkDelay&) = delete;

    bool inUse = false;
    CAudioLinkBlock** headSlot = nullptr;
    CAudioBufferRing ring;
};

} // namespace qor
