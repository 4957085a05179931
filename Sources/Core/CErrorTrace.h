// The error chain: every fallible operation returns a CErrorTrace pointer, null meaning success.
// A chain is a list of text lines, oldest first: the failing operation's message with its
// arguments filled in, then one location line ("path( line )" or "path( line ) // full-name") for
// every level that passed the chain upwards. A chain exists only with at least one line, only
// grows, is never shared or copied, and belongs to whoever holds the pointer: a routine that
// returns a chain gives it away, one that receives it from a callee owns it and must pass it up,
// turn it into text (errorsToString), log and delete it (logErrors, CLogListener.h), or show it
// (showFatalErrorWindow).
//
// Threading: a chain is used by one thread at a time; building, converting and deleting chains
// touch nothing shared.
#pragma once

#include "CCheckedObject.h"
#include "CString.h"
#include "CStringArray.h"

namespace qor {

class CErrorTrace : public CCheckedObject {
public:
    CErrorTrace() = default;
    // Deletes the lines, the newest first.
    ~CErrorTrace() = default;
    CErrorTrace(const CErrorTrace&) = delete;
    CErrorTrace& operator=(const CErrorTrace&) = delete;

    int count() const;
    // Line index (0 = oldest); index must be below count().
    const CString& line(int index) const;
    // Appends a heap copy of text as the newest line.
    void addLine(const CString& text);

private:
    CStringArray m_lines;
};

// Adds to a chain (or starts one when chain is null) and returns it; never fails, never returns
// null. A non-empty message adds one message line first: a leading message key ("@" up to the
// first blank, the blank included) is dropped, then %1..%5 become the arguments, "%%" becomes "%",
// "%6".."%9" vanish, "%" with any other character vanishes with it and a trailing "%" is dropped.
// Then the location line is always added: sourcePath "( " line " )", or with a non-empty
// objectName, sourcePath "( " line " ) // " objectName. An empty message adds only the location.
[[nodiscard]] CErrorTrace* appendError(CErrorTrace* chain, const CString& sourcePath, int line,
                                       const CString& objectName, const CString& message,
                                       const CString& arg1 = g_emptyString, const CString& arg2 = g_emptyString,
                                       const CString& arg3 = g_emptyString, const CString& arg4 = g_emptyString,
                                       const CString& arg5 = g_emptyString);

// Empties text; for a null chain returns false. Otherwise appends every line (allLines) or the
// first one only, each followed by CR LF, deletes the chain and returns true.
bool errorsToString(CErrorTrace* chain, CString& text, bool allLines);

// Consumes the chain (may be null): logs it, shows it in the fatal error window and deletes it.
// Returns when the user closes the window, or at once when no window can be shown. The caller's
// variable is set to null.
void showFatalErrorWindow(CErrorTrace*& chain);

// A source file's path from the project's top folder on ("Sources/Core/CSystem.cpp"), so that
// location lines do not depend on where the tree was built.
constexpr const char* projectRelativePath(const char* path)
{
    constexpr const char* kTopFolders[] = {"/Sources/", "/Kernels/", "/Tests/", "/Tools/"};
    for (const char* p = path; *p; ++p) {
        for (const char* folder : kTopFolders) {
            int k = 0;
            while (folder[k] && p[k] == folder[k])
                ++k;
            if (!folder[k])
                return p + 1;
        }
    }
    return path;
}

// The first two arguments of appendError for the current source line.
#define QOR_HERE ::qor::CString(::qor::projectRelativePath(__FILE__)), __LINE__

} // namespace qor
