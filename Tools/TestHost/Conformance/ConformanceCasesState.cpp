// Conformance cases of state and parameters: block-size invariance, chunks and programs, threads,
// automation, parameter values and hostile input.
#include "ConformanceCase.h"
