#include "QorAssert.h"

#include <atomic>
#include <cstdio>

#include "Platform/PlatformSync.h"

namespace qor {

namespace {

// Formats into a fixed buffer (nothing is allocated: the contract may have broken inside the
// allocator) and stops the process.
void defaultHandler(const char* file, int line, const char* condition, const char* message)
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s:%d: contract broken: %s (%s)", file, line, message, condition);
    platform::fatalStop(text);
}

std::atomic<AssertHandler> gHandler{&defaultHandler};

} // namespace

AssertHandler setAssertHandler(AssertHandler handler)
{
    return gHandler.exchange(handler != nullptr ? handler : &defaultHandler);
}

void assertFailed(const char* file, int line, const char* condition, const char* message)
{
    gHandler.load()(file, line, condition, message);
}

} // namespace qor
