// Conformance cases of the host's lifecycle and processing: the order of calls, rates and block
// sizes, transitions, allocation and locks in the process call, latency, denormals, buffers.
#include "ConformanceCase.h"
