/*
 * Passes a child object's attributes to its parent view's colour-slot table once, at init, which
 * therefore needs the parent already set.
 */
#include "CViewColorSlot.h"

#include "CView.h"
#include "CViewColorSlots.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/View/CViewColorSlot";

} // namespace

CObject* CViewColorSlot::create(CObjectClass* record)
{
    CViewColorSlot* object = new CViewColorSlot();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

CErrorTrace* CViewColorSlot::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    view = dynamic_cast<CView*>(parent);
    if (view == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CViewColorSlot_init_InvalidParent Parent object is not a view."));
    // A view without a table is no error: init still succeeds and the attributes go unread. With
    // both absent, slot 0 gets the empty name.
    if (view->colorSlots != nullptr)
        view->colorSlots->defineImageSlot(getAttrInt("slot-index"), getAttr("color"));
    return nullptr;
}

} // namespace qor
