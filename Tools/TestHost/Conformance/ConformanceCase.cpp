/*
 * Holds the registry of conformance cases and collects the failures and notes of a running case.
 * CaseRegistration objects fill the registry, and registeredCases hands it out.
 */
#include "ConformanceCase.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace qor::conformance {

namespace {

// Printed failures per case; later ones are counted only.
constexpr int kPrintedFailures = 10;

std::vector<CaseInfo>& cases()
{
    // Built on first use, so registrations from static objects in other source files work in
    // whatever order those are initialised.
    static std::vector<CaseInfo> list;
    return list;
}

std::string formatted(const char* format, va_list args)
{
    char text[512];
    // Longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

} // namespace

CaseContext::CaseContext(std::string modulePath, uint64_t seed)
    : m_modulePath(std::move(modulePath)), m_seed(seed), m_random(seed)
{}

void CaseContext::fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    if (m_failures < kPrintedFailures)
        std::printf("  FAIL: %s\n", text.c_str());
    // Flushed at each failure, so a later crash cannot lose the line.
    std::fflush(stdout);
    ++m_failures;
}

void CaseContext::note(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    if (!m_summary.empty())
        m_summary += "; ";
    m_summary += text;
}

const std::vector<CaseInfo>& registeredCases()
{
    return cases();
}

CaseRegistration::CaseRegistration(const CaseInfo& info)
{
    auto& list = cases();
    // Inserts at the sorted place: 4 goes between 1 and 5, and an equal number goes after the one
    // already there.
    list.insert(std::upper_bound(list.begin(), list.end(), info,
                                 [](const CaseInfo& a, const CaseInfo& b) { return a.number < b.number; }),
                info);
}

} // namespace qor::conformance
