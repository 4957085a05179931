// The debug log. Each logged line goes to the registered listener (if any) and, when a log file
// path is set, is appended to that file with CR LF; the first line of a process starts a fresh
// file. Nothing in the product registers a listener or sets a path, so logging is silent unless a
// build switches it on.
//
// Threading: logLine and logErrors may run on any thread. logListener and logFilePath are set
// before anything logs and never change afterwards; they are read without a lock. Each line is
// formatted in its own buffer, so lines from several threads never mix; appending to the file is
// serialised so that lines stay whole.
#pragma once

#include "CCheckedObject.h"
#include "CString.h"

namespace qor {

class CErrorTrace;

class CLogListener : public CCheckedObject {
public:
    virtual ~CLogListener() = default;
    // Receives each debug line, on the logging thread.
    virtual void onLogLine(const CString& line) = 0;
};

// The registered listener; null unless something registers one.
extern CLogListener* logListener;
// The log file (an 8-bit path); empty unless something sets one.
extern CString logFilePath;

// Passes one line to the listener, then to the log file (a 16-bit line is narrowed to its low
// 8 bits for the file). A file that cannot be opened is skipped silently.
void logLine(const CString& line);
// Writes every line of a chain to the debug log, in order (null logs nothing). The chain stays
// with the caller.
void logErrors(const CErrorTrace* chain);
// The same for a chain that ends here: logged, then deleted (null does nothing).
void logErrorsAndDelete(CErrorTrace* chain);

} // namespace qor
