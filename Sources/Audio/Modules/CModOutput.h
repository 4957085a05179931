// CModOutput ("audio:modOutput"): the end of an instance's graph. It does no processing of its
// own: the plug-in instance pulls it once per host sub-block and copies its input channels into
// the host's output buffers. Its own step publishes the graph latency: at every relink (a full
// rebuild, which the graph raises when the input links change or restart) the environment's
// outputLatency becomes the process latency, the highest latency on its input links; nothing else
// writes it. It announces no output channel and has no consumers.
//
// The pull (the instance's writeOutputs, on the thread that processes the graph). The instance
// sets isDoubleOutput, isInterleavedOutput and outputChannelCount before each pull, then drives
// the process's own sub-block loop, since process() does nothing:
//   while (output->beginSubBlock()) {              // false: the inputs have nothing more
//       context->run();                            // every queued kernel call has finished
//       for (int32_t k = 0; k < output->inputCount(); ++k) {
//           // inputKey(k): the host output channel it goes to (not written when it is
//           // outputChannelCount or more); inputSamples(k): subBlockFrames doubles
//       }
//       output->advanceClock();
//       if (output->endSubBlock())                 // true: the inputs are used up
//           break;
//   }
// and zero-fills what the graph did not deliver. It reads outputLatency of the environment before
// and after each host block to report a change to the host.
#pragma once

#include "CAudioModuleDef.h"
#include "CModPlainProcess.h"

#include <cstdint>

namespace qor {

class CModOutput : public CModPlainProcess {
public:
    // On a relink: the environment's outputLatency = the process latency.
    void rebuild() override;
    // Nothing: the instance runs the sub-block loop (see above).
    void process() override {}

    // The main port's channels of the current sub-block, in ascending channel id.
    using CModPlainProcess::inputCount;
    using CModPlainProcess::inputKey;
    // The samples of channel k (subBlockFrames doubles), or null when its buffer has no memory.
    const double* inputSamples(int32_t k) const;

    uint8_t isDoubleOutput = 0;      // host buffers of 64-bit samples, else 32-bit
    uint8_t isInterleavedOutput = 0; // one buffer, outputChannelCount samples per frame
    int32_t outputChannelCount = 0;
};

using CModOutputDef = CAudioModuleDef<CModOutput>;

} // namespace qor
