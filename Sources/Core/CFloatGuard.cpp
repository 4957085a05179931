/*
 * Reads the control word and, only on a mismatch in the masked bits, saves and replaces it; the
 * destructor then undoes that.
 */
#include "CFloatGuard.h"

#include "Platform/PlatformFloat.h"

namespace qor {

CFloatGuard::CFloatGuard()
{
    uint32_t word = platform::controlFloatingPoint(0, 0);
    if ((word & kGuardedMask) == kGuardedWord)
        return;
    m_saved = word;
    m_changed = true;
    platform::controlFloatingPoint(kGuardedWord, kGuardedMask);
}

CFloatGuard::~CFloatGuard()
{
    if (m_changed)
        platform::controlFloatingPoint(m_saved, kGuardedMask);
}

} // namespace qor
