// CModPlainProcess: the base of the processing modules that change the channel layout more than
// the signal (force mono, dual mono, mono, node, output, sidechain and sidechain mute). Unlike the
// terminal modules they host no module instances and never cross-fade: each reacts in rebuild()
// (run by the process clock at the start of the sub-block in which a relink or a change of its own
// parameters falls due) by laying out its outputs anew, and its per-sub-block work only hands
// buffers on.
//
// Layout (rebuild): restartOutputLinks, then announce every output channel in output order with
// the process latency (the highest latency on the inputs). A process whose layout did not change
// returns at once and keeps the previous one.
//
// Sub-block (process): processSubBlock publishes one buffer per output channel: a channel that
// passes unchanged is the input's own buffer with one more reference (passOn; the input port keeps
// its reference until the end of the sub-block); a computed channel is a fresh buffer that kernels
// fill. No buffer is held from one sub-block to the next.
//
// Channels of the main input port (port 0) are read by position k, in ascending channel id:
// inputKey(k), inputGroup(k) and inputHandle(k) (the current sub-block's buffer).
//
// Threading: the thread that processes the graph; nothing is locked.
#pragma once

#include "Audio/Processes/CAudioProcessBase.h"

#include <cstdint>

namespace qor {

class CModPlainProcess : public CAudioProcessBase {
public:
    // The sub-block loop: processSubBlock, the clock advanced, the inputs consumed, until an input
    // has nothing more.
    void process() override;

protected:
    // Publishes every output channel of one sub-block of subBlockFrames frames.
    virtual void processSubBlock() {}

    // "On": the bound value for the process's group and element (0 when unbound), rounded half
    // away from zero, is not 0 (for values in [0, 1]: 0.5 and above).
    bool isOn(const CAudioParamCopy* copy) const;
    // An output channel with the process latency.
    void announce(int32_t key, int32_t group) { addOutputChannel(key, group, maxInputLatency); }
    // Publishes an input buffer unchanged for key: one more reference, handed to the consumers.
    void passOn(int32_t key, int32_t handle)
    {
        context->retainBuffer(handle, 1);
        publishOutput(key, handle);
    }

    int32_t inputCount() const { return defaultPort->channelCount; }
    int32_t inputKey(int32_t k) const { return defaultPort->channels[k].block.key; }
    int32_t inputGroup(int32_t k) const { return defaultPort->channels[k].block.ordinal; }
    int32_t inputHandle(int32_t k) const { return defaultPort->channelNodes[k]->handle; }
};

} // namespace qor
