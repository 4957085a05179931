/*
 * Makes definition objects tied to their class record, reads the layout flag during init, and
 * supplies the multi-band filter for each definition.
 */
#include "CAudioParamFilterMBDef.h"

#include "CAudioParamFilterMB.h"

#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

namespace qor {

CObject* CAudioParamFilterMBDef::create(CObjectClass* record)
{
    auto* object = new CAudioParamFilterMBDef();
    object->classRecord = record;
    // Points into the record itself, so the record has to outlive every definition made from it.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamFilterMBDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamFilterMBDef::init()
{
    if (CErrorTrace* chain = CAudioParamFilterDef::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isIso = getAttrBool(CString("is-iso"));
    return nullptr;
}

CAudioParamFilter* CAudioParamFilterMBDef::createFilter()
{
    return new CAudioParamFilterMB();
}

} // namespace qor
