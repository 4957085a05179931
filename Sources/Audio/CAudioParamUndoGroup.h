// CAudioParamUndoGroup: what one undo record captured of one group of one parameter: the group's
// values before the action's first change and after its last change, in the format the storage
// had at the first capture. String and raw values are ids into the record's own item map, which
// holds copies of the items: the record never shares items with a storage.
//
// The group index kAllGroups (9999) stands for the shared row of the storage: a record of a change
// of all groups keeps the shared row under that index, so that replaying the record puts it back.
#pragma once

#include "CAudioParamData.h"
#include "CAudioParamFormat.h"
#include "CInlineArray.h"

#include <cstdint>

namespace qor {

class CAudioParamStorage;

class CAudioParamUndoGroup {
public:
    CAudioParamUndoGroup() = default;
    CAudioParamUndoGroup(const CAudioParamUndoGroup&) = delete;
    CAudioParamUndoGroup& operator=(const CAudioParamUndoGroup&) = delete;

    // A new record of group in storage's format, its before side captured (count 0 when isAbsent,
    // when the storage is not defined, or when the group does not exist or holds no elements).
    static CAudioParamUndoGroup* captureNew(int32_t group, const CAudioParamStorage& storage, bool isAbsent);
    // Replaces the after side with the group's values now, unless the storage's format differs from
    // the captured one (then the after side stays as it was).
    void captureAfter(const CAudioParamStorage& storage, bool isAbsent);
    // Becomes a deep copy of other.
    void assign(const CAudioParamUndoGroup& other);
    // Whether the after side holds the values of the before side (item values compared by their
    // texts or bytes): the action left the group as it found it.
    bool isUnchanged() const;

    int32_t group = 0;
    CAudioParamFormat format;
    int32_t beforeCount = 0;
    int32_t afterCount = 0;
    CInlineArray<double, 16> beforeValues;
    CInlineArray<double, 16> afterValues;
    CAudioParamData items;

private:
    // Copies the group's values (or the shared row for kAllGroups) into side; returns the count.
    int32_t copyValues(CInlineArray<double, 16>& side, const CAudioParamStorage& storage, bool isAbsent);
};

} // namespace qor
