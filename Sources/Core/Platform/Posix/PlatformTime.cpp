// The local date from the C library's clock, replaceable by a source.
#include "Core/Platform/PlatformTime.h"

#include <atomic>
#include <ctime>

namespace qor::platform {

namespace {

std::atomic<LocalDateSource> g_localDateSource{nullptr};

} // namespace

bool getLocalDate(LocalDate& out)
{
    const LocalDateSource source = g_localDateSource.load();
    if (source != nullptr)
        return source(out);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr)
        return false;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    return true;
}

void setLocalDateSource(LocalDateSource source)
{
    g_localDateSource.store(source);
}

} // namespace qor::platform
