// CAudioParamUndoParam: what one undo record holds for one parameter: its captured groups, in the
// order of their first capture (a record of all groups, kAllGroups, always first), at most one per
// group index; and the host edit gestures the audio interface link opened for the parameter during
// the action (key: element index << 8 | group index), which the record itself never reads.
#pragma once

#include "CAudioParamUndoGroup.h"

#include "Core/CMap.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioParam;

class CAudioParamUndoParam {
public:
    CAudioParamUndoParam() = default;
    CAudioParamUndoParam(const CAudioParamUndoParam&) = delete;
    CAudioParamUndoParam& operator=(const CAudioParamUndoParam&) = delete;
    // Deletes the group records, newest first.
    ~CAudioParamUndoParam() { clearGroups(); }

    int groupCount() const { return groups.count(); }
    CAudioParamUndoGroup* groupAt(int index) const { return groups.getAs<CAudioParamUndoGroup>(index); }
    // The record of a group index, or null.
    CAudioParamUndoGroup* findGroup(int32_t group) const
    {
        for (int i = 0; i < groups.count(); ++i) {
            if (groupAt(i)->group == group)
                return groupAt(i);
        }
        return nullptr;
    }
    // Takes over a record at the end, or (front) before every other record.
    void adoptGroup(CAudioParamUndoGroup* record, bool front)
    {
        groups.append(record);
        if (!front)
            return;
        for (int i = groups.count() - 1; i > 0; --i)
            *groups.at(i) = groups.get(i - 1);
        *groups.at(0) = record;
    }
    void clearGroups()
    {
        for (int i = groups.count() - 1; i >= 0; --i) {
            CAudioParamUndoGroup* record = groupAt(i);
            groups.setCount(i);
            delete record;
        }
    }
    // Becomes a deep copy of other (groups with their values and items, host edits).
    void assign(const CAudioParamUndoParam& other)
    {
        if (&other == this)
            return;
        clearGroups();
        for (int i = 0; i < other.groupCount(); ++i) {
            auto* record = new CAudioParamUndoGroup();
            record->assign(*other.groupAt(i));
            groups.append(record);
        }
        hostEdits.clear();
        for (const auto& node : other.hostEdits)
            hostEdits.findOrInsert(node.key)->value = node.value;
    }

    CPtrArray groups; // owned CAudioParamUndoGroup*
    CMap<int32_t, CAudioParam*> hostEdits;
};

} // namespace qor
