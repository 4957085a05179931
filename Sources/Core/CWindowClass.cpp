#include "CWindowClass.h"

#include "CErrorTrace.h"
#include "CFloatGuard.h"
#include "CUIEventBridge.h"

namespace qor {

namespace {

constinit CWindowClass g_windowClasses;

constexpr uint32_t kMessageEraseBackground = 0x0014;

constexpr uint32_t kUiClassStyle = platform::kClassStyleVerticalRedraw |
                                   platform::kClassStyleHorizontalRedraw |
                                   platform::kClassStyleDoubleClicks;

// prefix + suffix, 16-bit.
void buildName(CString& name, const CString& prefix, const char* suffix)
{
    name.assign(prefix);
    name.toWide();
    name.appendC(suffix);
}

} // namespace

CWindowClass::~CWindowClass()
{
    if (m_uiRegistered)
        platform::unregisterWindowClass(m_uiName);
    m_uiRegistered = false;
    if (m_bridgeRegistered)
        platform::unregisterWindowClass(m_bridgeName);
    m_bridgeRegistered = false;
}

CWindowClass& CWindowClass::processClasses()
{
    return g_windowClasses;
}

CErrorTrace* CWindowClass::init(const CString& prefix, platform::WindowProc uiProcedure)
{
    buildName(m_uiName, prefix, "UIWindow");
    uint32_t error = platform::registerWindowClass(m_uiName, kUiClassStyle, true,
                                                   uiProcedure ? uiProcedure : plainWindowProc);
    if (error == 0)
        m_uiRegistered = true;
    else if (error != platform::kErrorClassAlreadyExists)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CWindowClass_init_RegClassError Unable to register window class "
                           "'%1' (error %2).",
                           m_uiName, CString::fromInt(static_cast<int>(error)));

    buildName(m_bridgeName, prefix, "Bridge");
    error = platform::registerWindowClass(m_bridgeName, 0, false, CUIEventBridge::bridgeWindowProc);
    if (error == 0)
        m_bridgeRegistered = true;
    else if (error != platform::kErrorClassAlreadyExists)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CWindowClass_init_RegBridgeClassError Unable to register bridge "
                           "window class '%1' (error %2).",
                           m_bridgeName, CString::fromInt(static_cast<int>(error)));
    return nullptr;
}

intptr_t CWindowClass::plainWindowProc(platform::WindowHandle window, uint32_t message,
                                       uintptr_t firstParam, intptr_t secondParam)
{
    if (message == kMessageEraseBackground)
        return 0;
    CFloatGuard guard;
    return platform::defaultWindowProc(window, message, firstParam, secondParam);
}

} // namespace qor
