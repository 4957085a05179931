// CAudioParamCopy: a process's own copy of one parameter. The audio thread never reads a live
// parameter: the parameter collector queues time-stamped change records into the process's change
// queue and the process applies them to its copies when its clock reaches their time
// (CAudioProcessBase::advanceTime), so values change at exact frames and are read without a lock.
//
// param is the bound CAudioParam, or for a private copy (a parameter that is neither remapped nor
// global) the address of a key cell of the process; a private copy holds the definition's defaults
// and never changes. isGroup0 / isElement0: read group 0 / element 0 instead of the process's
// group / element. Read values with CAudioProcessBase::getParamValue.
//
// CAudioBoundParam is the node value of a process's bound-parameter map: the copy and the
// changed-groups mask of whoever bound it. The mask is an int32 of the binder: advanceTime ORs
// 1 << (group & 31) into it for every applied change of one group (all bits for a change of all
// groups); a relink sets it to -1; it is reset to 0 after rebuild has run.
//
// Ownership: bound copies belong to the process (its map nodes); copies made with bindParamCopy
// belong to the caller. Threading: the thread that processes the graph.
#pragma once

#include "Audio/CAudioParamStorage.h"

#include <cstdint>

namespace qor {

struct CAudioParamCopy {
    CAudioParamStorage storage;
    void* param = nullptr;
    bool isGroup0 = false;
    bool isElement0 = false;
};

struct CAudioBoundParam {
    CAudioParamCopy copy;
    int32_t* changedMask = nullptr;
};

} // namespace qor
