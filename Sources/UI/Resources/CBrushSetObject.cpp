/*
 * Holds a brush set for the shared tree, loading it when the "file" attribute is set and freeing
 * it with the object.
 */
#include "CBrushSetObject.h"

#include "ResourceObjectPrivate.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Resources/CBrushSetObject";

} // namespace

CBrushSetObject::~CBrushSetObject()
{
    // Still null when no file was ever loaded, which delete accepts.
    delete brushSet;
}

CObject* CBrushSetObject::create(CObjectClass* record)
{
    CBrushSetObject* object = new CBrushSetObject();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CBrushSetObject::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("file", QOR_ATTR_SETTER(CBrushSetObject, attrFile, kSourcePath));
}

CErrorTrace* CBrushSetObject::attrFile(CAttrValue& value)
{
    // loadDataSetFile works on the member itself, and a failure gains this object's name on its
    // way up.
    if (CErrorTrace* chain = loadDataSetFile(*this, brushSet, value))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
