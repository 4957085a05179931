// CAudioParamData: the item map of a container of parameter values. String and raw parameters keep
// an item id (a whole number held in a double) in each element; the id names an item of the map
// that travels with those values: a parameter's storages, every change record, a definition's
// default values, undo data. An id means something only within its own map: moving a value to
// another container copies the item into the target map under a fresh id.
//
// Ids: a map hands out lastId + 1 and never reuses an id by adding (removing the highest item does
// not lower lastId). Only load and assign set lastId otherwise, and afterwards lastId is at least
// every id held, so later additions never collide.
//
// Stream form (little-endian): int32 item count, then per item in ascending id order its int32 id,
// int32 type (1 string, 2 raw) and its body (stream string, or int32 byte count and the bytes).
// lastId is not part of it.
//
// Threading: no lock; the owner serialises every access (for a parameter's values, its lock).
#pragma once

#include "CAudioParamDataItem.h"

#include "Core/CByteBuffer.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>
#include <memory>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CAudioParamData : public CCheckedObject {
public:
    using CItemMap = CMap<int32_t, std::unique_ptr<CAudioParamDataItem>>;

    CAudioParamData() = default;
    CAudioParamData(const CAudioParamData&) = delete;
    CAudioParamData& operator=(const CAudioParamData&) = delete;
    // Deletes every item.
    ~CAudioParamData() = default;

    // The id a value names: rounded half away from zero; a value that is not finite or lies
    // outside the int32 range names 0, which a map never hands out.
    static int32_t idFromValue(double value);

    // Each adds a new item under lastId + 1 and returns that id.
    int32_t addString(const CString& text);
    int32_t addRaw(const CByteBuffer& bytes);
    int32_t addEmptyRaw();
    // A clone of source's item id under a new id (source may be this map; the copy is
    // independent). An id source does not hold adds nothing and returns 0.
    int32_t addItemCopy(int32_t id, const CAudioParamData& source);
    // As addItemCopy, but an id that source does not hold adds an empty item of dataType (an empty
    // string for 1, no bytes otherwise), so the result always names an item of this map. Used
    // wherever values move between containers.
    int32_t addItemCopyOrEmpty(int32_t id, const CAudioParamData& source, int32_t dataType);
    // Erases and deletes an item; an absent id changes nothing.
    void removeItem(int32_t id);
    // Deletes every item and sets lastId to 0.
    void clear();

    // The item, or null.
    const CAudioParamDataItem* find(int32_t id) const;
    // The text of a string item; the shared empty text for an absent id or a raw item.
    const CString& getString(int32_t id) const;
    // The bytes of a raw item; the shared empty buffer for an absent id or a string item.
    const CByteBuffer& getRaw(int32_t id) const;

    // Becomes a copy of other: other's lastId, every item cloned under the same id.
    void assign(const CAudioParamData& other);

    // Writes the stream form; stops at the first failing write and returns its chain.
    [[nodiscard]] CErrorTrace* save(COutputStream& stream) const;
    // Replaces the content with the stream form. A count of 0 or below gives an empty map. A type
    // other than 1 and 2 fails ("Unknown data type"); the items read before stay (lastId counts
    // the failing id too). Readers load into a temporary map and discard it on failure.
    [[nodiscard]] CErrorTrace* load(CInputStream& stream);

    int32_t lastId() const { return m_lastId; }
    int count() const { return m_items.count(); }
    const CItemMap& items() const { return m_items; }

    // The read-only answers of failed lookups.
    static const CByteBuffer& emptyBytes();

private:
    int32_t adopt(CAudioParamDataItem* item);

    int32_t m_lastId = 0;
    CItemMap m_items;
};

} // namespace qor
