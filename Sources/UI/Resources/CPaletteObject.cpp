/*
 * Keeps a palette either as a loaded object or as a name waiting in pendingFile: attrFile sets one
 * of the two through the shared deferred-load helper, and loadedPalette exchanges a waiting name
 * for the object on first use.
 */
#include "CPaletteObject.h"

#include "ResourceObjectPrivate.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Resources/CPaletteObject";

} // namespace

CPaletteObject::~CPaletteObject()
{
    delete palette;
}

CObject* CPaletteObject::create(CObjectClass* record)
{
    CPaletteObject* object = new CPaletteObject();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CPaletteObject::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("file", QOR_ATTR_SETTER(CPaletteObject, attrFile, kSourcePath));
}

CErrorTrace* CPaletteObject::attrFile(CAttrValue& value)
{
    // A null chain does not prove that a palette is in memory: the name may only be waiting.
    if (CErrorTrace* chain = loadDeferredDataSetFile(*this, palette, pendingFile, value))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CPalette* CPaletteObject::loadedPalette()
{
    return deferredDataSet(palette, pendingFile);
}

} // namespace qor
