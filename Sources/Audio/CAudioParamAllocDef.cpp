/*
 * Builds and initialises the object behind one parameter allocation entry: create makes it and
 * ties it to its class record, then init reads its attributes and stops at the first failure.
 */
#include "CAudioParamAllocDef.h"

#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kParamNameAttr(CString::ConstantTag{}, "param-name");
const CString kIndexAttr(CString::ConstantTag{}, "index");
const CString kAllGroupsAttr(CString::ConstantTag{}, "use-all-groups");
const CString kAllElementsAttr(CString::ConstantTag{}, "use-all-elements");

} // namespace

CObject* CAudioParamAllocDef::create(CObjectClass* record)
{
    // The command map is borrowed from the class record, so the record must outlive the object.
    auto* object = new CAudioParamAllocDef();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamAllocDef::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamAllocDef::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    paramName = getAttr(kParamNameAttr);
    // This check comes before the remaining attributes are read, so a refused object keeps the
    // member defaults for index and both flags.
    if (paramName.isEmpty())
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    index = getAttrInt(kIndexAttr);
    useAllGroups = getAttrBool(kAllGroupsAttr);
    useAllElements = getAttrBool(kAllElementsAttr);
    paramDef = nullptr;
    scopeDef = nullptr;
    return nullptr;
}

} // namespace qor
