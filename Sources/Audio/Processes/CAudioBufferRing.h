// CAudioBufferRing: a variable delay line over blocks of kernel-context buffers. write() stores
// frames and reads them back delay frames later; a change of delay on a ring that holds signal
// crossfades from the old delay to the new one over crossfadeLength frames instead of jumping. All
// signal work is kernel calls on the context ("QUELM_copy", "QUELM_fillc", "QUELM_filld",
// "QUELM_xfadei", "QUELM_xfade"); the ring never touches samples itself.
//
// Geometry. blockCount blocks of blockSize frames (capacity = blockCount x blockSize frames), in
// ring order; blocks[i] is a buffer handle, -1 until the block is first read or written. The write
// position is headBlock x blockSize + position; the read position for a delay D lies D frames
// before it, modulo capacity. A ring sized for D holds max(minCapacity, D + 256) / blockSize + 1
// blocks (integer division), so a step of up to 256 frames never reads what it overwrites.
//
// Reading before signal arrived: a block first reached by a read is filled whole with fillValue
// ("QUELM_fillc"), or with useHold from the one-frame hold buffer ("QUELM_filld"), which the link
// delay lines load with the first input frame, so that a delayed constant is constant from frame 0.
//
// States: fresh (made or reset, nothing written since): a new delay applies at once and the ring is
// resized to it; steady: a new delay starts a crossfade (crossfading) and the ring only grows;
// during a crossfade a further request waits as pendingDelay (a newer one replaces it, one equal to
// the crossfade's target cancels it) and starts as the next crossfade when this one ends.
//
// Growing a ring that holds signal keeps every frame at its distance behind the write position:
// the new blocks go right after the write block and the part of the write block ahead of the write
// position (the oldest frames) moves into the last new block, while the write block's part ahead of
// the write position reads as never written. So a crossfade still reads the old delay exactly and
// history older than the old capacity reads as fill.
//
// Ownership: the ring holds one reference on each allocated block, on its crossfade state and on
// its hold buffer, all in context, and releases them in its destructor.
//
// Units: frames of 64-bit samples; handles as in CQUELMContext. Threading: the thread that
// processes the graph (or the module that owns the ring); nothing is locked. Allocation happens
// when blocks are first reached, when the ring grows and when a crossfade starts; steady writes at a
// fixed delay allocate nothing.
#pragma once

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CQUELMContext;

class CAudioBufferRing {
public:
    static constexpr int32_t kMaxStep = 256;

    // No block, delay 0, blockSize 1024, crossfadeLength 512, fillValue 0, no hold buffer, fresh.
    explicit CAudioBufferRing(CQUELMContext* context);
    // Releases every allocated block, the crossfade state and the hold buffer.
    ~CAudioBufferRing();
    CAudioBufferRing(const CAudioBufferRing&) = delete;
    CAudioBufferRing& operator=(const CAudioBufferRing&) = delete;

    // Takes an 8-byte hold buffer (holding 0.0) and turns useHold on.
    void enableHold();
    // Resizes to n blocks (n below 1 counts as 1). Growing inserts the new blocks after the write
    // block as described above; shrinking keeps the n blocks from the write block on and releases
    // the others. headBlock becomes 0, position stays.
    void setBlockCount(int32_t n);
    // Writes frames from source into the ring and the signal delayed by delay (crossfaded during a
    // crossfade) into destination; both handles may be the same. Nothing for frames below 1.
    void write(int32_t sourceHandle, int32_t destinationHandle, int32_t frames);
    // Asks for a delay of frames (below 0 counts as 0), applied at once while fresh, else by a
    // crossfade (see above).
    void setDelay(int32_t frames);
    // Drops the signal: releases every block, write position 0, fresh. A running crossfade ends at
    // once at its pending delay (the ring resized to it) or else at its target.
    void reset();
    // Block count that a delay of frames needs.
    int32_t blocksForDelay(int32_t frames) const;

    CQUELMContext* context;
    int32_t blockSize = 1024;
    int32_t crossfadeLength = 512;
    double fillValue = 0.0;
    int32_t holdHandle = -1;
    uint8_t useHold = 0;
    int32_t capacity = 0;
    int32_t minCapacity = 0;
    int32_t delay = 0;
    int32_t previousDelay = 0;
    int32_t pendingDelay = -1;
    uint8_t crossfading = 0;
    int32_t xfadeState = -1;
    int32_t xfadeRemaining = 0;
    uint8_t fresh = 1;
    int32_t blockCount = 0;
    CInlineArray<int32_t, 8> blocks; // blockCount handles in ring order, -1 = not allocated
    int32_t headBlock = 0;
    int32_t position = 0;

private:
    // Block index and offset of the read position delay frames behind the write position.
    void readPosition(int32_t delayFrames, int32_t& block, int32_t& offset) const;
    // The block's handle, allocated and filled (fill value or hold value) when it has none.
    int32_t filledBlock(int32_t index);
    void fillBlock(int32_t handle, int32_t offsetFrames, int32_t frames);
    void startCrossfade(int32_t target);
    void resizeForDelay();
};

} // namespace qor
