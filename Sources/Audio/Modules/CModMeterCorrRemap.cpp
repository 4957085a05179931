/*
 * Picks two source channels for the correlation meter and forwards their buffers. rebuild resolves
 * both selectors and stores where each port keeps its block pointer; processSubBlock follows those
 * stored addresses in every sub-block. The two slots are either both set or both null.
 */
#include "CModMeterCorrRemap.h"

#include "Audio/Processes/CAudioLinkFifo.h"
#include "Audio/Processes/CAudioProcessPort.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

// The address of the port's pointer to the block of channel number key, or null.
CAudioLinkBlock* const* channelOf(const CAudioProcessPort* port, int32_t key)
{
    if (port == nullptr)
        return nullptr;
    for (int32_t k = 0; k < port->channelCount; ++k) {
        // Matches the channel number, which need not equal the position k. The slot's address is
        // returned, not the block, so later sub-blocks read whatever block the port then points
        // to.
        if (port->channels[k].block.key == key)
            return &port->channelNodes[k];
    }
    return nullptr;
}

int32_t selectorOf(const CAudioParamCopy* copy, double unbound)
{
    return roundHalfAwayToInt32(CAudioProcessBase::readParamValue(copy, 0, 0, unbound));
}

} // namespace

void CModMeterCorrRemap::bindParams()
{
    bindParam(0, primaryParam, &primaryChanged);
    bindParam(1, secondaryParam, &secondaryChanged);
}

CAudioLinkBlock* const* CModMeterCorrRemap::findSource(int32_t selector) const
{
    const CAudioProcessPort* side = findPort(1);
    if (selector == 2 && side != nullptr) {
        // With a two-channel side port, selector 2 becomes 1 and is looked up on the main port
        // first. With three or more side channels but none numbered 2, the result is null and
        // there is no second try.
        if (side->channelCount >= 3)
            return channelOf(side, 2);
        selector = 1;
    }
    if (selector == 0 || selector == 1) {
        CAudioLinkBlock* const* found = channelOf(defaultPort, selector);
        return found != nullptr ? found : channelOf(side, selector);
    }
    if (selector >= 2)
        return channelOf(side, selector);
    return nullptr;
}

void CModMeterCorrRemap::rebuild()
{
    CAudioLinkBlock* const* primary = findSource(selectorOf(primaryParam, 0.0));
    CAudioLinkBlock* const* secondary = findSource(selectorOf(secondaryParam, 1.0));
    // One missing source replaces both. A mono main input with no side port and default selectors
    // finds channel 0 but not 1, so both outputs carry channel 0.
    if (primary == nullptr || secondary == nullptr) {
        primary = defaultPort->channelCount > 0 ? &defaultPort->channelNodes[0] : nullptr;
        secondary = primary;
    }
    sourceSlots[0] = primary;
    sourceSlots[1] = secondary;
    // Done before the early return, so the output links restart even when there is nothing left to
    // announce.
    restartOutputLinks();
    if (primary == nullptr)
        return;
    for (int32_t i = 0; i < kOutputs; ++i)
        announce(i, 0);
}

void CModMeterCorrRemap::processSubBlock()
{
    // Checking one slot is enough, since rebuild never leaves just one of them null.
    if (sourceSlots[0] == nullptr)
        return;
    for (int32_t i = 0; i < kOutputs; ++i)
        passOn(i, (*sourceSlots[i])->handle);
}

} // namespace qor
