#include "CFileDialogClass.h"

#include "Core/CErrorTrace.h"
#include "Core/CFloatGuard.h"

namespace qor {

namespace {

constinit CFileDialogClass g_fileDialogClass;

} // namespace

CFileDialogClass& CFileDialogClass::processClass()
{
    return g_fileDialogClass;
}

CErrorTrace* CFileDialogClass::init(const CString& prefix)
{
    const uint32_t error = m_class.registerClass(prefix, "FileDialog", 0, false, ownerWindowProc);
    if (error == 0)
        return nullptr;
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_CFileDialog_init_RegClassError Unable to register window class "
                       "'%1' (error %2).",
                       m_class.name(), CString::fromInt(static_cast<int>(error)));
}

intptr_t CFileDialogClass::ownerWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                           intptr_t secondParam)
{
    CFloatGuard guard;
    return platform::defaultWindowProc(window, message, firstParam, secondParam);
}

} // namespace qor
