/*
 * Registers the one window class that timer windows are made from, and turns a nonzero system
 * error code into an error chain.
 */
#include "CTimerClass.h"

#include "CErrorTrace.h"
#include "CTimer.h"
#include "Platform/PlatformWindow.h"

namespace qor {

namespace {

// Constant-initialized, so it is ready before any dynamic initializer runs.
constinit CTimerClass g_timerClass;

} // namespace

CTimerClass& CTimerClass::processClass()
{
    return g_timerClass;
}

CErrorTrace* CTimerClass::init(const CString& baseName)
{
    const uint32_t error = m_class.registerClass(baseName, "Timer", 0, false, CTimer::timerWindowProc);
    if (error == 0)
        return nullptr;
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_CTimerClass_init_ClassRegError Unable to register timer window class "
                       "'%1': error %2.",
                       m_class.name(), CString::fromInt(static_cast<int>(error)));
}

} // namespace qor
