// CWindowRenderer: the host's editor calls that reach the plug-in's main window (idle, wheel, close).
#include "CWindowRenderer.h"

#include "CGlobalSettings.h"
#include "CHIDInfo.h"
#include "CWindowSharedData.h"

#include "Core/CLogListener.h"

namespace qor {

void CWindowRenderer::onHostIdle()
{
    if (!isPluginVst || !isMainWindow)
        return;
    // The press may be one of another window of the editor: the shared data holds it for all.
    logErrorsAndDelete(cancelPressIfButtonUp());
    const CGlobalSettings* settings = globalSettings.get();
    if (settings == nullptr || !settings->isBuiltinRefresh)
        return;
    logErrorsAndDelete(render());
}

bool CWindowRenderer::onHostWheel(bool negative)
{
    CHIDInfo none;
    CWindowSharedData* shared = sharedData.resolve();
    CHIDInfo& info = shared != nullptr ? shared->hidInfo : none;
    // The modifier keys and buttons as the system holds them now; the pointer position stays as
    // the last pointer message left it.
    readHIDState(info, false, false);
    CAttrMap args;
    args[CString("delta")].setInt(negative ? -1 : 1);
    args[CString("x")].setDouble(info.pointerX);
    args[CString("y")].setDouble(info.pointerY);
    args[CString("is-button-l")].setInt(info.isButtonL ? 1 : 0);
    args[CString("is-button-r")].setInt(info.isButtonR ? 1 : 0);
    args[CString("is-alt")].setInt(info.isAlt ? 1 : 0);
    args[CString("is-ctrl")].setInt(info.isCtrl ? 1 : 0);
    args[CString("is-shift")].setInt(info.isShift ? 1 : 0);
    logErrorsAndDelete(runEvent(CString("mouse-wheel"), args));
    return true;
}

void CWindowRenderer::onHostClose()
{
    if (!isPluginVst || !isMainWindow)
        return;
    if (CWindowSharedData* shared = sharedData.resolve())
        logErrorsAndDelete(shared->setKeyFocus(nullptr, nullptr, false));
}

void CWindowRenderer::closeInput()
{
    isInputClosed = true;
    CWindowSharedData* shared = sharedData.resolve();
    if (shared == nullptr)
        return;
    for (int i = 0; i < shared->windows.count(); ++i) {
        auto* window = dynamic_cast<CWindowRenderer*>(shared->findObjectByPath(*shared->windows.at(i)));
        if (window == nullptr)
            continue;
        window->isInputClosed = true;
    }
}

} // namespace qor
