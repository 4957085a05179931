#include "CLoopScope.h"

#include "CEntryScope.h"

namespace qor {

// The calls below are set aside first: the edits that leave as the loop starts are settled calls
// of the loop's own level.
CLoopScope::CLoopScope() : m_calls(CHostCallScope::swapState(CHostCallScope::CState{}))
{
    m_previousTop = CEntryScope::enterLoop();
}

CLoopScope::~CLoopScope()
{
    CEntryScope::leaveLoop(m_previousTop);
    CHostCallScope::swapState(m_calls);
}

} // namespace qor
