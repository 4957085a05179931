// conformance: runs the host conformance cases against a plug-in module and prints one summary
// line a case.
//
//   conformance MODULE [--case N]... [--seed S] [--windows-only] [--list]
//
// Exit status: 0 every case passed, 1 a case failed, 2 a bad argument.
#include "ConformanceCase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using namespace qor::conformance;

namespace {

int usage(const char* problem)
{
    std::fprintf(stderr,
                 "conformance: %s\nusage: conformance MODULE [--case N]... [--seed S] [--windows-only] [--list]\n",
                 problem);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string module;
    std::set<int> selected;
    uint64_t seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    bool windowsOnly = false, list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--case" && i + 1 < argc)
            selected.insert(std::atoi(argv[++i]));
        else if (a == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 0);
        else if (a == "--windows-only")
            windowsOnly = true;
        else if (a == "--list")
            list = true;
        else if (a.compare(0, 2, "--") == 0)
            return usage(("unknown option " + a).c_str());
        else if (module.empty())
            module = a;
        else
            return usage(("unexpected argument " + a).c_str());
    }
    if (module.empty() && !list)
        return usage("no module given");

    int failed = 0;
    for (const CaseInfo& info : registeredCases()) {
        if ((!selected.empty() && !selected.count(info.number)) || (windowsOnly && !info.windows))
            continue;
        if (list) {
            std::printf("%2d %s%s\n", info.number, info.name, info.windows ? " (W)" : "");
            continue;
        }
        CaseContext context(module, seed);
        const auto start = std::chrono::steady_clock::now();
        info.run(context);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        failed += context.failed() ? 1 : 0;
        std::printf("case %2d %-28s %s  seed %llu  %.1f s%s%s\n", info.number, info.name,
                    context.failed() ? "FAIL" : "pass", static_cast<unsigned long long>(seed), seconds,
                    context.summary().empty() ? "" : "  ", context.summary().c_str());
    }
    return failed ? 1 : 0;
}
