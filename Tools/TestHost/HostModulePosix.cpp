/*
 * Wraps dlopen, dlsym and dlclose around one handle; load releases the module held before.
 */
#include "HostModule.h"

#include <dlfcn.h>

namespace qor::testhost {

bool HostModule::load(const std::string& path)
{
    unload();
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
    // call.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* reason = dlerror();
        m_error = reason ? reason : "dlopen failed";
    }
    return m_handle != nullptr;
}

void* HostModule::symbol(const char* name)
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void HostModule::unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace qor::testhost
