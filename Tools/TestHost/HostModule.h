// Loading a plug-in module and finding its entry point, one source file per platform (chosen by
// CMake): LoadLibraryW on Windows (a path from the build machine, "/..." as Wine's drive Z:),
// dlopen on Linux. The module stays loaded until unload().
#pragma once

#include <string>

namespace qor::testhost {

class HostModule {
public:
    ~HostModule() { unload(); }
    // False with a reason in error() when the module cannot be loaded.
    bool load(const std::string& path);
    // The address of an exported symbol, or null.
    void* symbol(const char* name);
    void unload();
    const std::string& error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace qor::testhost
