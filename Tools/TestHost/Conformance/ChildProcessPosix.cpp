/*
 * Starts a program as a child process with posix_spawn, polls it until it ends or the deadline
 * passes, and turns its wait status into a ChildOutcome. Each way out after a successful wait has
 * reaped the child.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qor::conformance {

std::string currentProgramPath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink adds no terminating zero, so the string is built from the length; an error gives an
    // empty path.
    if (length <= 0)
        return {};
    return std::string(path, static_cast<size_t>(length));
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments, int timeLimitSeconds)
{
    ChildOutcome outcome;
    // Points into the caller's strings, which outlive the call. By convention the program comes
    // first, and a null ends the list.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself instead of setting errno.
    if (error != 0) {
        outcome.reason = std::string("posix_spawn failed: ") + std::strerror(error);
        return outcome;
    }

    // Polled, so that no signal handler of the runner is needed; a few milliseconds of delay at
    // the end of a case do not matter.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // waitpid answers 0 while the child still runs; an interrupted call simply polls again.
        if (done < 0 && errno != EINTR) {
            outcome.reason = std::string("waitpid failed: ") + std::strerror(errno);
            return outcome;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The blocking wait collects the killed child, which would otherwise stay as a zombie.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            outcome.kind = ChildOutcome::Kind::TimedOut;
            outcome.reason = "timed out after " + std::to_string(timeLimitSeconds) + " s";
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) {
        outcome.kind = ChildOutcome::Kind::Crashed;
        const int signal = WTERMSIG(status);
        outcome.reason = "signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        return outcome;
    }
    // Without WUNTRACED only ended children are reported, so what was not a signal is a normal
    // exit.
    outcome.kind = ChildOutcome::Kind::Exited;
    outcome.exitCode = WEXITSTATUS(status);
    return outcome;
}

void prepareChildProcess() {}

} // namespace qor::conformance
