// The debug-log line of a refused graph operation: a fixed text and one number. Refusals happen
// where a fixed limit of the graph would be exceeded (a full FIFO, a 17th consumer, a 33rd channel,
// a 65th forward); the operation is dropped and the graph goes on. Out of line, so that the hot
// paths that can refuse stay small.
#pragma once

#include <cstdint>

namespace qor {

void logGraphRefusal(const char* text, int32_t value);

} // namespace qor
