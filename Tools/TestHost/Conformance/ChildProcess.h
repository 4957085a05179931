// Running one case in a child process with a time limit, one source file per platform (chosen by
// CMake): posix_spawn and waitpid natively, CreateProcessW and WaitForSingleObject on Windows. The
// child inherits the standard streams, so its lines appear among the runner's.
#pragma once

#include <string>
#include <vector>

namespace qor::conformance {

struct ChildOutcome {
    enum class Kind {
        Exited,     // exitCode holds its exit status
        Crashed,    // ended by a signal or an exception; reason says which
        TimedOut,   // ended by the runner after the time limit
        NotStarted, // reason says why
    };
    Kind kind = Kind::NotStarted;
    int exitCode = 0;
    std::string reason;
};

// The path of the running program, for starting it again as a child.
std::string currentProgramPath();

// Starts `program` with `arguments` (not including the program itself), waits for it at most
// `timeLimitSeconds` and ends it when it takes longer.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments, int timeLimitSeconds);

// What a child does first: no error dialogs or crash handlers that wait for a user (Windows);
// nothing natively.
void prepareChildProcess();

} // namespace qor::conformance
