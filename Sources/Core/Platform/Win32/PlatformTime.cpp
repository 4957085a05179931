// The local date from GetLocalTime, replaceable by a source.
#include "Core/Platform/PlatformTime.h"

#include <windows.h>

#include <atomic>

namespace qor::platform {

namespace {

std::atomic<LocalDateSource> g_localDateSource{nullptr};

} // namespace

bool getLocalDate(LocalDate& out)
{
    const LocalDateSource source = g_localDateSource.load();
    if (source != nullptr)
        return source(out);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    out.year = local.wYear;
    out.month = local.wMonth;
    out.day = local.wDay;
    return true;
}

void setLocalDateSource(LocalDateSource source)
{
    g_localDateSource.store(source);
}

} // namespace qor::platform
