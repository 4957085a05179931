/*
 * Copies a change into storage the record owns and folds later changes of the same group into it.
 * Both create and merge write elements through copyElements, then call refreshPointers so that the
 * public change describes the record's own buffers. For formats that hold items the buffer stores
 * ids into m_items, so elements that are overwritten also have their items removed.
 */
#include "CAudioParamChangeRecord.h"

#include <algorithm>
#include <cstring>

namespace qor {

CAudioParamChangeRecord* CAudioParamChangeRecord::create(CAudioParam* param, const CAudioParamChange& change,
                                                         double time)
{
    auto* record = new CAudioParamChangeRecord();
    record->time = time;
    record->param = param;
    // This copies the source's pointers as well; they refer to the caller's data until
    // refreshPointers replaces them below.
    record->change = change;
    record->m_values.setCount(change.count * change.format.elementSize, false);
    record->copyElements(record->m_values.data(), change, 0, change.count);
    record->refreshPointers();
    return record;
}

void CAudioParamChangeRecord::release()
{
    // fetch_sub returns the count before the drop, so 1 marks the last holder. The acquire-release
    // order makes the other holders' writes visible before the delete.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CAudioParamChangeRecord::refreshPointers()
{
    change.values = change.count > 0 ? m_values.data() : nullptr;
    change.items = &m_items;
}

void CAudioParamChangeRecord::copyElements(double* dest, const CAudioParamChange& source, int32_t from, int32_t count)
{
    if (count <= 0)
        return;
    const int32_t size = source.format.elementSize;
    if (!source.format.holdsItems()) {
        std::memcpy(dest, source.values + static_cast<int64_t>(from) * size,
                    static_cast<size_t>(count) * static_cast<size_t>(size) * sizeof(double));
        return;
    }
    for (int32_t k = 0; k < count; ++k)
        dest[k] = m_items.addItemCopyOrEmpty(CAudioParamData::idFromValue(source.values[from + k]), *source.items,
                                             source.format.dataType);
}

void CAudioParamChangeRecord::removeItems(int32_t from, int32_t to)
{
    if (!change.format.holdsItems())
        return;
    for (int32_t i = from; i < to; ++i)
        m_items.removeItem(CAudioParamData::idFromValue(m_values[i]));
}

// Every refusal comes before the first write, which is what leaves the record unchanged on false.
bool CAudioParamChangeRecord::merge(const CAudioParamChange& later)
{
    if (later.format != change.format || !later.isWellFormed())
        return false;
    const int32_t size = change.format.elementSize;
    const int32_t v = change.first;
    const int32_t b = change.count;
    const int32_t u = later.first;
    const int32_t n = later.count;

    // Example: this record covers elements 2 to 5 (v 2, b 4) and the later one 4 to 8 (u 4, n 5).
    // Then w is 2 and t is 7: the items of the old elements 4 and 5 go, and the result starts at 2
    // with 7 elements.
    if (u > v) {
        // The later range starts inside or right after this one.
        if (u > v + b)
            return false;
        const int32_t w = u - v;
        const int32_t t = w + n;
        removeItems(w, std::min(b, t));
        if (later.replaceRest && t < b)
            removeItems(t, b);
        if (b < t) {
            m_values.setCount(t * size, true);
            change.count = t;
        }
        copyElements(m_values.data() + static_cast<int64_t>(w) * size, later, 0, n);
        if (later.replaceRest) {
            change.count = t;
            change.replaceRest = true;
        }
        refreshPointers();
        return true;
    }

    // Tested before the gap check below: a change that ends its group also discards this record's
    // elements when the two ranges don't touch.
    if (later.replaceRest) {
        // The later change starts at or before this one and ends its group: it replaces the record.
        removeItems(0, b);
        m_values.setCount(n * size, false);
        copyElements(m_values.data(), later, 0, n);
        change.first = u;
        change.count = n;
        change.replaceRest = true;
        refreshPointers();
        return true;
    }

    if (u + n < v)
        return false;
    const int32_t d = v - u;
    const int32_t t = d + b;
    // Example: this record covers 5 to 8 and the later one 3 to 6. Then d is 2, t is 6 and kept is
    // 2: four new values are followed by the old elements 7 and 8.
    if (n < t) {
        // The record reaches beyond the later change: its tail follows the new values.
        CInlineArray<double, 16> merged;
        merged.setCount(t * size, false);
        copyElements(merged.data(), later, 0, n);
        const int32_t kept = n - d;
        std::memcpy(merged.data() + static_cast<int64_t>(n) * size, m_values.data() + static_cast<int64_t>(kept) * size,
                    static_cast<size_t>(b - kept) * static_cast<size_t>(size) * sizeof(double));
        removeItems(0, kept);
        m_values = merged;
        change.count = t;
    } else {
        removeItems(0, b);
        m_values.setCount(n * size, false);
        copyElements(m_values.data(), later, 0, n);
        change.count = n;
    }
    change.first = u;
    refreshPointers();
    return true;
}

} // namespace qor
