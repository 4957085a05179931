/*
 * Builds a lookup table from integer index to filter generator out of an object's children. Each
 * item resolves its generator and index in its own init; the array then enters the items into its
 * table in initChilds, so the items must have been initialised by that time. Lookups afterwards go
 * from index to item to generator and change nothing. The table holds plain pointers to the child
 * items and does not delete them here.
 */
#include "Audio/Filters/CAudioFilterGenArray.h"

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

const CString kIndexAttr(CString::ConstantTag{}, "index");

} // namespace

CObject* CAudioFilterGenArray::create(CObjectClass* record)
{
    auto* object = new CAudioFilterGenArray();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterGenArray::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioFilterGenArray::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    for (int i = 0; i < children.count(); ++i) {
        // The cast gives null for children of other classes, which are passed over without an
        // error, as are negative indexes.
        auto* item = dynamic_cast<CAudioFilterGenArrayItem*>(children.getAs<CObject>(i));
        if (item == nullptr || item->index() < 0)
            continue;
        // The table grows to the highest index seen so far: items at 0 and then 3 give a count of
        // 4, with 1 and 2 left empty.
        if (item->index() >= m_entries.count())
            m_entries.setCount(item->index() + 1);
        *m_entries.at(item->index()) = item;
    }
    return nullptr;
}

CAudioFilterGen* CAudioFilterGenArray::getGenerator(int32_t index) const
{
    if (index < 0 || index >= m_entries.count())
        return nullptr;
    // A position inside the range can still be empty, hence the second null test.
    const auto* item = m_entries.getAs<CAudioFilterGenArrayItem>(index);
    return item != nullptr ? item->generator() : nullptr;
}

CObject* CAudioFilterGenArrayItem::create(CObjectClass* record)
{
    auto* object = new CAudioFilterGenArrayItem();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioFilterGenArrayItem::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioFilterGenArrayItem::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // An item is of use only to an array that collects it, so a misplaced one fails at load
    // instead of being ignored.
    if (dynamic_cast<CAudioFilterGenArray*>(parent) == nullptr)
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CAudioFilterGenArrayItem_init_InvalidParent CAudioFilterGenArray class "
                                   "parent expected."));
    m_generator = nullptr;
    if (CErrorTrace* chain = findObjectByAttr(m_generator, CAudioFilterGen::kItemGeneratorAttr, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    m_index = getAttrInt(kIndexAttr);
    return nullptr;
}

} // namespace qor
