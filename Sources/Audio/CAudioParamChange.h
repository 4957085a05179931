// CAudioParamChange: the description of one change of a parameter's values: one group (or all
// groups, kAllGroups), a range of elements, the new values with the format they were made for, and
// the originator. It is passed by value and owns nothing: values and items point into whoever built
// it (a storage row, a change record, a CAudioParamChangeBuffer, a local array) and must stay valid
// and unchanged while the change is written, copied or applied. It does not name its parameter.
//
// values: float data, count x elementSize doubles, element after element; string and raw data,
// count item ids (held as doubles) naming items of *items.
//
// Stream form (little-endian int32 unless said): group, first, count, replace-rest (1/0), element
// size, data type, single-group (1/0), single-element (1/0), definition version; then float data:
// count x element size doubles; string and raw data: count ids 1..count, then an item map
// (CAudioParamData) holding exactly those items. source is never written.
#pragma once

#include "CAudioParamFormat.h"

#include <cstdint>

namespace qor {

class CAudioParamChangeBuffer;
class CAudioParamData;
class CErrorTrace;
class CInputStream;
class COutputStream;

class CAudioParamChange {
public:
    // The group index that stands for all groups: the whole value set is replaced.
    static constexpr int32_t kAllGroups = 9999;
    // Limits of a change: group indices below kMaxGroupCount, and at most kMaxGroupValues values
    // (elements x element size) in the group a change writes, or kMaxGroupItems elements for
    // string and raw data, where every element is an item of its own. They bound what one change
    // can make a storage allocate (elements below the written range are filled without bytes of
    // the change behind them); the description and the host stay far below them.
    static constexpr int32_t kMaxGroupCount = 1024;
    static constexpr int32_t kMaxGroupValues = 1 << 20;
    static constexpr int32_t kMaxGroupItems = 1 << 16;
    // kMaxGroupItems for string and raw data, else kMaxGroupValues.
    static int32_t maxValues(const CAudioParamFormat& format)
    {
        return format.holdsItems() ? kMaxGroupItems : kMaxGroupValues;
    }

    int32_t group = 0;
    int32_t first = 0;
    int32_t count = 0;
    bool replaceRest = false;
    void* source = nullptr;
    CAudioParamFormat format;
    const double* values = nullptr;
    const CAudioParamData* items = nullptr;

    bool isAllGroups() const { return group == kAllGroups; }
    // Number of doubles behind values: count x element size (0 for a change that is not well
    // formed).
    int32_t valueCount() const;
    // Whether group, range and format keep the limits every user relies on: group kAllGroups or
    // 0 .. kMaxGroupCount - 1; first and count not negative; element size at least 1 (exactly 1
    // for string and raw data); data type 0, 1 or 2; (first + count) x element size at most
    // maxValues(format).
    bool hasValidShape() const;
    // hasValidShape, and values present when count is above 0 (items as well for string and raw
    // data). Changes that fail it are dropped by every receiver.
    bool isWellFormed() const;
    // Float data: every value is finite. String and raw data: true.
    bool hasFiniteValues() const;

    // Writes the stream form. String and raw data: each element's item is copied into a temporary
    // map under the ids 1, 2, ... (two elements naming one item become two items).
    [[nodiscard]] CErrorTrace* write(COutputStream& stream) const;
    // Fills this change from the stream form; values and items then point into buffer (whose item
    // map is not emptied first). source is left as it was. A change that breaks the limits of
    // isWellFormed, counts beyond the bytes left, non-finite values and ids missing from the item
    // map are refused with an error chain before anything is sized by them; after a failure the
    // change holds the header fields read so far and must be dropped.
    [[nodiscard]] CErrorTrace* read(CInputStream& stream, CAudioParamChangeBuffer& buffer);
};

} // namespace qor
