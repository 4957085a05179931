#include "CAudioParamUndoGroup.h"

#include "CAudioParamChange.h"
#include "CAudioParamStorage.h"

namespace qor {

CAudioParamUndoGroup* CAudioParamUndoGroup::captureNew(int32_t group, const CAudioParamStorage& storage, bool isAbsent)
{
    auto* record = new CAudioParamUndoGroup();
    record->group = group;
    record->format = storage.format();
    record->beforeCount = record->copyValues(record->beforeValues, storage, isAbsent);
    return record;
}

void CAudioParamUndoGroup::captureAfter(const CAudioParamStorage& storage, bool isAbsent)
{
    if (storage.format() != format)
        return;
    if (format.holdsItems()) {
        for (double value : afterValues)
            items.removeItem(CAudioParamData::idFromValue(value));
    }
    afterCount = copyValues(afterValues, storage, isAbsent);
}

int32_t CAudioParamUndoGroup::copyValues(CInlineArray<double, 16>& side, const CAudioParamStorage& storage,
                                         bool isAbsent)
{
    side.release();
    if (isAbsent || !storage.isDefined() || storage.format().elementSize < 1)
        return 0;
    const double* source = nullptr;
    int32_t count = 0;
    if (group == CAudioParamChange::kAllGroups) {
        source = storage.sharedRow();
        count = storage.sharedElementCount();
    } else {
        source = storage.row(group);
        count = storage.elementCount(group);
    }
    if (count == 0 || source == nullptr)
        return 0;
    const int32_t n = count * storage.format().elementSize;
    if (!storage.format().holdsItems()) {
        side.assign(source, n);
        return count;
    }
    side.setCount(n, false);
    for (int32_t i = 0; i < n; ++i)
        side[i] = items.addItemCopyOrEmpty(CAudioParamData::idFromValue(source[i]), storage.items(),
                                           storage.format().dataType);
    return count;
}

void CAudioParamUndoGroup::assign(const CAudioParamUndoGroup& other)
{
    if (&other == this)
        return;
    group = other.group;
    format = other.format;
    beforeCount = other.beforeCount;
    afterCount = other.afterCount;
    beforeValues = other.beforeValues;
    afterValues = other.afterValues;
    items.assign(other.items);
}

} // namespace qor
