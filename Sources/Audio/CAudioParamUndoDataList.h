// CAudioParamUndoDataList: the steps of an undo history with its position. Each step is one owned
// undo record (with its label), oldest first; position is the number of steps in effect (0 .. count):
// steps 0 .. position - 1 are done, steps from position on were undone and can be redone.
//
// The history owns its live list; the master registry parks one list per program and the A/B
// snapshot keeps one, each owned by whoever holds it. Threading: no lock; the holder's lock guards it.
#pragma once

#include "CAudioParamUndoData.h"

#include "Core/COwnedPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioParamUndoDataList {
public:
    CAudioParamUndoDataList() = default;
    CAudioParamUndoDataList(const CAudioParamUndoDataList&) = delete;
    CAudioParamUndoDataList& operator=(const CAudioParamUndoDataList&) = delete;
    // Deletes the steps, newest first.
    ~CAudioParamUndoDataList() = default;

    int count() const { return steps.count(); }
    CAudioParamUndoData* at(int index) const { return steps.at(index); }

    // Becomes a deep copy of other (records and position).
    void assign(const CAudioParamUndoDataList& other);

    COwnedPtrArray<CAudioParamUndoData> steps;
    int32_t position = 0;
};

} // namespace qor
