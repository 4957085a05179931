#include "CHostCallScope.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

struct CBeforeCall {
    CHostCallScope::Action action;
    void* context;
};

thread_local CHostCallScope::CState t_state;
// Made when the first work is registered, dropped when the last is forgotten: the audio thread's
// calls to the host find it null and neither allocate nor register a destructor.
thread_local std::vector<CBeforeCall>* t_beforeCall = nullptr;

} // namespace

// The entry scope is open already: the caller's depth is the one below it.
CHostCallScope::CHostCallScope()
{
    const int caller = CEntryScope::depth() - 1;
    if (t_state.calls++ == 0)
        t_state.callerDepth = std::max(caller, CEntryScope::topDepth() + 1);
    m_unsettled = caller != t_state.settledDepth;
    if (m_unsettled)
        ++t_state.unsettledCalls;
    if (t_beforeCall == nullptr)
        return;
    // A copy: the work may register or forget work in turn.
    const std::vector<CBeforeCall> before = *t_beforeCall;
    for (const CBeforeCall& work : before) {
        if (t_beforeCall != nullptr &&
            std::any_of(t_beforeCall->begin(), t_beforeCall->end(),
                        [&work](const CBeforeCall& still) { return still.context == work.context; }))
            work.action(work.context);
    }
}

// The count drops before the entry scope ends: the work deferred inside the call runs as if the
// call had returned.
CHostCallScope::~CHostCallScope()
{
    if (m_unsettled)
        --t_state.unsettledCalls;
    --t_state.calls;
}

bool CHostCallScope::isInside()
{
    return t_state.calls > 0;
}

bool CHostCallScope::isInsideUnsettled()
{
    return t_state.unsettledCalls > 0;
}

int CHostCallScope::callerDepth()
{
    return t_state.callerDepth;
}

void CHostCallScope::runWhenSettled(Action action, void* context)
{
    const int depth = isInside() ? callerDepth() : CEntryScope::topDepth() + 1;
    CEntryScope::deferTo(depth, action, context, true);
}

void CHostCallScope::beforeEachCall(Action action, void* context)
{
    if (t_beforeCall == nullptr)
        t_beforeCall = new std::vector<CBeforeCall>();
    t_beforeCall->push_back({action, context});
}

void CHostCallScope::forgetBeforeEachCall(void* context)
{
    if (t_beforeCall == nullptr)
        return;
    std::erase_if(*t_beforeCall, [context](const CBeforeCall& work) { return work.context == context; });
    if (t_beforeCall->empty()) {
        delete t_beforeCall;
        t_beforeCall = nullptr;
    }
}

CHostCallScope::CState CHostCallScope::swapState(const CState& state)
{
    const CState previous = t_state;
    t_state = state;
    return previous;
}

CHostCallScope::CSettled::CSettled() : m_previous(t_state.settledDepth)
{
    t_state.settledDepth = CEntryScope::depth();
}

CHostCallScope::CSettled::~CSettled()
{
    t_state.settledDepth = m_previous;
}

} // namespace qor
