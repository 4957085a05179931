// CAudioBypassStateCopy: a composite process's runtime copy of one bypass state of its definition
// (CAudioProcessBypassStateDef): the composite's group, the definition, and the composite's own
// copies of the state's parameters (second: bound to no parameter without "and-param"). The
// composite binds the copies (CAudioProcessBase::bindParamCopy), hands them the change records due
// in its rebuild (applyChange) and evaluates the state whenever it relinks (isActive).
//
// Reading a copy: group 0 with the state's "is-group0" ("is-and-group0" for the second), else the
// composite's group; element E (the composite's element) with "is-multiband", else element 0; the
// value is that element of the group's row, else of the shared row, else the shared row's first
// element; a copy without data, or with data but nothing to read there, reads 0.
//
// Ownership: owned by its composite; the definition belongs to the shared tree.
// Threading: the thread that processes the composite; no lock, no allocation while evaluating.
#pragma once

#include "CAudioParamCopy.h"

#include <cstdint>

namespace qor {

class CAudioParamChangeRecord;
class CAudioProcessBypassStateDef;

class CAudioBypassStateCopy {
public:
    CAudioBypassStateCopy(int32_t groupIndex, const CAudioProcessBypassStateDef* definition)
        : groupIndex(groupIndex), definition(definition)
    {}
    CAudioBypassStateCopy(const CAudioBypassStateCopy&) = delete;
    CAudioBypassStateCopy& operator=(const CAudioBypassStateCopy&) = delete;

    // Applies the record's change to the first copy (toSecond false) or the second one when the
    // change is for the composite's group, for all groups, or for group 0 while the state has
    // "is-group0" or "is-and-group0"; true when it was applied.
    bool applyChange(const CAudioParamChangeRecord& record, bool toSecond);
    // Whether the state is active for the composite's element elementIndex.
    bool isActive(int32_t elementIndex) const;

    int32_t groupIndex;
    const CAudioProcessBypassStateDef* definition;
    CAudioParamCopy first;
    CAudioParamCopy second;

private:
    double read(const CAudioParamCopy& copy, bool group0, int32_t elementIndex) const;
};

} // namespace qor
