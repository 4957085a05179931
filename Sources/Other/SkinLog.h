// Debug-log lines of the skin's lookups, which never fail but say what they missed.
#pragma once

namespace qor {

class CString;

// Logs pattern with its one "%s" replaced by name narrowed to the low byte of each character (as
// the log file keeps it), followed by " // " and objectName when that is not empty. Each call
// formats its own line, so lookups on several threads do not mix their texts.
void logSkinLookup(const char* pattern, const CString& name, const CString& objectName);

} // namespace qor
