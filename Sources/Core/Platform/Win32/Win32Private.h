// Helpers shared by the Win32 files of the platform layer: UTF-16 copies of framework strings for
// the wide system calls, and the instance that windows and classes are made under.
#pragma once

#include "Core/CString.h"
#include "Core/Platform/PlatformSystem.h"

#include <windows.h>

namespace qor::platform::win32 {

// A zero-terminated UTF-16 copy for the wide system calls (8-bit texts widened by code).
inline CString wideCopy(const CString& text)
{
    CString copy(text);
    copy.toWide();
    return copy;
}

inline const wchar_t* wideText(const CString& wide)
{
    return reinterpret_cast<const wchar_t*>(wide.data16());
}

// The module instance the entry point received, else the program itself.
inline HINSTANCE instanceOrProgram()
{
    void* instance = moduleInstance();
    return instance ? static_cast<HINSTANCE>(instance) : GetModuleHandleW(nullptr);
}

} // namespace qor::platform::win32
