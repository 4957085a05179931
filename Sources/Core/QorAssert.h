// Contract checks. QOR_ASSERT(condition, "message") states a rule the caller and the callee agree
// on (a broken one is a programming error, never bad input: untrusted input returns an error chain).
//
// The checks are compiled in where QOR_ASSERTS is defined to 1 (the test trees) and compiled out of
// the shipped module, where neither the condition nor the message is evaluated. A failed check calls
// the current handler with the source position, the condition's text and the message; the default
// handler writes them to the debugger output and standard error and stops the process. Tests may install
// their own handler; a handler that returns lets the caller continue past the broken contract.
#pragma once

namespace qor {

using AssertHandler = void (*)(const char* file, int line, const char* condition, const char* message);

// Installs handler (null restores the default) and returns the one it replaces. Thread-safe.
AssertHandler setAssertHandler(AssertHandler handler);

// Runs the current handler; called by QOR_ASSERT only.
void assertFailed(const char* file, int line, const char* condition, const char* message);

} // namespace qor

#if defined(QOR_ASSERTS) && QOR_ASSERTS
#define QOR_ASSERT(condition, message)                                                                                 \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::qor::assertFailed(__FILE__, __LINE__, #condition, message);                                              \
    } while (false)
#else
#define QOR_ASSERT(condition, message)                                                                                 \
    do {                                                                                                               \
        (void)sizeof(!(condition));                                                                                    \
    } while (false)
#endif
