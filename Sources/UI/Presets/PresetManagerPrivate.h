// Helpers shared by the preset manager's source files.
#pragma once

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"
#include "UI/Presets/CFileDialog.h"

namespace qor::presetmanager {

inline constexpr char kPresetManagerSourcePath[] = "Sources/UI/Presets/CPresetManager";

// The chain with a location line of the window.
[[nodiscard]] inline CErrorTrace* passUpManager(CErrorTrace* chain, int line, const CObject* window)
{
    return appendError(chain, CString(kPresetManagerSourcePath), line, window->fullName, g_emptyString);
}

// Logs and frees a chain with a location line of the window; nothing for null.
inline void logPassed(CErrorTrace* chain, int line, const CObject* window)
{
    if (chain != nullptr)
        logErrorsAndDelete(passUpManager(chain, line, window));
}

// A file dialog of the manager: files of one extension, the folder remembered under its key, the
// result sent to the manager as resultEvent.
inline CFileDialogRequest fileDialogRequest(int32_t mode, const char* resultEvent, const char* extension,
                                            const char* description, const char* folderKey)
{
    CFileDialogRequest request;
    request.mode = mode;
    request.initialFolder = CString(".");
    request.filters.findOrInsert(CString(extension))->value = CString(description);
    request.resultEvent = CString(resultEvent);
    request.folderSettingKey = CString(folderKey);
    return request;
}

// "path" followed by "filename" of a dialog's result; empty when there is no file name.
inline CString dialogResultPath(CAttrMap& args)
{
    const CString name(args[CString("filename")].toString());
    if (name.isEmpty())
        return CString();
    CString path(args[CString("path")].toString());
    path.append(name);
    return path;
}

} // namespace qor::presetmanager
