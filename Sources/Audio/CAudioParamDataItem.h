// CAudioParamDataItem: one string or raw value of a parameter whose data type is string (1) or raw
// (2). Such parameters hold, in each element, the id of an item in the item map (CAudioParamData)
// that travels with the values; the items themselves are these objects.
//
// Ownership: an item belongs to exactly one item map and is never shared; moving a value to
// another container clones the item (a clone shares the item's content, which never changes in
// place). No lock: the owner of the map serialises every access.
#pragma once

#include "Core/CCheckedObject.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CInputStream;
class COutputStream;

class CAudioParamDataItem : public CCheckedObject {
public:
    // Type codes; equal to the data type codes of CAudioParamFormat.
    static constexpr int32_t kTypeString = 1;
    static constexpr int32_t kTypeRaw = 2;

    CAudioParamDataItem() = default;
    CAudioParamDataItem(const CAudioParamDataItem&) = delete;
    CAudioParamDataItem& operator=(const CAudioParamDataItem&) = delete;
    virtual ~CAudioParamDataItem() = default;

    // A new item of the same class holding the same content (same character width), shared, not
    // copied; the caller owns it.
    virtual CAudioParamDataItem* clone() const = 0;
    // Writes the body: a string as a stream string, raw bytes as an int32 count and the bytes.
    [[nodiscard]] virtual CErrorTrace* write(COutputStream& stream) const = 0;
    // Replaces the content with a body read from stream. A count that is negative or exceeds the
    // bytes left fails before anything is allocated; after a failure the content is unspecified.
    [[nodiscard]] virtual CErrorTrace* read(CInputStream& stream) = 0;
    // kTypeString or kTypeRaw.
    virtual int32_t getType() const = 0;
};

} // namespace qor
