/*
 * Keeps the string and raw items that parameter values name by id, and hands out those ids. Items
 * added singly go through adopt, which takes the next id from m_lastId, while assign and load keep
 * the ids they are given and then bring m_lastId up to match. Lookups go through find and answer
 * with a shared empty value when the id is absent or names the other type. Between maps items
 * travel as clones, so each map owns what it holds.
 */
#include "CAudioParamData.h"

#include "CAudioParamDataItemRaw.h"
#include "CAudioParamDataItemString.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/RoundHalfAway.h"

#include <cmath>

namespace qor {

namespace {

// Lives as long as the program, so a reference returned by a failed lookup does not depend on any
// map.
const CByteBuffer g_emptyBytes;

} // namespace

const CByteBuffer& CAudioParamData::emptyBytes()
{
    return g_emptyBytes;
}

int32_t CAudioParamData::idFromValue(double value)
{
    // Tested before rounding, because a NaN would pass both range comparisons below and reach the
    // cast.
    if (!std::isfinite(value))
        return 0;
    const double rounded = roundHalfAway(value);
    // The range is tested on the rounded value, since casting a double outside int32 is undefined.
    // For example 2147483647.4 rounds to 2147483647 and is kept, while 2147483647.5 rounds to
    // 2147483648 and gives 0.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<int32_t>(rounded);
}

int32_t CAudioParamData::adopt(CAudioParamDataItem* item)
{
    // Takes ownership of item. The id is counted up from m_lastId, not from the highest key, so
    // with items 1 and 2 left after 3 was removed the next id is 4.
    const int32_t id = m_lastId + 1;
    m_lastId = id;
    m_items.findOrInsert(id)->value.reset(item);
    return id;
}

int32_t CAudioParamData::addString(const CString& text)
{
    return adopt(new CAudioParamDataItemString(text));
}

int32_t CAudioParamData::addRaw(const CByteBuffer& bytes)
{
    return adopt(new CAudioParamDataItemRaw(bytes));
}

int32_t CAudioParamData::addEmptyRaw()
{
    return adopt(new CAudioParamDataItemRaw());
}

int32_t CAudioParamData::addItemCopy(int32_t id, const CAudioParamData& source)
{
    const CAudioParamDataItem* item = source.find(id);
    if (item == nullptr)
        return 0;
    // Cloned before adopting: when source is this map, adopting may not disturb the original.
    return adopt(item->clone());
}

int32_t CAudioParamData::addItemCopyOrEmpty(int32_t id, const CAudioParamData& source, int32_t dataType)
{
    if (const CAudioParamDataItem* item = source.find(id))
        return adopt(item->clone());
    if (dataType == CAudioParamDataItem::kTypeString)
        return adopt(new CAudioParamDataItemString());
    return adopt(new CAudioParamDataItemRaw());
}

void CAudioParamData::removeItem(int32_t id)
{
    if (CItemMap::CNode* node = m_items.find(id))
        m_items.erase(node);
}

void CAudioParamData::clear()
{
    m_items.clear();
    m_lastId = 0;
}

const CAudioParamDataItem* CAudioParamData::find(int32_t id) const
{
    const CItemMap::CNode* node = m_items.find(id);
    return node == nullptr ? nullptr : node->value.get();
}

const CString& CAudioParamData::getString(int32_t id) const
{
    const CAudioParamDataItem* item = find(id);
    if (item == nullptr || item->getType() != CAudioParamDataItem::kTypeString)
        return g_emptyString;
    return static_cast<const CAudioParamDataItemString*>(item)->text();
}

const CByteBuffer& CAudioParamData::getRaw(int32_t id) const
{
    const CAudioParamDataItem* item = find(id);
    if (item == nullptr || item->getType() != CAudioParamDataItem::kTypeRaw)
        return g_emptyBytes;
    return static_cast<const CAudioParamDataItemRaw*>(item)->bytes();
}

void CAudioParamData::assign(const CAudioParamData& other)
{
    if (&other == this)
        return;
    // The self check above is needed because this clear would otherwise delete the items about to
    // be cloned.
    m_items.clear();
    for (const auto& node : other.m_items)
        m_items.findOrInsert(node.key)->value.reset(node.value->clone());
    // Copied, not derived from the keys: if other holds 1 and 2 but has handed out up to 5, both
    // maps continue with 6.
    m_lastId = other.m_lastId;
}

CErrorTrace* CAudioParamData::save(COutputStream& stream) const
{
    if (CErrorTrace* chain = stream.writeInt32(m_items.count()))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    for (const auto& node : m_items) {
        // Each write runs only while chain is null, so the first failure skips the rest of the
        // item and is the one reported.
        CErrorTrace* chain = stream.writeInt32(node.key);
        if (chain == nullptr)
            chain = stream.writeInt32(node.value->getType());
        if (chain == nullptr)
            chain = node.value->write(stream);
        if (chain != nullptr)
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* CAudioParamData::load(CInputStream& stream)
{
    clear();
    int32_t count = 0;
    if (CErrorTrace* chain = stream.readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Items are made one at a time as their bytes arrive, so a count larger than the stream holds
    // ends at the first missing byte without a large allocation.
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        int32_t type = 0;
        CErrorTrace* chain = stream.readInt32(id);
        if (chain == nullptr) {
            // Keeps m_lastId at the highest id seen, whatever order the ids come in: after 7 and
            // then 3 it is 7, and the next added item gets 8.
            if (id > m_lastId)
                m_lastId = id;
            chain = stream.readInt32(type);
        }
        if (chain != nullptr)
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        CAudioParamDataItem* item = nullptr;
        if (type == CAudioParamDataItem::kTypeString)
            item = new CAudioParamDataItemString();
        else if (type == CAudioParamDataItem::kTypeRaw)
            item = new CAudioParamDataItemRaw();
        else
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioParamData_load_TypeError Unknown data type %1 encountered",
                               CString::fromInt(type));
        // The map owns the item before its body is read, so a failing read leaks nothing. An id
        // that occurs twice replaces the earlier item, and the map then holds fewer items than the
        // count read.
        m_items.findOrInsert(id)->value.reset(item);
        if (CErrorTrace* bodyChain = item->read(stream))
            return appendError(bodyChain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
