/*
 * Hands on one or two input channels without touching a sample. rebuild settles the outputs on a
 * relink or a flip of the switch, and processSubBlock then passes input i on under the key stored
 * for output i.
 */
#include "CModForceMono.h"

#include <algorithm>

namespace qor {

void CModForceMono::bindParams()
{
    bindParam(0, enable, &enableChanged);
}

CErrorTrace* CModForceMono::init()
{
    isMono = 0;
    return nullptr;
}

void CModForceMono::rebuild()
{
    bool layoutChanged = relinked != 0;
    if (enableChanged != 0) {
        const uint8_t state = isOn(enable) ? 1 : 0;
        layoutChanged = layoutChanged || state != isMono;
        isMono = state;
    }
    if (!layoutChanged)
        return;
    restartOutputLinks();
    // Three input channels give two outputs with the switch off and one with it on.
    outputCount = std::min(isMono ? 1 : kMaxOutputs, inputCount());
    for (int32_t i = 0; i < outputCount; ++i) {
        outputs[i] = CAudioOutputChannel{inputKey(i), i, maxInputLatency};
        announce(outputs[i].key, outputs[i].ordinal);
    }
}

void CModForceMono::processSubBlock()
{
    for (int32_t i = 0; i < outputCount; ++i)
        passOn(outputs[i].key, inputHandle(i));
}

} // namespace qor
