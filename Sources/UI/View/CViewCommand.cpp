/*
 * Enters a described command in its parent view's event table and takes it out again, using the
 * "on-event" attribute as the key both times.
 */
#include "CViewCommand.h"

#include "CView.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CViewCommand";
const char kOnEvent[] = "on-event";

} // namespace

CObject* CViewCommand::create(CObjectClass* record)
{
    CViewCommand* object = new CViewCommand();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

CErrorTrace* CViewCommand::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    // The cast also gives null for a missing parent, so that fails with the same message.
    parentView = dynamic_cast<CView*>(parent);
    if (parentView == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CViewCommand_init_InvalidParent Parent object is not a view."));
    parentView->addCommand(getAttr(CString(kOnEvent)), this);
    return nullptr;
}

void CViewCommand::detach()
{
    if (parentView != nullptr)
        parentView->removeCommand(getAttr(CString(kOnEvent)), this);
    // With the pointer cleared, a repeated detach skips the table removal.
    parentView = nullptr;
    CObject::detach();
}

} // namespace qor
