// The process of the graph benchmarks: it passes every channel of its port 0 on, as a copy or as
// the input buffer itself.
#pragma once

#include "Audio/CQUELMContext.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Kernels/QUELMVectorKernels.h"

namespace qor {

// Copies every channel of port 0 into a fresh buffer and publishes it; without copy it publishes
// the input buffer itself (one more reference), so only the graph's own work remains.
class CCopyProcess : public CAudioProcessBase {
public:
    bool copy = true;

    void rebuild() override
    {
        if (!relinked)
            return;
        restartOutputLinks();
        for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
            const CAudioLinkBlock& entry = defaultPort->channels[k].block;
            addOutputChannel(entry.key, entry.ordinal, maxInputLatency);
        }
    }

    void process() override
    {
        while (beginSubBlock()) {
            for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
                const int32_t in = defaultPort->channelNodes[k]->handle;
                int32_t out = in;
                if (copy) {
                    out = context->allocBuffer(subBlockFrames * 8);
                    context->callKernel(QUELM_copy, subBlockFrames, 0.0, out, in);
                } else {
                    context->retainBuffer(in, 1);
                }
                publishOutput(defaultPort->channels[k].block.key, out);
            }
            advanceClock();
            if (endSubBlock())
                break;
        }
    }
};

} // namespace qor
