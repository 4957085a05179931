#include "CTimerClass.h"

#include "CErrorTrace.h"
#include "CTimer.h"
#include "Platform/PlatformWindow.h"

namespace qor {

namespace {

constinit CTimerClass g_timerClass;

} // namespace

CTimerClass::~CTimerClass()
{
    if (m_registered)
        platform::unregisterWindowClass(m_name);
    m_registered = false;
}

CTimerClass& CTimerClass::processClass()
{
    return g_timerClass;
}

CErrorTrace* CTimerClass::init(const CString& baseName)
{
    m_name.assign(baseName);
    m_name.toWide();
    m_name.appendC("Timer");
    const uint32_t error = platform::registerWindowClass(m_name, 0, false, CTimer::timerWindowProc);
    if (error == 0) {
        m_registered = true;
        return nullptr;
    }
    if (error == platform::kErrorClassAlreadyExists)
        return nullptr;
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_CTimerClass_init_ClassRegError Unable to register timer window class "
                       "'%1': error %2.",
                       m_name, CString::fromInt(static_cast<int>(error)));
}

} // namespace qor
