/*
 * Hands each input buffer on under its own key, while the output layout is redone on a relink and
 * otherwise left standing.
 */
#include "CModNode.h"

namespace qor {

void CModNode::rebuild()
{
    if (!relinked)
        return;
    restartOutputLinks();
    outputCount = 0;
    for (int32_t k = 0; k < inputCount(); ++k) {
        if (addOutputChannel(inputKey(k), inputGroup(k), maxInputLatency))
            outputCount += 1;
    }
}

void CModNode::processSubBlock()
{
    for (int32_t k = 0; k < outputCount; ++k)
        passOn(inputKey(k), inputHandle(k));
}

} // namespace qor
