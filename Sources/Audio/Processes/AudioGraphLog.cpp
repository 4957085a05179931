/*
 * Joins a text and a number into one line and logs it.
 */
#include "AudioGraphLog.h"

#include "Core/CLogListener.h"
#include "Core/CString.h"

namespace qor {

void logGraphRefusal(const char* text, int32_t value)
{
    CString line(text);
    line.append(CString::fromInt(value));
    logLine(line);
}

} // namespace qor
