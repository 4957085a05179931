/*
 * Decides whether a bypass state holds from one or two parameter values. applyChange filters
 * change records by group and stores them in one of the two copies; isActive reads the copies
 * back, tests them against ranges or single values and applies the inversion last.
 */
#include "CAudioBypassStateCopy.h"

#include "CAudioProcessBypassStateDef.h"

#include "Audio/CAudioParamChangeRecord.h"

#include <cmath>

namespace qor {

bool CAudioBypassStateCopy::applyChange(const CAudioParamChangeRecord& record, bool toSecond)
{
    const CAudioParamChange& change = record.change;
    // Either group 0 flag admits a group 0 change to whichever copy is addressed; read later picks
    // the group by the flag of the copy it reads.
    const bool reaches = change.group == groupIndex || change.isAllGroups() ||
                         (change.group == 0 && (definition->isGroup0 || definition->isAndGroup0));
    if (!reaches)
        return false;
    (toSecond ? second : first).storage.apply(change);
    return true;
}

double CAudioBypassStateCopy::read(const CAudioParamCopy& copy, bool group0, int32_t elementIndex) const
{
    const int32_t group = group0 ? 0 : groupIndex;
    const int32_t element = definition->isMultiband ? elementIndex : 0;
    const double* value = copy.storage.readElement(group, element);
    return value != nullptr ? *value : 0.0;
}

bool CAudioBypassStateCopy::isActive(int32_t elementIndex) const
{
    const CAudioProcessBypassStateDef& state = *definition;
    const double x = read(first, state.isGroup0, elementIndex);
    bool holds = false;
    if (state.andParam.isEmpty()) {
        holds = state.range.valid ? state.range.contains(x)
                                  : std::fabs(x - state.value) <= CAudioProcessBypassStateDef::kValueTolerance;
    } else {
        const double y = read(second, state.isAndGroup0, elementIndex);
        // Ranges count here when both are valid; with one alone, both parameters are compared with
        // their single values.
        if (state.range.valid && state.andRange.valid)
            holds = state.range.contains(x) && state.andRange.contains(y);
        else
            holds = std::fabs(x - state.value) <= CAudioProcessBypassStateDef::kValueTolerance &&
                    std::fabs(y - state.andValue) <= CAudioProcessBypassStateDef::kValueTolerance;
    }
    // The comparison flips the result when isInverted is set: a condition that holds then gives
    // false.
    return holds != state.isInverted;
}

} // namespace qor
