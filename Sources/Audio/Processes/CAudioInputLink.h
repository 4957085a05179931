// CAudioInputLink: one link into an input port of a process: the stream of generations its source
// writes (output, CAudioLinkOutput) and the consumer's read state.
//
// Read state. The consumer reads the first generation. Frames offered in a sub-block are
// (frames of the first channel's head block - bias) XOR flip: bias 0 / flip 0 is the plain state,
// bias 1 / flip -1 the restart marker, which turns f queued frames into -f (and 0 into 0) so that
// the next begin of a sub-block sees the restart before it reads. headNodes[n] is the head block of
// channel n of the generation being read, refreshed at every begin but the fast path's steady one
// (which points the port channels at the FIFOs' head blocks itself; it runs only without a restart
// and without delay lines, and every other reader of the slots, the link update, the delay lines
// and the port mixing, follows a begin that refreshed them); delay lines (delays) and port channel
// tables point at these slots, never at the blocks themselves.
//
// A link lives from its creation until it is dead (alive 0) and drained; the next link update
// deletes it then. Killing a link never loses queued audio.
//
// Ownership: owned by the target process's port; owns its output view (and through it the
// generations), its delay lines and its shift-handle array.
//
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "CAudioLinkOutput.h"

#include <cstdint>

namespace qor {

class CAudioLinkDelay;
class CQUELMContext;

class CAudioInputLink {
public:
    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kKeyCount = 32;

    // A live link with one generation (44100 Hz, no channel) on which the reader starts with the
    // restart marker; portRestartCount is the target port's restart counter, consumerSteady the
    // target process's steady flag (CAudioProcessBase::linksSteady, may be null).
    CAudioInputLink(CQUELMContext* context, int32_t sourcePort, int32_t* portRestartCount, uint8_t* consumerSteady,
                    double timeShift);
    // Deletes the delay lines, the generations (releasing their queued blocks), the shift handles.
    ~CAudioInputLink();
    CAudioInputLink(const CAudioInputLink&) = delete;
    CAudioInputLink& operator=(const CAudioInputLink&) = delete;

    CAudioLinkGeneration* readGeneration() const { return output.firstGeneration(); }
    // Points the reader at generation's first FIFO with the restart marker; clears the consumer's
    // steady flag.
    void restartOn(CAudioLinkGeneration* generation);
    // Refreshes headNodes along the FIFO chain of the generation being read and returns
    // (head frames - bias) XOR flip.
    int32_t readOffered()
    {
        int32_t n = 0;
        for (CAudioLinkFifo* fifo = readFifo; fifo != nullptr && n < kMaxChannels; fifo = fifo->next)
            headNodes[n++] = fifo->head;
        return offeredFrames();
    }
    // (head frames - bias) XOR flip, headNodes left as they are.
    int32_t offeredFrames() const { return (readFifo->head->frames - bias) ^ flip; }
    // Frames queued for channel key in every generation that has channels.
    int64_t queuedFramesForKey(int32_t key) const;
    // The shift-handle array, made on first use with every entry -1.
    int32_t* takeShiftHandles();
    void freeShiftHandles();

    // The read state that every sub-block reads comes first (one or two cache lines).
    CAudioLinkFifo* readFifo = nullptr; // first channel's FIFO of the generation being read
    int32_t bias = 1;
    int32_t flip = -1;
    int32_t available = 0; // frames offered in the current sub-block
    CAudioLinkOutput output;
    uint8_t alive = 1;
    double timeShift;                       // source time - process time at connection, in seconds
    int32_t* shiftHandles = nullptr;        // per channel key: handle of the block the last time shift inserted
    int32_t sourcePort;                     // only blocks of this source output port are read
    CAudioLinkGeneration* newest = nullptr; // the generation most recently begun
    CAudioLinkBlock* headNodes[kMaxChannels] = {};
    int32_t channelCount = 0;    // channels of the generation being read, recorded at its restart
    double sourceRate = 44100.0; // its sample rate, recorded at its restart
    int32_t* portRestartCount;
    // The consuming process's steady flag: cleared by everything that changes what the link reads
    // (a restart, a new generation, a channel added to a generation); its generations hold it too.
    uint8_t* consumerSteady;
    CAudioLinkDelay* delays[16] = {}; // per channel number: its delay line, owned
};

} // namespace qor
