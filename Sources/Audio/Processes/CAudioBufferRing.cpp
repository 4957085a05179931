/*
 * Delays a stream by copying it into a ring of blocks and reading it back a set distance behind
 * the write position. write works in steps short enough that a kernel call stays inside one block
 * wherever it reads or writes the ring, and blocks get their buffers when first reached. setDelay
 * acts at once on a fresh ring and otherwise goes through startCrossfade, which write also calls
 * when a waiting delay comes due. headBlock, position and the block order belong together, so
 * setBlockCount renumbers the blocks from the write block on.
 */
#include "CAudioBufferRing.h"

#include "Audio/CQUELMContext.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>
#include <bit>

namespace qor {

namespace {

constexpr int32_t kXfadeStateBytes = static_cast<int32_t>(sizeof(CQUELMXfadeState));

inline int32_t at(int32_t handle, int32_t frames)
{
    return CQUELMContext::advanceFrames(handle, frames);
}

} // namespace

CAudioBufferRing::CAudioBufferRing(CQUELMContext* context) : context(context) {}

CAudioBufferRing::~CAudioBufferRing()
{
    for (int32_t i = 0; i < blocks.count(); ++i)
        context->releaseBuffer(blocks[i]);
    context->releaseBuffer(xfadeState);
    context->releaseBuffer(holdHandle);
}

void CAudioBufferRing::enableHold()
{
    // A second call keeps the existing hold buffer and the value in it.
    if (holdHandle == CQUELMContext::kNoBuffer) {
        holdHandle = context->allocBuffer(8);
        context->callKernel(QUELM_fillc, 1, 0.0, holdHandle);
    }
    useHold = 1;
}

int32_t CAudioBufferRing::blocksForDelay(int32_t frames) const
{
    // The sum is taken in 64 bits because a delay near the int32 limit would overflow. With
    // minCapacity 0 and blocks of 1024, a delay of 1000 needs 1256 frames, hence 1256 / 1024 + 1 =
    // 2 blocks.
    const int64_t needed = std::max<int64_t>(minCapacity, static_cast<int64_t>(frames) + kMaxStep);
    const int64_t count = needed / std::max(blockSize, 1) + 1;
    // The cap keeps the block count times blockSize, which becomes capacity, within an int32.
    return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX / std::max(blockSize, 1)));
}

void CAudioBufferRing::fillBlock(int32_t handle, int32_t offsetFrames, int32_t frames)
{
    if (useHold && holdHandle != CQUELMContext::kNoBuffer) {
        context->callKernel(QUELM_filld, frames, 0.0, at(handle, offsetFrames), holdHandle);
        return;
    }
    context->callKernel(QUELM_fillc, frames, fillValue, at(handle, offsetFrames));
}

int32_t CAudioBufferRing::filledBlock(int32_t index)
{
    int32_t handle = blocks[index];
    if (handle != CQUELMContext::kNoBuffer)
        return handle;
    handle = context->allocBuffer(blockSize * 8);
    fillBlock(handle, 0, blockSize);
    blocks[index] = handle;
    return handle;
}

void CAudioBufferRing::setBlockCount(int32_t n)
{
    n = std::max(n, 1);
    // The handles are moved out of this copy, since the loop below overwrites the array. Their
    // references move with them; shrinking is the case that releases some.
    const CInlineArray<int32_t, 8> old = blocks;
    const int32_t oldCount = blockCount;
    const int32_t from = oldCount > 0 ? headBlock % oldCount : 0;
    blocks.setCount(n, false);
    for (int32_t j = 0; j < n; ++j)
        blocks[j] = CQUELMContext::kNoBuffer;

    if (oldCount > 0 && n >= oldCount) {
        // New blocks right after the write block: every frame keeps its distance behind the
        // write position.
        const int32_t added = n - oldCount;
        // Example: blocks A, B, C with the write block B grow to five. B goes to index 0, C to 3
        // and A to 4, so A is still directly behind B modulo 5; indices 1 and 2 are new, and 2 can
        // take B's oldest frames.
        blocks[0] = old[from];
        for (int32_t j = 1; j < oldCount; ++j)
            blocks[added + j] = old[(from + j) % oldCount];
        const int32_t writeBlock = old[from];
        if (added > 0 && writeBlock != CQUELMContext::kNoBuffer) {
            // The write block's frames ahead of the write position are the oldest of the ring:
            // they move into the last new block, and their old place reads as never written.
            const int32_t moved = context->allocBuffer(blockSize * 8);
            fillBlock(moved, 0, position);
            context->callKernel(QUELM_copy, blockSize - position, 0.0, at(moved, position), at(writeBlock, position));
            fillBlock(writeBlock, position, blockSize - position);
            blocks[added] = moved;
        }
    } else if (oldCount > 0) {
        for (int32_t j = 0; j < oldCount; ++j) {
            const int32_t handle = old[(from + j) % oldCount];
            if (j < n)
                blocks[j] = handle;
            else
                context->releaseBuffer(handle);
        }
    }
    blockCount = n;
    capacity = n * blockSize;
    headBlock = 0;
}

void CAudioBufferRing::readPosition(int32_t delayFrames, int32_t& block, int32_t& offset) const
{
    // A delay within the capacity (the usual case: the ring is sized for it) needs no modulo.
    int64_t pos = static_cast<int64_t>(headBlock) * blockSize + position - delayFrames;
    // With two blocks of 1024, headBlock 0, position 100 and a delay of 300, pos is -200 here;
    // adding the capacity of 2048 gives 1848, which is block 1, offset 824.
    if (pos < 0)
        pos += capacity;
    // Reached when the delay exceeds the capacity by enough that one addition does not suffice.
    // The C++ remainder keeps the sign of pos, so a negative result needs the capacity added once
    // more.
    if (pos < 0 || pos >= capacity) {
        pos %= capacity;
        if (pos < 0)
            pos += capacity;
    }
    const auto size = static_cast<uint32_t>(blockSize);
    const auto frame = static_cast<uint32_t>(pos);
    if ((size & (size - 1)) == 0) {
        // Blocks of a power of two (the usual sizes): no division.
        block = static_cast<int32_t>(frame >> std::countr_zero(size));
        offset = static_cast<int32_t>(frame & (size - 1));
        return;
    }
    block = static_cast<int32_t>(frame / size);
    offset = static_cast<int32_t>(frame - static_cast<uint32_t>(block) * size);
}

void CAudioBufferRing::write(int32_t sourceHandle, int32_t destinationHandle, int32_t frames)
{
    if (frames < 1)
        return;
    if (blockCount == 0)
        setBlockCount(blocksForDelay(delay));
    int32_t done = 0;
    while (done < frames) {
        // With 512 frames to write, position 900 and blocks of 1024, the first step is at most 124
        // frames; the read offsets and the rest of a crossfade can shorten it further.
        int32_t step = std::min({frames - done, kMaxStep, blockSize - position});
        int32_t readBlock = 0;
        int32_t readOffset = 0;
        readPosition(delay, readBlock, readOffset);
        fresh = 0;
        const int32_t readHandle = filledBlock(readBlock);
        step = std::min(step, blockSize - readOffset);
        int32_t oldHandle = CQUELMContext::kNoBuffer;
        int32_t oldOffset = 0;
        if (crossfading) {
            int32_t oldBlock = 0;
            readPosition(previousDelay, oldBlock, oldOffset);
            oldHandle = filledBlock(oldBlock);
            step = std::min({step, blockSize - oldOffset, xfadeRemaining});
        }

        int32_t writeHandle = blocks[headBlock];
        if (writeHandle == CQUELMContext::kNoBuffer) {
            writeHandle = context->allocBuffer(blockSize * 8);
            blocks[headBlock] = writeHandle;
        }
        // The input is stored before the output is read. A delay shorter than the step needs this:
        // with a delay of 100 and a step of 256, the last 156 frames read are ones stored here. It
        // also lets source and destination be the same buffer, as the input is saved before it is
        // overwritten.
        context->callKernel(QUELM_copy, step, 0.0, at(writeHandle, position), at(sourceHandle, done));

        const int32_t out = at(destinationHandle, done);
        bool startPending = false;
        if (!crossfading) {
            context->callKernel(QUELM_copy, step, 0.0, out, at(readHandle, readOffset));
        } else {
            context->callKernel(QUELM_xfade, step, 0.0, out, xfadeState, at(readHandle, readOffset),
                                at(oldHandle, oldOffset));
            // The step was limited to xfadeRemaining, so a crossfade ends exactly at the end of a
            // step.
            if (xfadeRemaining == step) {
                crossfading = 0;
                startPending = pendingDelay != -1;
            } else {
                xfadeRemaining -= step;
            }
        }

        position += step;
        if (position == blockSize) {
            position = 0;
            headBlock = (headBlock + 1) % blockCount;
        }
        done += step;
        // After the write position has moved past this step's frames, so that a ring growing for
        // the next crossfade moves only older frames.
        if (startPending)
            startCrossfade(pendingDelay);
    }
}

void CAudioBufferRing::startCrossfade(int32_t target)
{
    previousDelay = delay;
    delay = target;
    pendingDelay = -1;
    const int32_t needed = blocksForDelay(target);
    if (blockCount < needed)
        setBlockCount(needed);
    // Without a crossfade length the new delay simply takes over from the next step.
    if (crossfadeLength < 1) {
        crossfading = 0;
        return;
    }
    xfadeRemaining = crossfadeLength;
    context->releaseBuffer(xfadeState);
    xfadeState = context->allocBuffer(kXfadeStateBytes);
    context->callKernel(QUELM_xfadei, crossfadeLength, 0.0, xfadeState);
    crossfading = 1;
}

void CAudioBufferRing::resizeForDelay()
{
    // Unlike startCrossfade this may also shrink the ring. Its callers use it while the ring holds
    // no signal: setDelay when fresh, reset after the blocks are released.
    const int32_t needed = blocksForDelay(delay);
    if (needed != blockCount)
        setBlockCount(needed);
}

void CAudioBufferRing::setDelay(int32_t frames)
{
    frames = std::max(frames, 0);
    if (crossfading) {
        // While fading from 100 to 200, a request for 300 waits; a following request for 200 sets
        // pendingDelay back to -1.
        pendingDelay = frames == delay ? -1 : frames;
        return;
    }
    if (frames == delay)
        return;
    if (fresh) {
        delay = frames;
        resizeForDelay();
        return;
    }
    startCrossfade(frames);
}

void CAudioBufferRing::reset()
{
    for (int32_t i = 0; i < blocks.count(); ++i) {
        context->releaseBuffer(blocks[i]);
        blocks[i] = CQUELMContext::kNoBuffer;
    }
    headBlock = 0;
    position = 0;
    fresh = 1;
    if (!crossfading)
        return;
    // The blocks are already released and marked empty here, so the resize has no signal to move.
    if (pendingDelay != -1) {
        delay = pendingDelay;
        resizeForDelay();
    }
    pendingDelay = -1;
    crossfading = 0;
}

} // namespace qor
