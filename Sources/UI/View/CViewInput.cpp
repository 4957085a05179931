// CView: the control events (pointer, keyboard, focus) with their base behaviour, and the pointer
// operations through the editor's shared pointer state.
#include "CView.h"

#include "UI/Window/CHIDInfoUpdateHandler.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

// Source path put into the error chains built here; together with the line number it tells where a
// failure passed through.
const char kSourcePath[] = "Sources/UI/View/CViewInput";
const char kHoverState[] = "hover";

// Expects a real chain: callers test for null first, because null is the success result of the
// event methods.
CErrorTrace* passUpInput(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

// Runs the view's described commands for an event (with the event's record, or none).
CErrorTrace* runFor(CView* view, const char* event, CAttrMap* args, int line)
{
    if (CErrorTrace* chain = view->runCommand(CString(event), args))
        return passUpInput(chain, line, view);
    return nullptr;
}

} // namespace

// --- control events ----------------------------------------------------------------------------------

CErrorTrace* CView::attrIsClickThrough(CAttrValue& value)
{
    isClickThrough = value.getBool(false);
    return nullptr;
}

// The focus and key events have no base action: null reports success and no described command runs
// here.
CErrorTrace* CView::onBlur()
{
    return nullptr;
}

CErrorTrace* CView::onFocus(CAttrMap&)
{
    return nullptr;
}

CErrorTrace* CView::onKeyPress(CAttrMap&)
{
    return nullptr;
}

CErrorTrace* CView::onKeyRelease(CAttrMap&)
{
    return nullptr;
}

// The cancel events carry no record, so their commands run with null arguments, while move, press
// and release hand theirs on.
CErrorTrace* CView::onMouseCancel()
{
    return runFor(this, "mouse-cancel", nullptr, __LINE__);
}

CErrorTrace* CView::onMouseCancelR()
{
    return runFor(this, "mouse-cancel-r", nullptr, __LINE__);
}

// The command runs before the hover state is set, so an error in the command returns with the
// states untouched. runFor has already added this view to that chain, which is why it is returned
// as it is.
CErrorTrace* CView::onMouseEnter()
{
    if (CErrorTrace* chain = runFor(this, "mouse-enter", nullptr, __LINE__))
        return chain;
    if (CErrorTrace* chain = setStates(CString(kHoverState), false))
        return passUpInput(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::onMouseExit()
{
    if (CErrorTrace* chain = runFor(this, "mouse-exit", nullptr, __LINE__))
        return chain;
    if (CErrorTrace* chain = unsetStates(CString(kHoverState), false))
        return passUpInput(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::onMouseTopExit()
{
    return nullptr;
}

CErrorTrace* CView::onMouseMove(CAttrMap& args)
{
    return runFor(this, "mouse-move", &args, __LINE__);
}

CErrorTrace* CView::onMousePress(CAttrMap& args)
{
    return runFor(this, "mouse-press", &args, __LINE__);
}

CErrorTrace* CView::onMousePressR(CAttrMap& args)
{
    return runFor(this, "mouse-press-r", &args, __LINE__);
}

CErrorTrace* CView::onMouseRelease(CAttrMap& args)
{
    return runFor(this, "mouse-release", &args, __LINE__);
}

CErrorTrace* CView::onMouseReleaseR(CAttrMap& args)
{
    return runFor(this, "mouse-release-r", &args, __LINE__);
}

CErrorTrace* CView::onMouseWheel(CAttrMap&)
{
    return nullptr;
}

CErrorTrace* CView::onMouseXbuttonPress(CAttrMap&)
{
    return nullptr;
}

CErrorTrace* CView::onMouseXbuttonRelease(CAttrMap&)
{
    return nullptr;
}

// Focus is given up through the window's event, not by changing this view. A view without a window
// has nothing to release and reports success.
CErrorTrace* CView::releaseFocus()
{
    CObject* window = windowObject();
    if (window == nullptr)
        return nullptr;
    if (CErrorTrace* chain = window->runEvent(CString("focus-lost")))
        return passUpInput(chain, __LINE__, this);
    return nullptr;
}

// --- pointer -----------------------------------------------------------------------------------------

CObject* CView::windowObject() const
{
    // A view with no rootView is treated as its own root, so the lookup also works on the root
    // itself. The window path is kept only as the root's attribute.
    const CView* root = rootView != nullptr ? rootView : this;
    const CString& path = root->getAttr(CString("window"));
    return path.isEmpty() ? nullptr : findObjectByPath(path);
}

platform::WindowHandle CView::getWindowHandle()
{
    // dynamic_cast of a null pointer gives null, so a missing window and an object of another
    // class both end in a null handle.
    CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(windowObject());
    return renderer != nullptr ? renderer->windowHandle : nullptr;
}

bool CView::getCursorPosInView(double& x, double& y, bool useClip)
{
    // These values remain when there is no open window or no pointer state. Past that point x and
    // y hold real coordinates even if the result is false.
    x = y = -1.0;
    CWindowRenderer* renderer = dynamic_cast<CWindowRenderer*>(windowObject());
    CHIDInfo* info = getHIDInfo();
    if (renderer == nullptr || !renderer->isWindowOpen || info == nullptr)
        return false;
    // The window's origin is refreshed before it is subtracted below; an error is only logged and
    // the calculation goes on.
    logErrorsAndDelete(renderer->updateActualPosition());
    const CRealRect& rect = useClip ? windowRect : totalRect;
    // Screen to view: pointer 500, window at 100 and rectangle at 50 give 350. The origin is that
    // of the chosen rectangle, so useClip can change x and y as well as the result.
    x = info->pointerX - renderer->actualX - rect.x;
    y = info->pointerY - renderer->actualY - rect.y;
    // The 0.01 margin makes both edges count as inside: 0 and exactly the width pass.
    return x > -0.01 && y > -0.01 && x < rect.width + 0.01 && y < rect.height + 0.01;
}

CHIDInfo* CView::getHIDInfo()
{
    CWindowSharedData* shared = dynamic_cast<CWindowSharedData*>(findObjectByPath(CString("ui.window-shared-data")));
    // Points into the shared object, which keeps ownership; callers must test for null.
    return shared != nullptr ? &shared->hidInfo : nullptr;
}

void CView::setCursorPos(double x, double y, bool ignoreNextMove)
{
    // Written as a negated comparison so that NaN is refused too; x < 0.0 would let it through.
    if (!(x >= 0.0) || !(y >= 0.0))
        return;
    CHIDInfo* info = getHIDInfo();
    if (info == nullptr)
        return;
    info->pointerX = info->framePointerX = x;
    info->pointerY = info->framePointerY = y;
    for (int i = 0; i < info->updateHandlers.count(); ++i)
        info->updateHandlers.getAs<CHIDInfoUpdateHandler>(i)->onCursorPosSet();
    // Set before the platform call so that it is in place when the resulting move is handled.
    // Passing false clears a flag left by an earlier call.
    pointerWarpFlag() = ignoreNextMove;
    // The shared state keeps the fraction while the platform gets whole pixels: 10.5 becomes 11.
    platform::setCursorPos(roundHalfAwayToInt32(x), roundHalfAwayToInt32(y));
}

void CView::setCursorPosInView(double x, double y, bool ignoreNextMove)
{
    CObject* window = windowObject();
    if (window == nullptr)
        return;
    logErrorsAndDelete(window->runEvent(CString("update-window-origin")));
    // Reverse of getCursorPosInView without clipping: window at 100, x of 20 and rectangle at 50
    // give 170. A negative sum is dropped by setCursorPos.
    const double screenX = window->getAttrDouble("actual-x") + x + totalRect.x;
    const double screenY = window->getAttrDouble("actual-y") + y + totalRect.y;
    setCursorPos(screenX, screenY, ignoreNextMove);
}

void CView::setCursorVisible(bool visible)
{
    CHIDInfo* info = getHIDInfo();
    // Without the equality test each repeated call would reach the platform again.
    if (info == nullptr || info->isPointerVisible == visible)
        return;
    info->isPointerVisible = visible;
    platform::showCursor(visible);
}

CErrorTrace* CView::requestScrollerUpdate()
{
    if (CErrorTrace* chain = notify(CString("update-scroller"), false))
        return passUpInput(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::forwardMouseWheel(CAttrMap& args)
{
    if (!isScrollable)
        return nullptr;
    // The path is relative to this view. A scrollable view without a vertical bar ignores the
    // wheel and reports success.
    CView* bar = dynamic_cast<CView*>(findObjectByPath(CString(".scroller-v.bar")));
    if (bar == nullptr)
        return nullptr;
    if (CErrorTrace* chain = bar->runEvent(CString("mouse-wheel"), args))
        return passUpInput(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
