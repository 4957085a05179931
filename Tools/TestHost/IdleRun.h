// The host's idle loop for measuring what an effect costs while nothing happens (Tools/idle-cpu.sh
// reads the process's and Wine's server's CPU time between the two marks this prints).
//
// runIdle opens the editor (with editor set), starts a process thread (with audio set) and runs the
// message loop a host runs while the user looks on: it waits for messages and dispatches each as
// it comes (so the effect's own timers tick at their rates) and, with the editor open, sends the
// editor's idle call every 33 ms. The process thread feeds the signal in
// blocks of the host's block size, looping it, each block when the clock reaches its time, as an
// audio device would ask for them. After warmSeconds it prints "Idle: begin", after seconds more
// "Idle: end" with the process's own CPU time over that span (each line flushed at once), runs on
// for one more second (so that a reader of the process at the mark finds it unchanged), then stops
// the thread and closes the editor.
#pragma once

#include "TestHost.h"
#include "WavFile.h"

namespace qor::testhost {

// 0 done, 1 the editor did not open.
int runIdle(TestHost& host, const Audio& signal, double warmSeconds, double seconds, bool editor, bool audio);

} // namespace qor::testhost
