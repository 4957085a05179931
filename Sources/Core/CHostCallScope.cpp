#include "CHostCallScope.h"

namespace qor {

namespace {

thread_local int t_hostCalls = 0;

} // namespace

CHostCallScope::CHostCallScope()
{
    ++t_hostCalls;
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

} // namespace qor
