/*
 * Drives the sub-block loop around the processSubBlock of derived classes and gives them a rounded
 * reading of switch parameters.
 */
#include "CModPlainProcess.h"

#include "Core/RoundHalfAway.h"

namespace qor {

void CModPlainProcess::process()
{
    while (beginSubBlock()) {
        processSubBlock();
        advanceClock();
        if (endSubBlock())
            break;
    }
}

bool CModPlainProcess::isOn(const CAudioParamCopy* copy) const
{
    return roundHalfAwayToInt32(getParamValue(copy, 0.0)) != 0;
}

} // namespace qor
