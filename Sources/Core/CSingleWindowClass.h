// CSingleWindowClass: one window class registered under the module instance and named prefix +
// suffix (UTF-16), the common part of the process-wide class holders (CTimerClass.h,
// CWindowClass.h, the file dialogs' owner class). A class of the same name that already exists in
// the process (another copy of the module registered it) counts as success and is never
// unregistered by this holder; the destructor unregisters only what registerClass registered.
// The owning holder builds its own failure message from the returned code, so each keeps its text.
//
// Threading: registerClass runs on the loading thread before the class is used; the name is
// read-only afterwards.
#pragma once

#include "CString.h"
#include "Platform/PlatformWindow.h"

namespace qor {

class CSingleWindowClass {
public:
    constexpr CSingleWindowClass() = default;
    // Unregisters the class when this holder registered it.
    ~CSingleWindowClass();
    CSingleWindowClass(const CSingleWindowClass&) = delete;
    CSingleWindowClass& operator=(const CSingleWindowClass&) = delete;

    // Names the class prefix + suffix and registers it with the given style, cursor choice and
    // procedure (platform::registerWindowClass). Returns 0 when the class was registered or
    // already existed, else the system error code; a failure leaves isRegistered as it was.
    uint32_t registerClass(const CString& prefix, const char* suffix, uint32_t style, bool arrowCursor,
                           platform::WindowProc procedure);

    // The class name (empty before registerClass).
    const CString& name() const { return m_name; }
    // Whether this holder registered the class.
    bool isRegistered() const { return m_registered; }

private:
    bool m_registered = false;
    CString m_name;
};

} // namespace qor
