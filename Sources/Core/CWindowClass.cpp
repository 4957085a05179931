/*
 * Registers the window classes for editor windows and for event bridges, and supplies a fallback
 * procedure for the former. Registration runs in two steps, UI class first, and the first failure
 * ends it with an error chain naming the class concerned.
 */
#include "CWindowClass.h"

#include "CErrorTrace.h"
#include "CFloatGuard.h"
#include "CUIEventBridge.h"

namespace qor {

namespace {

constinit CWindowClass g_windowClasses;

constexpr uint32_t kMessageEraseBackground = 0x0014;

// The redraw styles invalidate the whole client area when the width or height changes; without the
// double-click style Windows sends no double-click messages.
constexpr uint32_t kUiClassStyle =
    platform::kClassStyleVerticalRedraw | platform::kClassStyleHorizontalRedraw | platform::kClassStyleDoubleClicks;

} // namespace

CWindowClass& CWindowClass::processClasses()
{
    return g_windowClasses;
}

CErrorTrace* CWindowClass::init(const CString& prefix, platform::WindowProc uiProcedure)
{
    uint32_t error =
        m_ui.registerClass(prefix, "UIWindow", kUiClassStyle, true, uiProcedure ? uiProcedure : plainWindowProc);
    if (error != 0)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CWindowClass_init_RegClassError Unable to register window class "
                           "'%1' (error %2).",
                           m_ui.name(), CString::fromInt(static_cast<int>(error)));

    // A failure here leaves the UI class registered until the holder is destroyed.
    error = m_bridge.registerClass(prefix, "Bridge", 0, false, CUIEventBridge::bridgeWindowProc);
    if (error != 0)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CWindowClass_init_RegBridgeClassError Unable to register bridge "
                           "window class '%1' (error %2).",
                           m_bridge.name(), CString::fromInt(static_cast<int>(error)));
    return nullptr;
}

intptr_t CWindowClass::plainWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                       intptr_t secondParam)
{
    // Answered before the default handling, which would otherwise erase with the class's
    // background brush.
    if (message == kMessageEraseBackground)
        return 0;
    CFloatGuard guard;
    return platform::defaultWindowProc(window, message, firstParam, secondParam);
}

} // namespace qor
