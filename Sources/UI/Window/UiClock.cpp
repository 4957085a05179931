/*
 * Turns a millisecond tick count into seconds since a stored origin, which only advanceUiClock
 * takes.
 */
#include "UiClock.h"

#include "Core/Platform/PlatformSync.h"

namespace qor {

double uiClock = 0.0;

namespace {

UiTickSource g_tickSource = nullptr;
// A separate flag, because 0 is itself a possible tick count and so cannot mark a missing origin.
bool g_hasOrigin = false;
uint64_t g_originMs = 0;

uint64_t ticksNow()
{
    return g_tickSource ? g_tickSource() : platform::tickCount64();
}

} // namespace

void advanceUiClock()
{
    const uint64_t now = ticksNow();
    if (!g_hasOrigin) {
        g_hasOrigin = true;
        g_originMs = now;
    }
    uiClock = double(now - g_originMs) / 1000.0;
}

void refreshUiClock()
{
    if (g_hasOrigin)
        uiClock = double(ticksNow() - g_originMs) / 1000.0;
}

void setUiTickSource(UiTickSource source)
{
    g_tickSource = source;
}

void resetUiClock()
{
    g_hasOrigin = false;
    g_originMs = 0;
    uiClock = 0.0;
}

} // namespace qor
