/*
 * Keeps one flag per thread, false at first, which nothing clears.
 */
#include "AudioThreadMark.h"

namespace qor {

namespace {
thread_local bool t_processesAudio = false;
} // namespace

void markAudioThread()
{
    t_processesAudio = true;
}

bool isAudioThread()
{
    return t_processesAudio;
}

} // namespace qor
