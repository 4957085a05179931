// The platform timers an editor has armed, followed through the platform layer's timer seam
// (platform::setWindowTimerHook(recordTimer)) on a clock of the test's own: each with its elapse
// and when, on that clock, it next falls due. A test moves nowMs on and ticks what is due.
#pragma once

#include "Core/Platform/PlatformWindow.h"

#include <cstdint>
#include <map>
#include <utility>

namespace qor::test {

// A platform timer armed now: its elapse and when, on the test's clock, it next falls due.
struct ArmedTimer {
    uint32_t elapseMs = 0;
    uint64_t dueMs = 0;
};

// The platform timers armed now (window and id), how many starts there were, and the test's clock
// in milliseconds.
struct ArmedTimers {
    std::map<std::pair<platform::WindowHandle, uintptr_t>, ArmedTimer> armed;
    int starts = 0;
    uint64_t nowMs = 0;
};

inline ArmedTimers& armedTimers()
{
    static ArmedTimers timers;
    return timers;
}

// The timer seam's hook: a start arms the timer from the test's clock, a stop forgets it.
inline void recordTimer(platform::WindowHandle window, uintptr_t id, uint32_t elapseMs, bool started)
{
    ArmedTimers& timers = armedTimers();
    if (started) {
        timers.armed[{window, id}] = ArmedTimer{elapseMs, timers.nowMs + elapseMs};
        ++timers.starts;
    } else {
        timers.armed.erase({window, id});
    }
}

} // namespace qor::test
