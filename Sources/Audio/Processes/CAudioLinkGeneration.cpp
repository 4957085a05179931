/*
 * Keeps the channels of one stream format: addChannel grows the FIFO chain and the key table,
 * queue routes blocks through that table, and releaseQueued gives their buffers back. A channel
 * has to be added before blocks are queued for it, because queue drops a block whose key has no
 * FIFO.
 */
#include "CAudioLinkGeneration.h"

#include "AudioGraphLog.h"

#include "Audio/CQUELMContext.h"

namespace qor {

CAudioLinkGeneration::CAudioLinkGeneration(CQUELMContext* context, double sourceRate)
    : sourceRate(sourceRate), context(context)
{
    fifos[0] = new CAudioLinkFifo();
}

CAudioLinkGeneration::~CAudioLinkGeneration()
{
    // Has to come before the deletes, since freeing a FIFO does not release the references its
    // blocks hold.
    releaseQueued();
    // fifos[0] exists even without a channel, so at least one FIFO is freed.
    const int32_t count = channelCount > 0 ? channelCount : 1;
    for (int32_t i = count - 1; i >= 0; --i)
        delete fifos[i];
}

bool CAudioLinkGeneration::addChannel(int32_t key, int32_t ordinal, int32_t latency)
{
    if (channelCount >= kMaxChannels || key < 0 || key >= kKeyCount) {
        logGraphRefusal("audio graph: channel refused (at most 32 channels of keys 0 to 31), key ", key);
        return false;
    }
    if (key >= keyLimit) {
        // Clears the keys skipped on the way up: with keyLimit 2, adding key 17 sets entries 2 to
        // 17 to null and keyLimit to 18.
        for (int32_t k = keyLimit; k <= key; ++k)
            fifoByKey[k] = nullptr;
        keyLimit = key + 1;
    }
    CAudioLinkFifo* fifo = fifos[0];
    if (channelCount > 0) {
        fifo = new CAudioLinkFifo();
        fifos[channelCount - 1]->next = fifo;
        fifos[channelCount] = fifo;
    }
    fifo->stamp(key, ordinal, latency);
    fifoByKey[key] = fifo;
    channelCount += 1;
    // A reader of this generation pops a chain that just grew.
    if (consumerSteady != nullptr)
        *consumerSteady = 0;
    return true;
}

bool CAudioLinkGeneration::queue(int32_t key, int32_t handle, int32_t frames)
{
    CAudioLinkFifo* fifo = fifoForKey(key);
    if (fifo != nullptr && fifo->push(handle, frames))
        return true;
    // The caller's reference is used up on failure too, so a caller must not release the handle
    // again after false.
    context->releaseBuffer(handle);
    logGraphRefusal("audio graph: block dropped, the queue is full or has no channel of key ", key);
    return false;
}

void CAudioLinkGeneration::releaseQueued()
{
    const int32_t count = channelCount > 0 ? channelCount : 1;
    for (int32_t i = count - 1; i >= 0; --i)
        fifos[i]->releaseAll(*context);
}

} // namespace qor
