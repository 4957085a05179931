#include "CHostCallScope.h"

namespace qor {

namespace {

thread_local int t_hostCalls = 0;
thread_local int t_callerDepth = 1;

} // namespace

// The entry scope is open already: the caller's depth is the one below it.
CHostCallScope::CHostCallScope()
{
    if (t_hostCalls++ == 0)
        t_callerDepth = CEntryScope::depth() > 1 ? CEntryScope::depth() - 1 : 1;
}

// The count drops before the entry scope ends: the work deferred inside the call runs as if the
// call had returned.
CHostCallScope::~CHostCallScope()
{
    --t_hostCalls;
}

bool CHostCallScope::isInside()
{
    return t_hostCalls > 0;
}

int CHostCallScope::callerDepth()
{
    return t_callerDepth;
}

} // namespace qor
