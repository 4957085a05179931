/*
 * Sets up the consumer's read state over a link's generations, tears it down again and sums what
 * is still queued. The constructor makes the first generation itself and sends the reader there
 * through restartOn, which CAudioLinkOutput::beginGeneration calls too once it has deleted every
 * earlier generation.
 */
#include "CAudioInputLink.h"

#include "CAudioLinkDelay.h"

namespace qor {

CAudioInputLink::CAudioInputLink(CQUELMContext* context, int32_t sourcePort, int32_t* portRestartCount,
                                 uint8_t* consumerSteady, double timeShift)
    : output(this, context), timeShift(timeShift), sourcePort(sourcePort), portRestartCount(portRestartCount),
      consumerSteady(consumerSteady)
{
    CAudioLinkGeneration* first = output.generations.adopt(new CAudioLinkGeneration(context, 44100.0));
    // This generation does not come from beginGeneration, which hands the flag over otherwise;
    // without it addChannel could not clear the consumer's steady flag.
    first->consumerSteady = consumerSteady;
    newest = first;
    restartOn(first);
}

CAudioInputLink::~CAudioInputLink()
{
    for (CAudioLinkDelay*& delay : delays) {
        delete delay;
        delay = nullptr;
    }
    output.generations.clear();
    freeShiftHandles();
}

void CAudioInputLink::restartOn(CAudioLinkGeneration* generation)
{
    readFifo = generation->fifos[0];
    bias = 1;
    flip = -1;
    if (consumerSteady != nullptr)
        *consumerSteady = 0;
}

int64_t CAudioInputLink::queuedFramesForKey(int32_t key) const
{
    int64_t frames = 0;
    for (int g = 0; g < output.generations.count(); ++g) {
        const CAudioLinkGeneration* generation = output.generations.at(g);
        // keyLimit is still 0 without channels, so fifoForKey would return null here for every
        // key.
        if (generation->channelCount == 0)
            continue;
        if (const CAudioLinkFifo* fifo = generation->fifoForKey(key))
            frames += fifo->queuedFrames();
    }
    return frames;
}

int32_t* CAudioInputLink::takeShiftHandles()
{
    if (shiftHandles == nullptr) {
        shiftHandles = new int32_t[kKeyCount];
        for (int32_t k = 0; k < kKeyCount; ++k)
            shiftHandles[k] = -1;
    }
    return shiftHandles;
}

void CAudioInputLink::freeShiftHandles()
{
    // Only the array goes; no buffer is released through the handles in it. The next
    // takeShiftHandles starts again with every entry -1.
    delete[] shiftHandles;
    shiftHandles = nullptr;
}

} // namespace qor
