// CAudioParamUndoData: the record of one undoable action (an editor gesture, a preset or program
// activation, a rename, a master reset): for every parameter group the action changed, the group's
// values before the first change and after the last one. CAudioParam::setValues captures into the
// record its change context carries; the undo history takes the record over as a step and replays
// one side of it to move back or forth.
//
// A change of all groups (group kAllGroups) is captured as the shared row (a group record with
// index kAllGroups, placed first) and every group that exists, so that replaying the before side
// restores the whole set: the all-groups record first puts the shared row back, then each group
// record its own values.
//
// Ownership: whoever holds the record owns it and everything in it. Threading: no lock; the holder
// ensures that one action at a time writes to it (captures run under the changed parameter's lock).
#pragma once

#include "CAudioParamUndoParam.h"

#include "Core/CMap.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioParamStorage;

class CAudioParamUndoData {
public:
    using CParamMap = CMap<CString, CAudioParamUndoParam>;

    CAudioParamUndoData() = default;
    CAudioParamUndoData(const CString& label, bool isMergeable, int32_t mergeId)
        : label(label), isMergeable(isMergeable), mergeId(mergeId)
    {}
    CAudioParamUndoData(const CAudioParamUndoData&) = delete;
    CAudioParamUndoData& operator=(const CAudioParamUndoData&) = delete;

    // Records group's values before a change, unless the record already holds this parameter's
    // group (the first capture of an action wins). isAbsent: the group does not exist yet.
    void captureBefore(const CString& name, int32_t group, const CAudioParamStorage& storage, bool isAbsent);
    // Records group's values after a change, for a group captured before; nothing when the storage's
    // format changed since. isAbsent: the group no longer exists.
    void captureAfter(const CString& name, int32_t group, const CAudioParamStorage& storage, bool isAbsent);
    // Fills out with a pointer to the hostEdits map of every parameter, in name order, and sets its
    // count to the number of parameters (the array grows as needed and never shrinks its storage).
    void getHostEditMaps(CPtrArray& out);
    // Group records over all parameters.
    int groupRecordCount() const;
    // Whether every group record ends as it began (also when there is none): the action changed
    // no value.
    bool changesNothing() const;
    // Becomes a deep copy of other.
    void assign(const CAudioParamUndoData& other);

    CString label;
    bool isMergeable = false;
    int32_t mergeId = -1;
    CParamMap params;
};

} // namespace qor
