/*
 * Builds the output layout in rebuild and hands input buffers on by that layout in every
 * sub-block, so nothing is looked up again until a relink or a change of the swap flag.
 */
#include "CModDualMono.h"

#include <utility>

namespace qor {

void CModDualMono::bindParams()
{
    bindParam(0, lrswap, &lrswapChanged);
}

void CModDualMono::rebuild()
{
    if (!relinked && lrswapChanged == 0)
        return;
    restartOutputLinks();
    outputCount = 0;
    for (int32_t k = 0; k < inputCount() && outputCount < kMaxOutputChannels; ++k) {
        outputs[outputCount] = CAudioOutputChannel{inputKey(k), 0, maxInputLatency};
        channelMap[outputCount++] = k;
    }
    if (inputCount() == 1) {
        // The id must differ from the first one: input id 0 or 5 gives a second id of 0's partner
        // 1, input id 1 gives 0.
        const int32_t second = inputKey(0) == 1 ? 0 : 1;
        outputs[outputCount] = CAudioOutputChannel{second, 0, maxInputLatency};
        channelMap[outputCount++] = 0;
    }
    for (int32_t i = 0; i < outputCount; ++i)
        announce(outputs[i].key, outputs[i].ordinal);
    // A relink marks "lrswap" changed as well, so its state holds after every layout.
    if (outputCount >= 2 && isOn(lrswap))
        std::swap(channelMap[0], channelMap[1]);
}

void CModDualMono::processSubBlock()
{
    for (int32_t i = 0; i < outputCount; ++i)
        passOn(outputs[i].key, inputHandle(channelMap[i]));
}

} // namespace qor
