/*
 * Loads an image set by name and looks up single pictures in it for text views. attrFile either
 * records a name from the program's table in pendingFile or reads the set at once into imageSet;
 * loadedImageSet turns a waiting name into a set under the shared lock. findRange goes through
 * that same step, so a text view's lookup can be what triggers the read.
 */
#include "CImageSetObject.h"

#include "ResourceObjectPrivate.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Resources/CImageSetObject";

} // namespace

CImageSetObject::~CImageSetObject()
{
    delete imageSet;
}

CObject* CImageSetObject::create(CObjectClass* record)
{
    CImageSetObject* object = new CImageSetObject();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CImageSetObject::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("file", QOR_ATTR_SETTER(CImageSetObject, attrFile, kSourcePath));
}

CErrorTrace* CImageSetObject::attrFile(CAttrValue& value)
{
    if (deferProgramTableDataSet(*this, imageSet, pendingFile, value))
        return nullptr;
    // loadDataSetFile also returns null when it did nothing (read-only owner, empty name). The new
    // set is allocated before the old one is deleted, so only a real replacement changes the
    // pointer, and only then may the waiting name go.
    const CImageSet* before = imageSet;
    if (CErrorTrace* chain = loadDataSetFile(*this, imageSet, value))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (imageSet != before)
        pendingFile = CString();
    return nullptr;
}

CImageSet* CImageSetObject::loadedImageSet()
{
    return deferredDataSet(imageSet, pendingFile);
}

CImage* CImageSetObject::findRange(const CString& path, const CString& rangeName, bool fallback)
{
    CObject* shared = CObject::sharedObject();
    auto* object = dynamic_cast<CImageSetObject*>(shared != nullptr ? shared->findObjectByPath(path) : nullptr);
    const CImageSet* loaded = object != nullptr ? object->loadedImageSet() : nullptr;
    if (loaded == nullptr)
        return nullptr;
    const CImageSet& set = *loaded;
    int32_t index = 0;
    if (const CImageRange* range = set.findRange(rangeName)) {
        index = range->first;
    } else if (!rangeName.isEmpty()) {
        CImageSet::logRangeNotFound(rangeName);
    }
    if (CImage* image = index >= 0 ? set.image(index) : nullptr)
        return image;
    if (fallback && set.imageCount() > 0)
        return set.image(0);
    return nullptr;
}

} // namespace qor
