#include "CInputQueue.h"

#include "CWindowRenderer.h"
#include "UiClock.h"

#include "Core/CEntryScope.h"
#include "Core/CFloatGuard.h"
#include "Core/CHostCallScope.h"
#include "Core/CLogListener.h"
#include "Core/Platform/PlatformWindow.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace qor {

namespace {

struct CWaitingInput {
    platform::WindowHandle window;
    const char* event;
    std::vector<std::pair<CString, int32_t>> args;
};

thread_local std::deque<CWaitingInput> t_waiting;
// The raising is deferred to the end of the outermost entry scope once, and runs until none waits.
thread_local bool t_raiseDeferred = false;

} // namespace

bool CInputQueue::mustWait()
{
    return CHostCallScope::isInside() || !t_waiting.empty();
}

bool CInputQueue::isWaiting()
{
    return !t_waiting.empty();
}

void CInputQueue::push(platform::WindowHandle window, const char* event, CAttrMap& args)
{
    CWaitingInput input{window, event, {}};
    for (auto it = args.begin(); it != args.end(); ++it)
        input.args.emplace_back(it->key, it->value.getInt(0));
    t_waiting.push_back(std::move(input));
    if (t_raiseDeferred)
        return;
    t_raiseDeferred = true;
    CEntryScope::runOutside(&CInputQueue::raiseWaiting, &t_waiting);
}

void CInputQueue::forget(platform::WindowHandle window)
{
    std::erase_if(t_waiting, [window](const CWaitingInput& input) { return input.window == window; });
}

void CInputQueue::raiseWaiting(void*)
{
    // Taken off before it runs: a host call inside it may queue more behind the rest, and the
    // editor may close (forgetting its windows' input) or the window go.
    while (!t_waiting.empty()) {
        CWaitingInput input = std::move(t_waiting.front());
        t_waiting.pop_front();
        auto* renderer = static_cast<CWindowRenderer*>(platform::windowUserData(input.window));
        if (renderer == nullptr)
            continue;
        CFloatGuard guard;
        refreshUiClock();
        CAttrMap args;
        for (const auto& [name, value] : input.args)
            args[name].setInt(value);
        logErrorsAndDelete(renderer->runEvent(CString(input.event), args));
    }
    t_raiseDeferred = false;
}

} // namespace qor
