// How a hand-written benchmark stops when a step it measures fails: the program's name, the step
// and the error chain's text on standard error, then exit status 1. The chain is taken over.
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/CString.h"

#include <cstdio>
#include <cstdlib>

namespace qor::bench {

[[noreturn]] inline void fail(const char* program, const char* what, CErrorTrace* chain)
{
    CString text;
    if (chain != nullptr)
        errorsToString(chain, text, true);
    delete chain;
    std::fprintf(stderr, "%s: %s failed\n", program, what);
    for (int i = 0; i < text.length(); ++i)
        std::fputc(text.charAt(i) < 0x80 ? static_cast<int>(text.charAt(i)) : '?', stderr);
    std::exit(1);
}

} // namespace qor::bench
