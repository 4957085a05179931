// The UI clock: a process-wide time in seconds that timed view transitions, auto-click, focus loss
// and the window opener read. It is 0 until the first render pass of any window, which takes the
// system's tick count as its origin; every render pass then sets it to the seconds since that
// origin; between passes, timer ticks and window messages bring it up to date (refreshUiClock). The
// tick count is 64-bit milliseconds (no wrap after 49.7 days).
//
// Threading: written by the render passes on the editor's thread, read there; neither locked nor
// atomic (every window of the process renders on that one thread).
#pragma once

#include <cstdint>

namespace qor {

// Seconds since the first render pass of the process; 0 before it.
extern double uiClock;

// Sets the clock from the tick source; the first call in the process (or after resetUiClock)
// takes the origin and gives 0.
void advanceUiClock();

// Brings a clock that has its origin up to date outside a render pass: the timers' ticks and the
// windows' messages run it first, so what they read is current even while no window renders.
// Nothing before the first render pass.
void refreshUiClock();

// Tests: the tick source in milliseconds (null: the system's 64-bit tick count), and forgetting
// the origin (the clock reads 0 until the next render pass).
using UiTickSource = uint64_t (*)();
void setUiTickSource(UiTickSource source);
void resetUiClock();

} // namespace qor
