// A UI clock that a test sets: while a TestUiClock exists, the clock runs on milliseconds the test
// gives (from 0 at construction) instead of the system's tick count; the destructor gives the
// system's ticks back and forgets the origin.
#pragma once

#include "UI/Window/UiClock.h"

#include <cstdint>

namespace qor::test {

class TestUiClock {
public:
    TestUiClock()
    {
        s_milliseconds = 0;
        setUiTickSource(&ticks);
        resetUiClock();
        advanceUiClock();
    }
    ~TestUiClock()
    {
        setUiTickSource(nullptr);
        resetUiClock();
    }
    TestUiClock(const TestUiClock&) = delete;
    TestUiClock& operator=(const TestUiClock&) = delete;

    // The clock reads that many milliseconds after the construction.
    void at(uint64_t milliseconds)
    {
        s_milliseconds = milliseconds;
        advanceUiClock();
    }

private:
    static uint64_t ticks() { return s_milliseconds; }
    static inline uint64_t s_milliseconds = 0;
};

} // namespace qor::test
