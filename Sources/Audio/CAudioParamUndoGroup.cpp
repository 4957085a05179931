/*
 * Captures one group's values on both sides of an action and compares them. Both sides go through
 * one copy routine, which copies plain numbers as they are, and for item formats puts a copy of
 * each item into the record's own map and stores its id. The before side is taken once, at
 * creation, and fixes the format; each later capture in that format replaces the after side.
 */
#include "CAudioParamUndoGroup.h"

#include "CAudioParamChange.h"
#include "CAudioParamStorage.h"

#include <cstring>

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
    // Items of the previous after side leave the map first: copyValues empties the array, and with
    // the ids gone nothing could remove them any more.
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
    // The count is in elements, the array in single values: 4 elements of elementSize 2 give n =
    // 8, while 4 is returned.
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

bool CAudioParamUndoGroup::isUnchanged() const
{
    if (beforeCount != afterCount || beforeValues.count() != afterValues.count())
        return false;
    for (int32_t i = 0; i < beforeValues.count(); ++i) {
        const double before = beforeValues[i];
        const double after = afterValues[i];
        if (!format.holdsItems()) {
            if (before != after)
                return false;
            continue;
        }
        // Each capture adds its own item copies, so equal items may have different ids on the two
        // sides; only their contents tell.
        const int32_t a = CAudioParamData::idFromValue(before);
        const int32_t b = CAudioParamData::idFromValue(after);
        if (format.dataType == CAudioParamFormat::kString) {
            if (items.getString(a) != items.getString(b))
                return false;
            continue;
        }
        const CByteBuffer& x = items.getRaw(a);
        const CByteBuffer& y = items.getRaw(b);
        if (x.size() != y.size() ||
            (x.size() > 0 && std::memcmp(x.data(), y.data(), static_cast<size_t>(x.size())) != 0))
            return false;
    }
    return true;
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
    // The item values copied above are ids into other's map, so its items must come along.
    items.assign(other.items);
}

} // namespace qor
