// CAudioParamConsumer: the registration of one audio-side consumer of a parameter (a process that
// bound it): the change list that receives references to matching change records, the consumer's
// storage copy (seeded when it is added), its changed flag (set to 1 whenever a record is added),
// its group and element filters (-1: any), the next consumer of the same parameter, and a link left
// to the owner, which chains its registrations through it.
//
// The records come from the parameter's pool (CAudioParam) and go back there when the owner removes
// them (CAudioParam::removeConsumer). Audio-side state: touched without a lock, on the thread of the
// process calls (and while the graph is built or torn down).
#pragma once

#include "CAudioParamChange.h"

#include <cstdint>

namespace qor {

class CAudioParam;
class CAudioParamChangeList;
class CAudioParamStorage;

struct CAudioParamConsumer {
    CAudioParam* param = nullptr;
    CAudioParamChangeList* changeList = nullptr;
    CAudioParamStorage* storage = nullptr;
    uint8_t* changedFlag = nullptr;
    int32_t groupFilter = -1;
    int32_t elementFilter = -1;
    CAudioParamConsumer* next = nullptr;
    CAudioParamConsumer* nextOfOwner = nullptr;

    // Whether a record of this change reaches the consumer: a change of all groups always does;
    // otherwise its group must be the filtered one (any with -1, or group 0 of a single-group
    // parameter), and then the element filter must be -1, or the change single-element starting at
    // 0, or the filtered element at or after the change's first and either below its end or the
    // change replace-rest.
    bool matches(const CAudioParamChange& change) const
    {
        if (change.isAllGroups())
            return true;
        const bool groupMatches =
            groupFilter == -1 || change.group == groupFilter || (change.format.isSingleGroup && change.group == 0);
        if (!groupMatches)
            return false;
        if (elementFilter == -1 || (change.format.isSingleElement && change.first == 0))
            return true;
        return elementFilter >= change.first &&
               (change.replaceRest ||
                static_cast<int64_t>(elementFilter) < static_cast<int64_t>(change.first) + change.count);
    }
};

} // namespace qor
