/*
 * Builds one debug-log line from a pattern, a looked-up name and an optional object name, working
 * on local strings.
 */
#include "SkinLog.h"

#include "Core/CLogListener.h"
#include "Core/CString.h"

namespace qor {

void logSkinLookup(const char* pattern, const CString& name, const CString& objectName)
{
    CString narrow(name);
    narrow.toNarrow();
    const CString text(pattern);
    const int at = text.find('%', 0);
    CString line = text.mid(0, at);
    line.append(narrow);
    // Steps over both characters of "%s".
    line.append(text.mid(at + 2, -1));
    if (!objectName.isEmpty()) {
        line.appendC(" // ");
        line.append(objectName);
    }
    logLine(line);
}

} // namespace qor
