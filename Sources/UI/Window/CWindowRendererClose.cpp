// CWindowRenderer: closing its window through the shared window data's window closer.
#include "CWindowRenderer.h"

#include "UI/View/CView.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

namespace qor {

CErrorTrace* CWindowRenderer::onCloseWindow()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    if (CErrorTrace* chain = shared->closeWindow(this))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onPerformCloseWindow()
{
    if (isPopupWindow) {
        if (CWindowSharedData* shared = sharedData.get()) {
            if (CObject* opener =
                    shared->popupOpenerPath.isEmpty() ? nullptr : findObjectByPath(shared->popupOpenerPath)) {
                if (CErrorTrace* chain = opener->runEvent(CString("popup-closed")))
                    return passUpHere(chain, __LINE__);
            }
            shared->setPopup(nullptr, nullptr);
        }
    }
    // A move the store timer has not written yet is written as the window goes, while its owner is
    // still there to measure from: a window dragged and closed at once opens again where it was left.
    logErrorsAndDelete(storePendingWindowPosition());
    destroySystemWindow(true);
    // The tree goes later, through the event bridge: this close may run inside a handler of one
    // of its own views.
    if (rootView != nullptr)
        rootView->releaseBridgedChild();
    return nullptr;
}

} // namespace qor
