/*
 * Looks up and removes entries of a port's fixed forwards array, keeping the used ones packed at
 * the front in their order.
 */
#include "CAudioProcessPort.h"

namespace qor {

CAudioProcessPort::CAudioProcessPort(int32_t id) : id(id) {}

int32_t CAudioProcessPort::findForward(const CAudioProcessBase* target, int32_t targetPort) const
{
    for (int32_t i = 0; i < forwardCount; ++i) {
        if (forwards[i].target == target && forwards[i].targetPort == targetPort)
            return i;
    }
    return -1;
}

void CAudioProcessPort::removeForward(int32_t index)
{
    for (int32_t i = index; i + 1 < forwardCount; ++i)
        forwards[i] = forwards[i + 1];
    forwardCount -= 1;
    // The vacated slot is reset to hold no stale pointers.
    forwards[forwardCount] = CAudioPortForward();
}

} // namespace qor
