// The host conformance suite: cases that drive the plug-in module through its entry point the way
// a demanding host or a plug-in validator does (lifecycle orders, rates and block sizes, state
// chunks, threads, hostile values) and check what must hold in any host.
//
// A case is a function over a CaseContext, registered with QOR_CONFORMANCE_CASE in any source file
// of the `conformance` program. It opens the module as often as it needs (TestHost), draws every
// random number from context.random() (seeded from the logged seed, so a failing run can be
// repeated with --seed), reports each violated expectation with fail() and may add a short detail
// to its summary line with note(). A case passes when it returns without a failure.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Messages are formatted by the C library's vsnprintf, which on MinGW is its own standard one (%zu
// and %td included), not the Windows run time's that the compiler's printf checks assume there.
#if defined(__MINGW32__)
#define QOR_CONFORMANCE_FORMAT __attribute__((format(gnu_printf, 2, 3)))
#else
#define QOR_CONFORMANCE_FORMAT __attribute__((format(printf, 2, 3)))
#endif

namespace qor::conformance {

class CaseContext {
public:
    CaseContext(std::string modulePath, uint64_t seed);

    // The module under test (the Windows DLL under Wine, the test vehicle natively).
    const std::string& modulePath() const { return m_modulePath; }
    uint64_t seed() const { return m_seed; }
    std::mt19937_64& random() { return m_random; }

    // A violated expectation. The first few are printed as they come; every one fails the case.
    void fail(const char* format, ...) QOR_CONFORMANCE_FORMAT;
    // A detail for the case's summary line ("max step 0.012"); details are joined with "; ".
    void note(const char* format, ...) QOR_CONFORMANCE_FORMAT;

    bool failed() const { return m_failures > 0; }
    int failures() const { return m_failures; }
    const std::string& summary() const { return m_summary; }

private:
    std::string m_modulePath;
    uint64_t m_seed;
    std::mt19937_64 m_random;
    int m_failures = 0;
    std::string m_summary;
};

using CaseFunction = void (*)(CaseContext&);

struct CaseInfo {
    int number;           // its place in the report
    const char* name;     // one word with dashes ("block-size-invariance")
    bool windows;         // also run on the Windows module under Wine
    int timeLimitSeconds; // the child process running it is ended after this long
    CaseFunction run;
};

// Every registered case, sorted by number.
const std::vector<CaseInfo>& registeredCases();

struct CaseRegistration {
    explicit CaseRegistration(const CaseInfo& info);
};

} // namespace qor::conformance

// Registers `function` (a void function over CaseContext&) as case `number`.
#define QOR_CONFORMANCE_CASE(number, name, windows, timeLimitSeconds, function)                                        \
    static const ::qor::conformance::CaseRegistration qorConformanceCase##number(                                      \
        ::qor::conformance::CaseInfo{number, name, windows, timeLimitSeconds, function})
