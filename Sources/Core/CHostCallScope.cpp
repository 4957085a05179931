#include "CHostCallScope.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

struct CBeforeCall {
    CHostCallScope::Action action;
    void* context;
};

thread_local int t_hostCalls = 0;
thread_local int t_unsettledCalls = 0;
thread_local int t_callerDepth = 1;
// The entry scope depth of the settled code, -1 without.
thread_local int t_settledDepth = -1;
thread_local std::vector<CBeforeCall> t_beforeCall;

} // namespace

// The entry scope is open already: the caller's depth is the one below it.
CHostCallScope::CHostCallScope()
{
    const int caller = CEntryScope::depth() - 1;
    if (t_hostCalls++ == 0)
        t_callerDepth = caller > 1 ? caller : 1;
    m_unsettled = caller != t_settledDepth;
    if (m_unsettled)
        ++t_unsettledCalls;
    // Nothing to copy for most calls (the audio thread's among them).
    if (t_beforeCall.empty())
        return;
    // A copy: the work may register or forget work in turn.
    const std::vector<CBeforeCall> before = t_beforeCall;
    for (const CBeforeCall& work : before) {
        if (std::any_of(t_beforeCall.begin(), t_beforeCall.end(),
                        [&work](const CBeforeCall& still) { return still.context == work.context; }))
            work.action(work.context);
    }
}

// The count drops before the entry scope ends: the work deferred inside the call runs as if the
// call had returned.
CHostCallScope::~CHostCallScope()
{
    if (m_unsettled)
        --t_unsettledCalls;
    --t_hostCalls;
}

bool CHostCallScope::isInside()
{
    return t_hostCalls > 0;
}

bool CHostCallScope::isInsideUnsettled()
{
    return t_unsettledCalls > 0;
}

int CHostCallScope::callerDepth()
{
    return t_callerDepth;
}

void CHostCallScope::beforeEachCall(Action action, void* context)
{
    t_beforeCall.push_back({action, context});
}

void CHostCallScope::forgetBeforeEachCall(void* context)
{
    std::erase_if(t_beforeCall, [context](const CBeforeCall& work) { return work.context == context; });
}

CHostCallScope::CSettled::CSettled() : m_previous(t_settledDepth)
{
    t_settledDepth = CEntryScope::depth();
}

CHostCallScope::CSettled::~CSettled()
{
    t_settledDepth = m_previous;
}

} // namespace qor
