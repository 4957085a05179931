#include "CEntryScope.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

struct CDeferred {
    CEntryScope::Action action;
    void* context;
    // The depth of the scope whose end runs it.
    int depth;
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
    // Still counted while the deferred work runs: what it defers in turn queues behind it, and work
    // deferred to this depth meanwhile runs here too.
    const int depth = t_depth;
    for (;;) {
        const auto next = std::find_if(t_deferred.begin(), t_deferred.end(),
                                       [depth](const CDeferred& entry) { return entry.depth >= depth; });
        if (next == t_deferred.end())
            break;
        const CDeferred work = *next;
        t_deferred.erase(next);
        work.action(work.context);
    }
    --t_depth;
}

bool CEntryScope::isInside()
{
    return t_depth > 0;
}

int CEntryScope::depth()
{
    return t_depth;
}

void CEntryScope::runOutside(Action action, void* context)
{
    runAtEndOf(1, action, context);
}

void CEntryScope::runAtEndOf(int depth, Action action, void* context)
{
    if (t_depth == 0) {
        CEntryScope scope;
        action(context);
        return;
    }
    t_deferred.push_back({action, context, std::clamp(depth, 1, t_depth)});
}

void CEntryScope::forget(void* context)
{
    std::erase_if(t_deferred, [context](const CDeferred& entry) { return entry.context == context; });
}

} // namespace qor
