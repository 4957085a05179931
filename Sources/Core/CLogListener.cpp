#include "CLogListener.h"

#include "CErrorTrace.h"

#include <cstdio>
#include <mutex>

namespace qor {

CLogListener* logListener = nullptr;
constinit CString logFilePath;

namespace {

// Serialises the appends to the log file so that lines stay whole; also guards the flag.
std::mutex& logFileLock()
{
    static std::mutex lock;
    return lock;
}
bool g_logFileNotStarted = true;

void appendToLogFile(const CString& line)
{
    if (logFilePath.isEmpty())
        return;
    CString narrow(line);
    narrow.toNarrow();
    CString path(logFilePath);
    path.toNarrow();
    std::lock_guard<std::mutex> guard(logFileLock());
    if (g_logFileNotStarted) {
        std::remove(path.data8());
        g_logFileNotStarted = false;
    }
    std::FILE* file = std::fopen(path.data8(), "ab");
    if (!file)
        return;
    std::fwrite(narrow.data8(), 1, static_cast<size_t>(narrow.length()), file);
    std::fwrite("\r\n", 1, 2, file);
    std::fclose(file);
}

} // namespace

void logLine(const CString& line)
{
    if (logListener)
        logListener->onLogLine(line);
    appendToLogFile(line);
}

void logErrors(const CErrorTrace* chain)
{
    if (!chain)
        return;
    for (int i = 0; i < chain->count(); ++i) {
        // Each line is narrowed in a copy of its own (never a shared buffer) and, as a C text, ends
        // at its first zero character.
        CString narrow(chain->line(i));
        narrow.toNarrow();
        logLine(CString(narrow.data8()));
    }
}

void logErrorsAndDelete(CErrorTrace* chain)
{
    logErrors(chain);
    delete chain;
}

} // namespace qor
