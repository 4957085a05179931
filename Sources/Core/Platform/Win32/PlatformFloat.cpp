/*
 * Changes the floating-point control bits selected by mask and returns the resulting control word;
 * a mask of 0 only reads it.
 */
#include "Core/Platform/PlatformFloat.h"

#include <float.h>

namespace qor::platform {

uint32_t controlFloatingPoint(uint32_t newWord, uint32_t mask)
{
    return static_cast<uint32_t>(_controlfp(newWord, mask));
}

} // namespace qor::platform
