// Pumping the calling thread's window messages in tests, so that calls posted through an event
// bridge run: until a condition holds (with a time limit), or for a while.
#pragma once

#include "Core/Platform/PlatformWindow.h"

#include <chrono>
#include <thread>

namespace qor::test {

// Pumps the calling thread's messages until done() holds or the time limit passes; returns done().
template <class Done>
bool pumpUntil(Done done, int limitMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        platform::pumpThreadMessages();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Pumps for a while, whatever arrives.
inline void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

} // namespace qor::test
