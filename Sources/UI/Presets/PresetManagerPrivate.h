// Helpers shared by the preset manager's source files.
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"

namespace qor::presetmanager {

inline constexpr char kSourcePath[] = "Sources/UI/Presets/CPresetManager";

// The chain with a location line of the window.
[[nodiscard]] inline CErrorTrace* passUpManager(CErrorTrace* chain, int line, const CObject* window)
{
    return appendError(chain, CString(kSourcePath), line, window->fullName, g_emptyString);
}

// Logs and frees a chain with a location line of the window; nothing for null.
inline void logPassed(CErrorTrace* chain, int line, const CObject* window)
{
    if (chain != nullptr)
        logErrorsAndDelete(passUpManager(chain, line, window));
}

} // namespace qor::presetmanager
