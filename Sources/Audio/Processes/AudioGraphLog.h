// The debug-log line of a refused graph operation: a fixed text and one number. Refusals happen
// where a fixed limit of the graph would be exceeded (a full FIFO, a 17th consumer, a 33rd channel,
// a 65th forward); the operation is dropped and the graph goes on.
#pragma once

#include "Core/CLogListener.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

inline void logGraphRefusal(const char* text, int32_t value)
{
    CString line(text);
    line.append(CString::fromInt(value));
    logLine(line);
}

} // namespace qor
