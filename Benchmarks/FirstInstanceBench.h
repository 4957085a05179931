// bench_instance's first-instance mode (FirstInstanceBench.cpp): start-up and the first instance of
// a fresh process, one child process per sample.
#pragma once

namespace qor::bench {

// Runs "first [samples] [--editor] [MODULE...]" (the parent) or "first-child MODULE [editor]" (one
// sample); the program's exit code.
int runFirstInstance(int argc, char** argv);

} // namespace qor::bench
