#include "CWinDrag.h"

#include "UI/Window/CHIDInfo.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CWinDrag";

CErrorTrace* passUpDrag(CErrorTrace* chain, int line, const CObject* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

} // namespace

CObject* CWinDrag::create(CObjectClass* record)
{
    CWinDrag* object = new CWinDrag();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CWinDrag::registerHandlers(CObjectClass* record)
{
    // The view's own names: "mouse-press", "mouse-move" and "mouse-release" reach the overrides
    // below through the view's virtual control events.
    CView::registerHandlers(record);
}

CErrorTrace* CWinDrag::init()
{
    if (CErrorTrace* chain = CFrame::init())
        return passUpDrag(chain, __LINE__, this);
    CView* root = rootView != nullptr ? rootView : this;
    windowTarget.setup(root, CString("window"), true);
    windowTarget.setReportMissing(true);
    isWindowDraggable = root->getAttrBool("is-window-draggable");
    return nullptr;
}

void CWinDrag::pointerPosition(double& x, double& y)
{
    const CHIDInfo* info = getHIDInfo();
    x = info != nullptr ? info->pointerX : 0.0;
    y = info != nullptr ? info->pointerY : 0.0;
}

CErrorTrace* CWinDrag::onMousePress(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-press"), &args))
        return passUpDrag(chain, __LINE__, this);
    if (!isWindowDraggable)
        return nullptr;
    CObject* window = windowTarget.resolve();
    if (window == nullptr)
        return nullptr;
    isDragging = true;
    startX = window->getAttrDouble("actual-x");
    startY = window->getAttrDouble("actual-y");
    pointerPosition(anchorX, anchorY);
    return nullptr;
}

CErrorTrace* CWinDrag::onMouseMove(CAttrMap& args)
{
    if (!isDragging || !isWindowDraggable)
        return nullptr;
    if (CErrorTrace* chain = runCommand(CString("mouse-move"), &args))
        return passUpDrag(chain, __LINE__, this);
    double x = 0.0, y = 0.0;
    pointerPosition(x, y);
    CObject* window = windowTarget.get();
    if (window == nullptr)
        return nullptr;
    if (CErrorTrace* chain = window->setAttrDouble(CString("x"), startX + (x - anchorX), true))
        return passUpDrag(chain, __LINE__, this);
    if (CErrorTrace* chain = window->setAttrDouble(CString("y"), startY + (y - anchorY), true))
        return passUpDrag(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CWinDrag::onMouseRelease(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-release"), &args))
        return passUpDrag(chain, __LINE__, this);
    return endDrag();
}

// A drag whose release never comes (a modal window opened while the button was held blocks this
// window) would otherwise go on following the pointer once the window takes input again. It ends
// before the cancel's own commands run, so that one of them failing leaves no drag running.
CErrorTrace* CWinDrag::onMouseCancel()
{
    if (CErrorTrace* chain = endDrag())
        return chain;
    if (CErrorTrace* chain = CFrame::onMouseCancel())
        return passUpDrag(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CWinDrag::endDrag()
{
    if (!isWindowDraggable)
        return nullptr;
    isDragging = false;
    CObject* window = windowTarget.resolve();
    if (window == nullptr)
        return nullptr;
    if (CErrorTrace* chain = window->runEvent(CString("constrain-window")))
        return passUpDrag(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
