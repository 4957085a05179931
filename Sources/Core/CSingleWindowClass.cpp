/*
 * Registers a window class under a composed name and remembers whether this object must unregister
 * it.
 */
#include "CSingleWindowClass.h"

namespace qor {

CSingleWindowClass::~CSingleWindowClass()
{
    if (m_registered)
        platform::unregisterWindowClass(m_name);
    m_registered = false;
}

uint32_t CSingleWindowClass::registerClass(const CString& prefix, const char* suffix, uint32_t style, bool arrowCursor,
                                           platform::WindowProc procedure)
{
    m_name.assign(prefix);
    // Widened before the suffix is added, so the name is UTF-16 even when both parts are plain
    // 8-bit text.
    m_name.toWide();
    m_name.appendC(suffix);
    const uint32_t error = platform::registerWindowClass(m_name, style, arrowCursor, procedure);
    if (error == 0) {
        m_registered = true;
        return 0;
    }
    if (error == platform::kErrorClassAlreadyExists)
        return 0;
    return error;
}

} // namespace qor
