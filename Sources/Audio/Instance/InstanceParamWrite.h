// The one-value write the instance makes to its host-state and settings-bound parameters: element 0
// of group 0 takes value, the rest of the row is replaced. The caller holds the parameter's lock in
// scope and has checked that the parameter is defined and holds numbers.
#pragma once

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamLock.h"

namespace qor {

inline void writeFirstElement(CAudioParam* param, CAudioParamLock& scope, double value, void* source,
                              const CAudioParamChangeContext& context)
{
    CAudioParamChange change;
    change.group = 0;
    change.first = 0;
    change.count = 1;
    change.replaceRest = true;
    change.source = source;
    change.format = param->values.format();
    change.values = &value;
    change.items = &param->values.items();
    param->setValues(change, &scope, context);
}

} // namespace qor
