// CAudioLinkBlock and CAudioLinkFifo: the queue of one channel of one link generation.
//
// A block names audio by buffer handle (CQUELMContext) and frame count; it never holds samples.
// key, ordinal and latency describe the channel and are stamped on all 16 blocks of a FIFO when the
// channel is created: key = (source output port << 4) | channel number, ordinal = position of the
// channel among the source's outputs (module code calls it the channel's group), latency = frames
// of delay the channel carries. handle and frames are written per queued block; a block that is not
// queued has frames 0 and handle -1 (kNoBuffer).
//
// The FIFO is a fixed ring of 16 pre-linked blocks: empty when head == tail, full with 15 queued
// blocks; emptied by a pop, it starts over at its first block. Queuing and consuming never
// allocate. A queued block holds one reference on its buffer, which the consumer releases when it
// has used the block up. push refuses a 16th block: a wrap would make the full FIFO look empty and
// lose the 15 blocks before it; the caller keeps the reference.
//
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "Audio/CQUELMContext.h"

#include <cstdint>

namespace qor {

struct CAudioLinkBlock {
    int32_t key = -1;
    int32_t ordinal = 0;
    int32_t latency = 0;
    int32_t handle = -1;
    int32_t frames = 0;
    CAudioLinkBlock* next = nullptr;
};

class CAudioLinkFifo {
public:
    static constexpr int32_t kRingSize = 16;
    static constexpr int32_t kCapacity = kRingSize - 1;

    // An empty ring: head = tail = the first block, every block's next the following one.
    CAudioLinkFifo();
    CAudioLinkFifo(const CAudioLinkFifo&) = delete;
    CAudioLinkFifo& operator=(const CAudioLinkFifo&) = delete;

    bool isEmpty() const { return head == tail; }
    bool isFull() const { return tail->next == head; }
    // Blocks queued (0 to 15).
    int32_t count() const;
    // Frames of all queued blocks.
    int64_t queuedFrames() const;

    // Stamps key, ordinal and latency on all 16 blocks.
    void stamp(int32_t key, int32_t ordinal, int32_t latency);
    // Queues {handle, frames} at the tail, taking over the caller's reference. False when full
    // (nothing changed).
    bool push(int32_t handle, int32_t frames)
    {
        CAudioLinkBlock* block = tail;
        CAudioLinkBlock* after = block->next; // the block's line is written next anyway
        if (after == head)
            return false;
        block->handle = handle;
        block->frames = frames;
        tail = after;
        return true;
    }
    // Queues {handle, frames} in front of head (the block before head becomes the head). False when
    // full.
    bool pushFront(int32_t handle, int32_t frames);
    // Releases the head block's reference, clears it and advances head; nothing when empty. A ring
    // that this empties starts over at its first block (every block is clear then), so a stream of
    // one block at a time keeps using the same block instead of walking all 16 through the cache.
    void popHead(CQUELMContext& context)
    {
        if (head != tail)
            popQueuedHead(context);
    }
    // popHead for a FIFO known to hold a block; true when it is empty afterwards.
    bool popQueuedHead(CQUELMContext& context)
    {
        CAudioLinkBlock* block = head;
        context.releaseBuffer(block->handle);
        block->handle = CQUELMContext::kNoBuffer;
        block->frames = 0;
        CAudioLinkBlock* after = block + 1;
        if (after == tail) {
            head = tail = blocks;
            return true;
        }
        head = after == blocks + kRingSize ? blocks : after;
        return head == tail;
    }
    // Releases every queued block's reference and empties the FIFO.
    void releaseAll(CQUELMContext& context);

    CAudioLinkBlock* head;
    CAudioLinkBlock* tail;
    CAudioLinkBlock blocks[kRingSize];
    CAudioLinkFifo* next = nullptr; // the next channel's FIFO of the same generation
};

} // namespace qor
