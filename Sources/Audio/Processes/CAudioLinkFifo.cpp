/*
 * Walks and edits the block ring from head up to, but not including, tail. The block at tail is
 * never queued, which lets head == tail mean empty, and releaseAll drains through popHead so that
 * each block gives back its buffer reference.
 */
#include "CAudioLinkFifo.h"

namespace qor {

CAudioLinkFifo::CAudioLinkFifo() : head(blocks), tail(blocks)
{
    for (int32_t i = 0; i < kRingSize; ++i)
        blocks[i].next = &blocks[(i + 1) % kRingSize];
}

int32_t CAudioLinkFifo::count() const
{
    int32_t n = 0;
    for (const CAudioLinkBlock* b = head; b != tail; b = b->next)
        ++n;
    return n;
}

int64_t CAudioLinkFifo::queuedFrames() const
{
    int64_t frames = 0;
    for (const CAudioLinkBlock* b = head; b != tail; b = b->next)
        frames += b->frames;
    return frames;
}

void CAudioLinkFifo::stamp(int32_t key, int32_t ordinal, int32_t latency)
{
    for (CAudioLinkBlock& b : blocks) {
        b.key = key;
        b.ordinal = ordinal;
        b.latency = latency;
    }
}

bool CAudioLinkFifo::pushFront(int32_t handle, int32_t frames)
{
    // In a full ring the block before head is tail; moving head there would make head == tail and
    // the 15 queued blocks would read as none.
    if (isFull())
        return false;
    const auto index = static_cast<int32_t>(head - blocks);
    // Adding kRingSize - 1 steps back by one without a negative remainder: from index 0, (0 + 15)
    // % 16 is block 15.
    CAudioLinkBlock* before = &blocks[(index + kRingSize - 1) % kRingSize];
    before->handle = handle;
    before->frames = frames;
    head = before;
    return true;
}

void CAudioLinkFifo::releaseAll(CQUELMContext& context)
{
    while (!isEmpty())
        popHead(context);
}

} // namespace qor
