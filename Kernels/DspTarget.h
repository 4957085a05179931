// Instruction-set targets of single functions. The code of a processor level above the SSE2
// baseline carries its level's target on the functions that use an instruction beyond SSE2, so
// the rest of the library stays baseline code and the dispatch alone decides what runs. The
// build forbids contraction (-ffp-contract=off), so no target changes a result.
#pragma once

#define QOR_TARGET_SSE3 __attribute__((target("sse3")))
#define QOR_TARGET_SSSE3 __attribute__((target("ssse3")))
#define QOR_TARGET_SSSE3_MOVBE __attribute__((target("ssse3,movbe")))
#define QOR_TARGET_SSE41 __attribute__((target("sse4.1")))
#define QOR_TARGET_AVX __attribute__((target("avx")))
