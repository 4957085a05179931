// conformance: runs the host conformance cases against a plug-in module and prints one summary
// line a case, then a total line.
//
//   conformance MODULE [--case N]... [--skip N]... [--seed S] [--windows-only] [--in-process] [--list]
//
// Each case runs in a child process of its own (this program again, with --child) under the
// case's time limit, so that a crash, a sanitizer's report or a hang ends that case only and is
// reported as its failure. The seed is drawn once per run unless given, and every summary line
// shows it: `--case N --seed S` repeats a case exactly. --in-process runs the cases in this
// process (for a debugger). --windows-only runs the cases marked for the Windows module; --skip
// leaves a case out.
//
// Exit status: 0 every case passed, 1 a case failed, 2 a bad argument.
#include "ChildProcess.h"
#include "ConformanceCase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

using namespace qor::conformance;

namespace {

// A child's exit status for a case that ran to its end and failed; 0 is a pass, anything else
// (a sanitizer's exit, a signal, an exception) a crash.
constexpr int kChildFailed = 3;

int usage(const char* problem)
{
    std::fprintf(stderr,
                 "conformance: %s\nusage: conformance MODULE [--case N]... [--skip N]... [--seed S] [--windows-only] "
                 "[--in-process] [--list]\n",
                 problem);
    return 2;
}

void printSummary(const CaseInfo& info, bool passed, uint64_t seed, double seconds, const std::string& detail)
{
    std::printf("case %2d %-28s %s  seed %llu  %.1f s%s%s\n", info.number, info.name, passed ? "pass" : "FAIL",
                static_cast<unsigned long long>(seed), seconds, detail.empty() ? "" : "  ", detail.c_str());
    std::fflush(stdout);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one case here; true when it passed.
bool runHere(const CaseInfo& info, const std::string& module, uint64_t seed)
{
    CaseContext context(module, seed);
    const auto start = std::chrono::steady_clock::now();
    info.run(context);
    printSummary(info, !context.failed(), seed, secondsSince(start), context.summary());
    return !context.failed();
}

// Runs one case in a child process; true when it passed. The child prints the summary line of a
// case that ran to its end; the runner prints it for a child that did not.
bool runInChild(const CaseInfo& info, const std::string& self, const std::string& module, uint64_t seed)
{
    const auto start = std::chrono::steady_clock::now();
    const ChildOutcome outcome =
        runChild(self, {module, "--child", "--case", std::to_string(info.number), "--seed", std::to_string(seed)},
                 info.timeLimitSeconds);
    if (outcome.kind == ChildOutcome::Kind::Exited && (outcome.exitCode == 0 || outcome.exitCode == kChildFailed))
        return outcome.exitCode == 0;
    std::string reason = outcome.reason;
    if (outcome.kind == ChildOutcome::Kind::Exited)
        reason = "the child exited with status " + std::to_string(outcome.exitCode) + " (a sanitizer's report?)";
    if (outcome.kind == ChildOutcome::Kind::Crashed)
        reason = "crashed: " + reason;
    if (outcome.kind == ChildOutcome::Kind::NotStarted)
        reason = "not started: " + reason;
    printSummary(info, false, seed, secondsSince(start), reason);
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string module;
    std::set<int> selected, skipped;
    uint64_t seed = std::random_device{}();
    seed = seed << 32 ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bool windowsOnly = false, list = false, child = false, inProcess = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--case" && i + 1 < argc)
            selected.insert(std::atoi(argv[++i]));
        else if (a == "--skip" && i + 1 < argc)
            skipped.insert(std::atoi(argv[++i]));
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--windows-only")
            windowsOnly = true;
        else if (a == "--list")
            list = true;
        else if (a == "--in-process")
            inProcess = true;
        else if (a == "--child")
            child = true;
        else if (a.compare(0, 2, "--") == 0)
            return usage(("unknown option " + a).c_str());
        else if (module.empty())
            module = a;
        else
            return usage(("unexpected argument " + a).c_str());
    }
    if (module.empty() && !list)
        return usage("no module given");

    if (child) {
        prepareChildProcess();
        for (const CaseInfo& info : registeredCases()) {
            if (selected.size() == 1 && selected.count(info.number))
                return runHere(info, module, seed) ? 0 : kChildFailed;
        }
        return usage("--child needs the number of one registered case");
    }

    const std::string self = currentProgramPath();
    if (self.empty() && !inProcess && !list)
        return usage("cannot find this program's own path to start the cases");
    int ran = 0, failed = 0;
    for (const CaseInfo& info : registeredCases()) {
        if ((!selected.empty() && !selected.count(info.number)) || skipped.count(info.number) ||
            (windowsOnly && !info.windows))
            continue;
        if (list) {
            std::printf("%2d %s%s\n", info.number, info.name, info.windows ? " (W)" : "");
            continue;
        }
        const bool passed = inProcess ? runHere(info, module, seed) : runInChild(info, self, module, seed);
        ++ran;
        failed += passed ? 0 : 1;
    }
    if (list)
        return 0;
    if (ran == 0)
        return usage("no case selected");
    std::printf("conformance: %d case%s, %d passed, %d failed  seed %llu\n", ran, ran == 1 ? "" : "s", ran - failed,
                failed, static_cast<unsigned long long>(seed));
    std::fflush(stdout);
    return failed ? 1 : 0;
}
