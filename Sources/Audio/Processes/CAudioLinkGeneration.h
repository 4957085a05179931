// CAudioLinkGeneration: one stretch of a link's stream with a fixed format: the source's sample
// rate and up to 32 channels, each with its own FIFO of blocks (CAudioLinkFifo). A source that
// changes its output format begins a new generation (CAudioLinkOutput::beginGeneration) and writes
// only into that one; the consumer drains the older ones first.
//
// FIFOs: fifos[i] is channel i, in the order the channels were added, each chained to the next
// through CAudioLinkFifo::next; fifos[0] exists from the start, also while the generation has no
// channel. fifoByKey finds a channel's FIFO by its channel key (0 to 31: source ports 0 and 1);
// entries at keyLimit and above were never set and read as none.
//
// Ownership: the generation owns its FIFOs; every queued block holds one reference on its buffer in
// context, released when the generation is deleted.
//
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "CAudioLinkFifo.h"

#include <cstdint>

namespace qor {

class CQUELMContext;

class CAudioLinkGeneration {
public:
    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kKeyCount = 32;

    // No channel, keyLimit 0, the first FIFO allocated.
    CAudioLinkGeneration(CQUELMContext* context, double sourceRate);
    // Releases the reference of every queued block of every FIFO, then frees the FIFOs.
    ~CAudioLinkGeneration();
    CAudioLinkGeneration(const CAudioLinkGeneration&) = delete;
    CAudioLinkGeneration& operator=(const CAudioLinkGeneration&) = delete;

    // Adds a channel: the first channel takes fifos[0], later ones a new FIFO chained behind the
    // last; all 16 blocks are stamped with key, ordinal and latency; fifoByKey[key] = the FIFO; the
    // consumer's steady flag is cleared. A 33rd channel and a key outside 0..31 are refused with one
    // debug-log line (false).
    bool addChannel(int32_t key, int32_t ordinal, int32_t latency);
    // The FIFO of a channel key, or null (a key below 0, at or beyond keyLimit, or never added).
    CAudioLinkFifo* fifoForKey(int32_t key) const
    {
        if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(keyLimit))
            return nullptr;
        return fifoByKey[key];
    }
    // Queues a block for channel key, taking over the caller's reference. A key without a channel
    // or a full FIFO refuses it: the reference is released and one debug-log line written (false).
    bool queue(int32_t key, int32_t handle, int32_t frames);
    // Whether the first channel holds a queued block (a generation without channels holds none).
    bool hasQueuedBlock() const { return channelCount > 0 && !fifos[0]->isEmpty(); }
    // Releases the reference of every queued block of every channel; the FIFOs stay.
    void releaseQueued();

    double sourceRate;
    CAudioLinkFifo* fifos[kMaxChannels] = {};
    int32_t channelCount = 0;
    CQUELMContext* context;
    int32_t keyLimit = 0;
    CAudioLinkFifo* fifoByKey[kKeyCount] = {};
    uint8_t* consumerSteady = nullptr; // the link's (CAudioInputLink::consumerSteady)
};

} // namespace qor
