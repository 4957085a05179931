/*
 * Copies colour names from child objects into a map once, during initialisation, and then answers
 * index lookups from that map alone.
 */
#include "CColorSwatch.h"

namespace qor {

CObject* CColorSwatch::create(CObjectClass* record)
{
    CColorSwatch* object = new CColorSwatch();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

CErrorTrace* CColorSwatch::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    for (int i = 0; i < children.count(); ++i) {
        const CObject* child = children.getAs<CObject>(i);
        if (!child->getAttrBool(CString("is-color")))
            continue;
        // The signed index is cast to the unsigned key here and in colorName alike, so a negative
        // index such as -1 is still found.
        const int64_t index = child->getAttrInt(CString("index"));
        colors.findOrInsert(uint64_t(index))->value = child->getAttr(CString("color"));
    }
    return nullptr;
}

const CString& CColorSwatch::colorName(int64_t index) const
{
    const auto* node = colors.find(uint64_t(index));
    return node != nullptr ? node->value : g_emptyString;
}

} // namespace qor
