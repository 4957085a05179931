/*
 * Wraps LoadLibraryW, GetProcAddress and FreeLibrary around one module handle; load releases the
 * module held before and turns the path into its Windows form first.
 */
#include "HostModule.h"

#include <windows.h>

namespace qor::testhost {
namespace {

std::wstring windowsPath(const std::string& path)
{
    // "/opt/a.dll" becomes "Z:\opt\a.dll"; a path that does not start with a slash gets no drive.
    std::wstring out = path.size() > 0 && path[0] == '/' ? L"Z:" : L"";
    for (char c : path)
        out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool HostModule::load(const std::string& path)
{
    unload();
    m_handle = LoadLibraryW(windowsPath(path).c_str());
    if (m_handle == nullptr)
        m_error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return m_handle != nullptr;
}

void* HostModule::symbol(const char* name)
{
    return m_handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

void HostModule::unload()
{
    if (m_handle)
        FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

} // namespace qor::testhost
