/*
 * Ties a state object to its parent view for as long as it is attached. An object from create is
 * not yet usable as a state: initChilds must first find the view, read the name and register both.
 * detach reverses this with the stored name and view, before the base class lets go.
 */
#include "CViewState.h"

#include "CView.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CViewState";

} // namespace

CObject* CViewState::create(CObjectClass* record)
{
    CViewState* object = new CViewState();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

CErrorTrace* CViewState::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    view = dynamic_cast<CView*>(parent);
    if (view == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CViewState_initChilds_InvalidParent Parent object is not a view."));
    stateName = getAttr("state-name");
    if (stateName.isEmpty())
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CViewState_initChilds_NoStateName State name is empty."));
    if (CErrorTrace* chain = view->registerState(stateName, this))
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    return nullptr;
}

void CViewState::detach()
{
    // The view is null if initChilds did not run or found no view; then there is nothing to
    // remove.
    if (view != nullptr)
        view->removeState(stateName);
    view = nullptr;
    CObject::detach();
}

} // namespace qor
