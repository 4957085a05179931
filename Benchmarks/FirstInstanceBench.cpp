// The first instance of a process, as a host that scans or opens the plug-in in a fresh process
// sees it: each sample is a child process (this program run again with "first-child") that loads
// the module with dlopen, calls VSTPluginMain (start-up at the first call, then the instance),
// opens the effect and resumes it (sample rate, block size, effMainsChanged 1). The child reads the
// process's CPU time (all threads, user and system) at the start of main and after each step; the
// time before main (exec, the loader, this program's own initialisers) is printed apart, and so are
// the page faults of the measured steps (on a virtual machine each first touch of a page can cost
// tens of microseconds, so they explain much of the time and do not vary with the load).
//
//   bench_instance first [samples] [--editor] [MODULE...]   (default 11 samples, this tree's libLYR-305.so)
//
// With --editor each child then opens the effect's editor (no parent window), closes it and opens
// it again: the columns "editor" (the first opening: the editor's tree, the skin's first use, the
// first layout and render) and "reopen" (closing and the second opening).
//
// With several modules the samples alternate between them, so a busy machine slows them alike;
// the ratio column is each module's median against the first module's. The children share one
// settings folder of the benchmark's own (XDG_CONFIG_HOME), never the user's.
#include "FirstInstanceBench.h"

#include "HostModule.h"
#include "TestHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qor::bench {

namespace {

// The phases a child reports, in milliseconds of process CPU time.
struct FirstSample {
    double beforeMain = 0.0; // exec, loader and this program's initialisers
    double load = 0.0;       // dlopen: mapping, relocation, the module's static initialisers
    double entry = 0.0;      // VSTPluginMain: start-up and the instance
    double resume = 0.0;     // effOpen, sample rate, block size, effMainsChanged 1
    double faults = 0.0;     // page faults of load, entry and resume
    double editor = 0.0;     // the first effEditOpen (with --editor)
    double reopen = 0.0;     // effEditClose and the second effEditOpen (with --editor)
    double total() const { return load + entry + resume; }
};

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The child: prints "load entry resume beforeMain faults editor reopen" on one line.
int runChild(const char* modulePath, bool withEditor)
{
    const long faultsAtMain = pageFaults();
    const double atMain = cpuMilliseconds();
    testhost::HostModule module;
    if (!module.load(modulePath)) {
        std::fprintf(stderr, "bench_instance: cannot load %s: %s\n", modulePath, module.error().c_str());
        return 1;
    }
    const double loaded = cpuMilliseconds();
    auto entry = reinterpret_cast<testhost::TestHost::EntryPoint>(module.symbol("VSTPluginMain"));
    // Some modules (the DPF anchors) export the entry point only under the older name "main".
    if (entry == nullptr)
        entry = reinterpret_cast<testhost::TestHost::EntryPoint>(module.symbol("main"));
    if (entry == nullptr) {
        std::fprintf(stderr, "bench_instance: %s exports no VSTPluginMain\n", modulePath);
        return 1;
    }
    testhost::HostOptions options;
    options.recordCalls = false;
    testhost::TestHost host(options);
    if (!host.open(entry)) {
        std::fprintf(stderr, "bench_instance: %s\n", host.error().c_str());
        return 1;
    }
    const double created = cpuMilliseconds();
    host.dispatch(vst::effOpen);
    host.resume();
    const double resumed = cpuMilliseconds();
    const long faults = pageFaults() - faultsAtMain;
    double editor = 0.0, reopen = 0.0;
    if (withEditor) {
        const double before = cpuMilliseconds();
        if (host.dispatch(vst::effEditOpen, 0, 0, nullptr) == 0) {
            std::fprintf(stderr, "bench_instance: %s did not open its editor\n", modulePath);
            return 1;
        }
        const double opened = cpuMilliseconds();
        host.dispatch(vst::effEditClose);
        host.dispatch(vst::effEditOpen, 0, 0, nullptr);
        editor = opened - before;
        reopen = cpuMilliseconds() - opened;
        host.dispatch(vst::effEditClose);
    }
    std::printf("%.4f %.4f %.4f %.4f %ld %.4f %.4f\n", loaded - atMain, created - loaded, resumed - created, atMain,
                faults, editor, reopen);
    std::fflush(stdout);
    host.close();
    return 0;
}

// Runs one child on modulePath with XDG_CONFIG_HOME set to settings; false when it fails.
bool runSample(const std::string& modulePath, const std::string& settings, bool withEditor, FirstSample& sample)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            environment.emplace_back(*e);
    }
    environment.push_back("XDG_CONFIG_HOME=" + settings);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe", mode = "first-child", module = modulePath, editor = "editor";
    char* argv[] = {self.data(), mode.data(), module.data(), withEditor ? editor.data() : nullptr, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got > 0)
            output.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    if (spawned != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    return std::sscanf(output.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &sample.load, &sample.entry, &sample.resume,
                       &sample.beforeMain, &sample.faults, &sample.editor, &sample.reopen) == 7;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int runFirstInstance(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "first-child") == 0)
        return runChild(argv[2], argc > 3 && std::strcmp(argv[3], "editor") == 0);

    const int samples = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
    std::vector<std::string> modules;
    bool withEditor = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--editor") == 0)
            withEditor = true;
        else
            modules.emplace_back(argv[i]);
    }
    if (modules.empty())
        modules.emplace_back(QOR_BENCH_MODULE_PATH);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_instance_first";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);

    std::vector<std::vector<FirstSample>> results(modules.size());
    for (int s = 0; s < samples; ++s) {
        for (size_t m = 0; m < modules.size(); ++m) {
            FirstSample sample;
            if (!runSample(modules[m], folder.string(), withEditor, sample)) {
                std::fprintf(stderr, "bench_instance: the child on %s failed\n", modules[m].c_str());
                return 1;
            }
            results[m].push_back(sample);
        }
    }
    std::filesystem::remove_all(folder, ignored);

    std::printf("first instance of a fresh process, CPU ms (median of %d; total: min .. max)\n", samples);
    std::printf("%-8s %8s %8s %8s %8s %17s %8s %8s %8s", "module", "load", "entry", "resume", "total", "min .. max",
                "/ first", "pre-main", "faults");
    if (withEditor)
        std::printf(" %8s %8s", "editor", "reopen");
    std::printf("\n");
    double reference = 0.0;
    for (size_t m = 0; m < modules.size(); ++m) {
        std::vector<double> load, entry, resume, total, pre, faults, editor, reopen;
        for (const FirstSample& sample : results[m]) {
            editor.push_back(sample.editor);
            reopen.push_back(sample.reopen);
            load.push_back(sample.load);
            entry.push_back(sample.entry);
            resume.push_back(sample.resume);
            total.push_back(sample.total());
            pre.push_back(sample.beforeMain);
            faults.push_back(sample.faults);
        }
        const double t = median(total);
        if (m == 0)
            reference = t;
        std::printf("%-8zu %8.2f %8.2f %8.2f %8.2f %8.2f .. %6.2f %8.2f %8.2f %8.0f", m + 1, median(load),
                    median(entry), median(resume), t, *std::min_element(total.begin(), total.end()),
                    *std::max_element(total.begin(), total.end()), t / reference, median(pre), median(faults));
        if (withEditor)
            std::printf(" %8.2f %8.2f", median(editor), median(reopen));
        std::printf("\n");
    }
    for (size_t m = 0; m < modules.size(); ++m)
        std::printf("module %zu: %s\n", m + 1, modules[m].c_str());
    return 0;
}

} // namespace qor::bench
