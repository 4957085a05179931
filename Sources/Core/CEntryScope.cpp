#include "CEntryScope.h"

#include <vector>

namespace qor {

namespace {

struct CDeferred {
    CEntryScope::Action action;
    void* context;
};

thread_local int t_depth = 0;
thread_local std::vector<CDeferred> t_deferred;

} // namespace

CEntryScope::CEntryScope()
{
    ++t_depth;
}

CEntryScope::~CEntryScope()
{
    if (t_depth > 1) {
        --t_depth;
        return;
    }
    // Still counted while the deferred work runs: what it defers in turn queues behind it.
    while (!t_deferred.empty()) {
        const CDeferred next = t_deferred.front();
        t_deferred.erase(t_deferred.begin());
        next.action(next.context);
    }
    --t_depth;
}

bool CEntryScope::isInside()
{
    return t_depth > 0;
}

void CEntryScope::runOutside(Action action, void* context)
{
    if (t_depth == 0) {
        CEntryScope scope;
        action(context);
        return;
    }
    t_deferred.push_back({action, context});
}

void CEntryScope::forget(void* context)
{
    std::erase_if(t_deferred, [context](const CDeferred& entry) { return entry.context == context; });
}

} // namespace qor
