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
    // Runs at the start of a loop too (runWhenSettled).
    bool atLoop;
};

thread_local int t_depth = 0;
// The innermost scope open on the thread, null outside all.
thread_local CEntryScope* t_innermost = nullptr;
// The depth at which the innermost loop runs (CLoopScope), 0 without.
thread_local int t_top = 0;
// Made when work is first deferred and dropped once none waits: a thread that never defers work
// (the audio thread, in its calls to the host) never allocates here and registers no destructor.
thread_local std::vector<CDeferred>* t_deferred = nullptr;

// Takes the first entry that matches off the list, or returns false.
template <class Match>
bool takeFirst(Match match, CDeferred& out)
{
    if (t_deferred == nullptr)
        return false;
    const auto next = std::find_if(t_deferred->begin(), t_deferred->end(), match);
    if (next == t_deferred->end())
        return false;
    out = *next;
    t_deferred->erase(next);
    if (t_deferred->empty()) {
        delete t_deferred;
        t_deferred = nullptr;
    }
    return true;
}

void defer(CDeferred entry)
{
    if (t_deferred == nullptr)
        t_deferred = new std::vector<CDeferred>();
    t_deferred->push_back(entry);
}

} // namespace

CEntryScope::CEntryScope() : m_outer(t_innermost)
{
    t_innermost = this;
    ++t_depth;
}

CEntryScope::~CEntryScope()
{
    // Still counted while the deferred work runs: what it defers in turn queues behind it, and work
    // deferred to this depth meanwhile runs here too.
    const int depth = t_depth;
    CDeferred work{};
    while (takeFirst([depth](const CDeferred& entry) { return entry.depth >= depth; }, work))
        work.action(work.context);
    --t_depth;
    t_innermost = m_outer;
}

bool CEntryScope::isInside()
{
    return t_depth > 0;
}

int CEntryScope::depth()
{
    return t_depth;
}

int CEntryScope::topDepth()
{
    return t_top;
}

bool CEntryScope::isAboveTop()
{
    return t_depth > t_top;
}

void CEntryScope::runWhenReturned(Action action, void* context)
{
    int busy = 0;
    int depth = t_depth;
    for (const CEntryScope* scope = t_innermost; scope != nullptr; scope = scope->m_outer, --depth) {
        if (scope->m_loops == 0)
            busy = depth;
    }
    if (busy == 0) {
        CEntryScope scope;
        action(context);
        return;
    }
    runAtEndOf(busy, action, context);
}

void CEntryScope::runAtEndOf(int depth, Action action, void* context)
{
    deferTo(depth, action, context, false);
}

void CEntryScope::deferTo(int depth, Action action, void* context, bool atLoop)
{
    if (t_depth == 0) {
        CEntryScope scope;
        action(context);
        return;
    }
    defer({action, context, std::clamp(depth, 1, t_depth), atLoop});
}

void CEntryScope::forget(void* context)
{
    if (t_deferred == nullptr)
        return;
    std::erase_if(*t_deferred, [context](const CDeferred& entry) { return entry.context == context; });
    if (t_deferred->empty()) {
        delete t_deferred;
        t_deferred = nullptr;
    }
}

int CEntryScope::enterLoop()
{
    const int previous = t_top;
    t_top = t_depth;
    CDeferred work{};
    while (takeFirst([](const CDeferred& entry) { return entry.atLoop; }, work))
        work.action(work.context);
    // Only now does nothing of the scope's own run until the loop ends: the work above was code
    // under way like any other.
    if (t_innermost != nullptr)
        ++t_innermost->m_loops;
    return previous;
}

void CEntryScope::leaveLoop(int previousTop)
{
    if (t_innermost != nullptr)
        --t_innermost->m_loops;
    t_top = previousTop;
}

} // namespace qor
