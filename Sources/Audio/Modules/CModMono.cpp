/*
 * Folds the inputs into a list of at most three pending buffers and publishes one scaled result
 * under every output key. rebuild fixes the outputs on a relink, and processSubBlock uses that
 * count both for the inputs it reads and for the scale.
 */
#include "CModMono.h"

#include "Kernels/QUELMVectorKernels.h"

namespace qor {

void CModMono::rebuild()
{
    if (!relinked)
        return;
    restartOutputLinks();
    outputCount = 0;
    // The cap keeps outputs within its array; inputs beyond it are left out of the average too.
    for (int32_t k = 0; k < inputCount() && outputCount < kMaxOutputChannels; ++k) {
        outputs[outputCount] = CAudioOutputChannel{inputKey(k), inputGroup(k), maxInputLatency};
        announce(outputs[outputCount].key, outputs[outputCount].ordinal);
        outputCount += 1;
    }
}

void CModMono::processSubBlock()
{
    if (outputCount == 0)
        return;
    const int32_t frames = subBlockFrames;
    pendingCount = 0;
    hasPartialSum = 0;
    for (int32_t k = 0; k < outputCount; ++k) {
        const int32_t input = inputHandle(k);
        // With five inputs, 0 to 2 fill the list, 3 triggers the sum that becomes pending[0], and
        // 4 joins it, leaving two.
        if (pendingCount < 3) {
            pending[pendingCount++] = input;
            continue;
        }
        const int32_t sum = context->allocBuffer(frames * 8);
        context->callKernel(QUELM_add4, frames, 0.0, sum, pending[0], pending[1], pending[2], input);
        // Tested before the flag is set: in the first round pending[0] is an input buffer, which
        // the port still owns.
        if (hasPartialSum)
            context->releaseBuffer(pending[0]);
        hasPartialSum = 1;
        pending[0] = sum;
        pendingCount = 1;
    }
    const double scale = 1.0 / outputCount;
    const int32_t mean = context->allocBuffer(frames * 8);
    if (pendingCount == 1)
        context->callKernel(QUELM_mulc, frames, scale, mean, pending[0]);
    else if (pendingCount == 2)
        context->callKernel(QUELM_add2mul, frames, scale, mean, pending[0], pending[1]);
    else
        context->callKernel(QUELM_add3mul, frames, scale, mean, pending[0], pending[1], pending[2]);
    if (hasPartialSum)
        context->releaseBuffer(pending[0]);
    // Every reference is taken before the first is handed over: without a consumer each
    // publication releases one at once.
    context->retainBuffer(mean, outputCount - 1);
    for (int32_t k = 0; k < outputCount; ++k)
        publishOutput(outputs[k].key, mean);
}

} // namespace qor
