/*
 * Lets a window message start a file dialog. init registers the class with ownerWindowProc, which
 * passes the dialog id from a start message to the handler stored by setStartHandler. The handler
 * is one atomic pointer for the whole process, so a later call replaces it for every window of the
 * class.
 */
#include "CFileDialogClass.h"

#include "Core/CErrorTrace.h"
#include "Core/CEntryScope.h"
#include "Core/CFloatGuard.h"
#include "Core/CLogListener.h"

#include <atomic>

namespace qor {

namespace {

constinit CFileDialogClass g_fileDialogClass;
constinit std::atomic<CFileDialogClass::StartHandler> g_startHandler{nullptr};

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

void CFileDialogClass::setStartHandler(StartHandler handler)
{
    g_startHandler.store(handler);
}

intptr_t CFileDialogClass::ownerWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                           intptr_t secondParam)
{
    CFloatGuard guard;
    CEntryScope entry;
    if (message == kMessageStartDialog) {
        // Loaded once into a local, so the null test and the call use the same pointer even if
        // another thread stores a new one.
        if (const StartHandler handler = g_startHandler.load())
            logErrorsAndDelete(handler(static_cast<int32_t>(secondParam)));
        return 0;
    }
    return platform::defaultWindowProc(window, message, firstParam, secondParam);
}

} // namespace qor
