// CView: closing its window, and its answer when a window closer asks.
#include "CView.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CView";

CErrorTrace* passUpView(CErrorTrace* chain, int line, const CView* view)
{
    return appendError(chain, CString(kSourcePath), line, view->fullName, g_emptyString);
}

} // namespace

CErrorTrace* CView::onCloseWindow()
{
    const CView* root = rootView != nullptr ? rootView : this;
    const CString& path = root->getAttr("window");
    CObject* window = path.isEmpty() ? nullptr : findObjectByPath(path);
    if (window == nullptr)
        return nullptr;
    CAttrMap none;
    if (CErrorTrace* chain = window->runEvent(CString("close-window"), none))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CView::onPreCloseWindow(CAttrMap& args)
{
    return answerCloseWindow(args, true);
}

CErrorTrace* CView::answerCloseWindow(CAttrMap& args, bool confirm)
{
    const int32_t queueId = args[CString("queue-id")].getInt(0);
    const CString closerPath(args[CString("window-closer")].toString());
    CObject* closer = nullptr;
    if (CErrorTrace* chain = findObjectChecked(closer, closerPath))
        return passUpView(chain, __LINE__, this);
    CAttrMap answer;
    answer[CString("queue-id")].setInt(queueId);
    answer[CString("window")].setText(fullName);
    const CString command(confirm ? "confirm-close-window" : "deny-close-window");
    if (CErrorTrace* chain = closer->runEvent(command, answer))
        return passUpView(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
