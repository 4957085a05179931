// Marks the threads that process audio: a thread that ever ran a host block of an instance is one
// for the rest of its life. Work that may wait (settings files) is handed elsewhere on them.
#pragma once

namespace qor {

void markAudioThread();
bool isAudioThread();

} // namespace qor
