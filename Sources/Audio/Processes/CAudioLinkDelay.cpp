/*
 * Sets up the ring of a new delay line, with its block size, crossfade and hold buffer, sized for
 * delay 0.
 */
#include "CAudioLinkDelay.h"

namespace qor {

CAudioLinkDelay::CAudioLinkDelay(CQUELMContext* context) : ring(context)
{
    ring.blockSize = kBlockSize;
    ring.crossfadeLength = kCrossfadeLength;
    ring.fillValue = 0.0;
    ring.enableHold();
    ring.reset();
    ring.setBlockCount(ring.blocksForDelay(0));
}

} // namespace qor
