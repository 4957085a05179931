// CWindowRenderer: the window position store. A window that stores its position keeps its offset
// from its owner window's top-left corner in a text setting, "<dx> <dy>" in UI-scale units (pixels
// divided by the UI scale, rounded half away from zero), under "winpos-<owner id>-<own id>".
#include "CWindowRenderer.h"

#include "UI/View/CView.h"

#include "Core/CApplicationData.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CStringArray.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"

namespace qor {

namespace {

const char kPositionId[] = "window-position-id";

// The position text of an offset in pixels.
CString offsetText(double dx, double dy)
{
    CString text = CString::fromDouble(roundHalfAway(dx / uiScale), 0);
    text.appendC(" ");
    text.append(CString::fromDouble(roundHalfAway(dy / uiScale), 0));
    return text;
}

// The offset of a position text: false unless it cuts into exactly two pieces at blanks (empty
// pieces skipped); a piece that is no integer counts as 0.
bool parseOffset(const CString& text, int32_t& dx, int32_t& dy)
{
    CStringArray pieces;
    text.split(pieces, ' ', true);
    if (pieces.count() != 2)
        return false;
    dx = pieces[0].toInt(0);
    dy = pieces[1].toInt(0);
    return true;
}

} // namespace

CString CWindowRenderer::windowPositionKey(const CWindowRenderer* owner) const
{
    CString key("winpos-");
    if (owner != nullptr && owner->rootView != nullptr) {
        key.append(owner->rootView->getAttr(kPositionId));
        key.appendC("-");
    }
    key.append(rootView->getAttr(kPositionId));
    return key;
}

CApplicationData& CWindowRenderer::windowPositionStore() const
{
    return isWindowPositionStoredGlobally ? CGlobalData : CLocalData;
}

CErrorTrace* CWindowRenderer::restoreWindowPosition()
{
    if (!isWindowPositionStored || rootView == nullptr || !rootView->getAttrBool("is-window-position-storing-enabled"))
        return nullptr;
    // The offset is defined against the owner: a window without one has no base to restore from.
    CWindowRenderer* owner = findOwnerRenderer();
    if (owner == nullptr)
        return nullptr;
    if (owner->rootView == nullptr || owner->rootView->getAttr(kPositionId).isEmpty()) {
        CString line("Parent window position ID is empty.");
        if (!fullName.isEmpty()) {
            line.appendC(" // ");
            line.append(fullName);
        }
        logLine(line);
        return nullptr;
    }
    if (rootView->getAttr(kPositionId).isEmpty())
        return failHere(__LINE__,
                        "@qorstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    CString text;
    windowPositionStore().readStringValue(text, windowPositionKey(owner), CString());
    int32_t dx = 0, dy = 0;
    if (!parseOffset(text, dx, dy))
        return nullptr;
    logErrorsAndDelete(owner->updateActualPosition());
    if (CErrorTrace* chain = setAttrDouble(CString("x"), owner->actualX + dx * uiScale, false))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = setAttrDouble(CString("y"), owner->actualY + dy * uiScale, true))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onWinposStoreTimer()
{
    // Before the system window exists there is no position to store; the mark waits for it.
    if (!isPositionChanged || windowHandle == nullptr)
        return nullptr;
    isPositionChanged = false;
    if (!isWindowPositionStored || rootView == nullptr)
        return nullptr;
    CWindowRenderer* owner = findOwnerRenderer();
    if (owner == nullptr)
        return nullptr;
    logErrorsAndDelete(owner->updateActualPosition());
    logErrorsAndDelete(updateActualPosition());
    windowPositionStore().writeStringValue(windowPositionKey(owner),
                                           offsetText(actualX - owner->actualX, actualY - owner->actualY), this);
    return nullptr;
}

CErrorTrace* CWindowRenderer::storePendingWindowPosition()
{
    if (!isPositionChanged || !isWindowPositionStored || windowHandle == nullptr)
        return nullptr;
    // updateActualPosition keeps the last known place of a window it cannot measure: a window
    // that is gone must not stand in for where it was.
    const CWindowRenderer* owner = findOwnerRenderer();
    platform::PixelRect rect;
    if (owner == nullptr || owner->windowHandle == nullptr || !platform::getWindowRect(owner->windowHandle, rect) ||
        !platform::getWindowRect(windowHandle, rect))
        return nullptr;
    if (CErrorTrace* chain = onWinposStoreTimer())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

} // namespace qor
