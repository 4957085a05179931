/*
 * Keeps a parameter's values as one block of doubles per group, plus a shared row that answers for
 * elements a group does not hold. For item data the doubles are ids into m_items, so code that
 * drops or overwrites a value must also remove its item. Changes enter through apply, which checks
 * them and passes them to writeGroup; load and the all-groups case call writeGroup directly. A
 * format must be set by reset, initFromInfo or an all-groups change before single groups can be
 * written. Nothing here takes a lock.
 */
#include "CAudioParamStorage.h"

#include "CAudioParamChange.h"
#include "CAudioParamInfo.h"
#include "CAudioParamStreamPrivate.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemPool.h"
#include "Core/COutputStream.h"

#include <algorithm>
#include <cstring>

namespace qor {

namespace {

// Takes the line from the caller, so the trace points at the failing call and not at this helper.
[[nodiscard]] CErrorTrace* passUpHere(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

} // namespace

CAudioParamStorage::~CAudioParamStorage()
{
    clear();
}

// Leaves no groups and no shared row, so readElement returns null until values are written.
void CAudioParamStorage::reset(const CAudioParamFormat& format)
{
    clear();
    m_format = format;
    m_defined = true;
}

// Rows own raw blocks, so each is freed before m_rows lets go of the pointers. The format and the
// defined flag stay as they were.
void CAudioParamStorage::clear()
{
    for (CRow& row : m_rows)
        freeRow(row);
    m_rows.release();
    m_items.clear();
    m_sharedRow.release();
}

// Does not touch m_items: the caller removes the row's items first, as setGroupCount does, or
// empties the whole map, as clear does.
void CAudioParamStorage::freeRow(CRow& row)
{
    if (row.block != nullptr)
        memFree(row.block);
    row.block = nullptr;
    row.count = 0;
    row.capacity = 0;
}

int32_t CAudioParamStorage::elementCount(int32_t group) const
{
    if (group < 0 || group >= m_rows.count())
        return 0;
    return m_rows[group].count;
}

// Null for a group that is out of range or has no elements, even if its block still has capacity.
const double* CAudioParamStorage::row(int32_t group) const
{
    if (elementCount(group) == 0)
        return nullptr;
    return m_rows[group].block;
}

int32_t CAudioParamStorage::sharedElementCount() const
{
    // The shared row is counted in values: 6 values at element size 2 are 3 elements. The size
    // test also prevents a division by zero.
    return m_format.elementSize > 0 ? m_sharedRow.count() / m_format.elementSize : 0;
}

// Looks in the group, then at the same index in the shared row, then at shared element 0. With 2
// elements in the group and 3 shared, element 1 comes from the group, element 2 from shared
// element 2 and element 5 from shared element 0. The pointer goes stale when the set changes.
const double* CAudioParamStorage::readElement(int32_t group, int32_t element) const
{
    if (!m_defined || m_format.elementSize < 1)
        return nullptr;
    const int32_t size = m_format.elementSize;
    if (element >= 0 && element < elementCount(group))
        return m_rows[group].block + static_cast<int64_t>(element) * size;
    const int32_t shared = sharedElementCount();
    if (shared == 0)
        return nullptr;
    const int32_t index = element >= 0 && element < shared ? element : 0;
    return m_sharedRow.data() + static_cast<int64_t>(index) * size;
}

void CAudioParamStorage::setGroupCount(int32_t n)
{
    if (n < 0)
        n = 0;
    while (m_rows.count() > n) {
        CRow& last = m_rows[m_rows.count() - 1];
        // The ids are stored in the block, so the items have to go before the block is freed.
        if (m_format.holdsItems())
            removeItems(last, 0, last.count);
        freeRow(last);
        m_rows.setCount(m_rows.count() - 1);
    }
    if (n > m_rows.count())
        m_rows.setCount(n);
}

// Grows to exactly the requested size and copies just the row.count elements in use; the caller
// fills the rest. Pointers into the old block are invalid afterwards. A request for 0 elements on
// a new row leaves the block null.
void CAudioParamStorage::reserveElements(CRow& row, int32_t elements)
{
    if (elements <= row.capacity)
        return;
    const size_t size = static_cast<size_t>(m_format.elementSize);
    auto* block = static_cast<double*>(memAlloc(static_cast<size_t>(elements) * size * sizeof(double)));
    if (row.count > 0)
        std::memcpy(block, row.block, static_cast<size_t>(row.count) * size * sizeof(double));
    if (row.block != nullptr)
        memFree(row.block);
    row.block = block;
    row.capacity = elements;
}

// Covers from up to but not including to; an empty or reversed range does nothing. Indexing by
// element relies on item data holding a single id per element.
void CAudioParamStorage::removeItems(const CRow& row, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i)
        m_items.removeItem(CAudioParamData::idFromValue(row.block[i]));
}

void CAudioParamStorage::fillFromShared(double* dest, int32_t element)
{
    const int32_t size = m_format.elementSize;
    const int32_t shared = sharedElementCount();
    if (shared == 0) {
        // No source value: zeros; for string and raw data id 0, the empty item, which costs nothing
        // (a change far into a group of an empty set would otherwise make one item per element).
        for (int32_t j = 0; j < size; ++j)
            dest[j] = 0.0;
        return;
    }
    // Same fallback as readElement, so filling a gap does not change what was read there before:
    // with 3 shared elements, element 4 takes shared element 0.
    const int32_t index = element < shared ? element : 0;
    const double* source = m_sharedRow.data() + static_cast<int64_t>(index) * size;
    if (!m_format.holdsItems()) {
        std::memcpy(dest, source, static_cast<size_t>(size) * sizeof(double));
        return;
    }
    const int32_t id = CAudioParamData::idFromValue(source[0]);
    // Each filled element gets its own entry through addItemCopy, because removeItems later drops
    // entries element by element. An id without an item becomes 0.
    dest[0] = m_items.find(id) != nullptr ? m_items.addItemCopy(id, m_items) : 0;
}

// An all-groups change replaces the whole set and may bring a new format. A single-group change
// must match the current format and keep the total bound. A change that fails a test is dropped
// without a report to the caller.
void CAudioParamStorage::apply(const CAudioParamChange& change)
{
    if (!change.isWellFormed())
        return;
    if (change.isAllGroups()) {
        // The change may have been built from this storage's own values; they are gone after clear.
        CInlineArray<double, 16> values;
        values.assign(change.values, change.count * change.format.elementSize);
        CAudioParamData ownItems;
        CAudioParamChange copy = change;
        copy.values = values.data();
        // Ids mean something only together with their map, so a change that points at m_items
        // needs a copy of the map as well as of the values.
        if (change.items == &m_items) {
            ownItems.assign(m_items);
            copy.items = &ownItems;
        }
        clear();
        m_format = copy.format;
        m_defined = true;
        // The values become both the shared row and group 0. After 1, 2 at element size 1, group 3
        // has no row of its own but still reads 2 at element 1 and 1 at element 5.
        setSharedRow(copy.values, values.count(), copy.items != nullptr ? *copy.items : ownItems);
        writeGroup(0, copy);
        return;
    }
    if (!m_defined || change.format != m_format || !keepsTotalBound(change))
        return;
    writeGroup(change.group, change);
}

bool CAudioParamStorage::keepsTotalBound(const CAudioParamChange& change) const
{
    int64_t before = 0;
    for (int32_t g = 0; g < m_rows.count(); ++g)
        before += m_rows[g].count;
    const int64_t old = change.group < m_rows.count() ? m_rows[change.group].count : 0;
    const int64_t end = static_cast<int64_t>(change.first) + change.count;
    // Replaces this group's old length with its new one. With groups of 4 and 3 elements, writing
    // 5 elements from index 2 into the second gives 7 - 3 + 7 = 11; with replaceRest and an end of
    // 1 it gives 7 - 3 + 1 = 5. The sums are 64-bit so that large counts do not overflow.
    const int64_t after = before - old + (change.replaceRest || end > old ? end : old);
    // A set loaded beyond the bound (its bytes were there) still takes changes that do not grow it.
    return after <= before || after * m_format.elementSize <= CAudioParamChange::maxValues(m_format);
}

// Makes no checks of its own: the group must be 0 or more and the change must be in this set's
// format. In a row of 2 elements, writing 2 from index 5 first fills elements 2 to 4 from the
// shared row, then grows to 7 and writes 5 and 6.
void CAudioParamStorage::writeGroup(int32_t group, const CAudioParamChange& change)
{
    if (group >= m_rows.count())
        setGroupCount(group + 1);
    const int32_t size = m_format.elementSize;
    const bool itemData = m_format.holdsItems();

    // Below the written range the group takes the shared values.
    {
        CRow& row = m_rows[group];
        if (row.count < change.first) {
            reserveElements(row, change.first);
            for (int32_t i = row.count; i < change.first; ++i)
                fillFromShared(row.block + static_cast<int64_t>(i) * size, i);
            row.count = change.first;
        }
    }

    CRow& row = m_rows[group];
    const int32_t end = change.first + change.count;
    const int32_t old = row.count;
    // Must run while the old ids are still in the block. For a write to elements 1 and 2 of a row
    // of 5 it removes items 1 and 2, or 1 to 4 with replaceRest. Elements past the written range
    // otherwise stay.
    if (itemData)
        removeItems(row, change.first, change.replaceRest ? old : std::min(end, old));
    if (end > old) {
        reserveElements(row, end);
        row.count = end;
    } else if (change.replaceRest) {
        row.count = end;
    }

    // The block is still null when an empty change meets a new group, so no offset is added to it.
    double* dest = row.block == nullptr ? nullptr : row.block + static_cast<int64_t>(change.first) * size;
    if (!itemData) {
        if (change.count > 0)
            std::memcpy(dest, change.values, static_cast<size_t>(change.count) * size * sizeof(double));
        return;
    }
    // The ids in the change belong to its own map; each item is entered into m_items and the id it
    // gets there is stored.
    for (int32_t k = 0; k < change.count; ++k)
        dest[k] = m_items.addItemCopyOrEmpty(CAudioParamData::idFromValue(change.values[k]), *change.items,
                                             m_format.dataType);
}

// length counts values, not elements. The old row's items are removed first, so items must not be
// this set's own map; apply passes a copy in that case. An empty row leaves no fallback values.
void CAudioParamStorage::setSharedRow(const double* row, int32_t length, const CAudioParamData& items)
{
    if (m_format.holdsItems()) {
        for (double value : m_sharedRow)
            m_items.removeItem(CAudioParamData::idFromValue(value));
    }
    m_sharedRow.release();
    if (length <= 0 || row == nullptr)
        return;
    m_sharedRow.setCount(length, false);
    if (!m_format.holdsItems()) {
        std::memcpy(m_sharedRow.data(), row, static_cast<size_t>(length) * sizeof(double));
        return;
    }
    for (int32_t i = 0; i < length; ++i)
        m_sharedRow[i] = m_items.addItemCopyOrEmpty(CAudioParamData::idFromValue(row[i]), items, m_format.dataType);
}

// The shared row comes from default row 0 whatever the filters say; the filters choose which
// groups also get rows of their own. With groupFilter 2, groups 0 and 1 exist but are empty and
// read the shared values.
void CAudioParamStorage::initFromInfo(const CAudioParamInfo& info, int32_t groupFilter, int32_t elementFilter)
{
    clear();
    m_format = info.format;
    m_defined = true;
    const int32_t size = m_format.elementSize;
    const CAudioParamValueRow* first = info.defaultRow(0);
    if (size < 1 || first == nullptr)
        return;
    setSharedRow(first->data(), first->count(), info.items);
    for (int32_t i = 0; i < info.defaultRows.count(); ++i) {
        if (groupFilter != -1 && i != groupFilter)
            continue;
        const CAudioParamValueRow& defaults = *info.defaultRows.at(i);
        const int32_t available = defaults.count() / size;
        CAudioParamChange change;
        change.group = i;
        change.first = 0;
        // An element filter keeps the elements up to and including it, so the index stays the
        // same: filter 3 of 8 writes 4 elements. A filter of 8 or more writes all 8.
        change.count =
            elementFilter != -1 && elementFilter >= 0 && elementFilter < available ? elementFilter + 1 : available;
        change.replaceRest = true;
        change.format = m_format;
        change.values = defaults.data();
        change.items = &info.items;
        apply(change);
    }
}

void CAudioParamStorage::clampToInfo(const CAudioParamInfo& info)
{
    const int32_t size = m_format.elementSize;
    for (CRow& row : m_rows) {
        for (int32_t e = 0; e < row.count; ++e) {
            for (int32_t j = 0; j < size; ++j) {
                // A value without both a minimum and a maximum is left as it is.
                if (j >= info.minValues.count() || j >= info.maxValues.count())
                    continue;
                const double a = info.minValues.get(j);
                const double b = info.maxValues.get(j);
                // The bounds may be given in reverse, and std::clamp needs low <= high: with 10
                // and 0 the range is 0 to 10, and 12 becomes 10.
                const double low = std::min(a, b);
                const double high = std::max(a, b);
                double& value = row.block[static_cast<int64_t>(e) * size + j];
                value = std::clamp(value, low, high);
            }
        }
    }
}

// Group -1 saves the whole set, which may be empty; another group must exist. The shared row is
// not written. Each write runs only if the one before it succeeded.
CErrorTrace* CAudioParamStorage::save(COutputStream& stream, int32_t group) const
{
    if (group < -1 || group >= m_rows.count())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamStorage_save_GroupError Group %1 of %2 cannot be saved.",
                           CString::fromInt(group), CString::fromInt(m_rows.count()));
    const int32_t from = group == -1 ? 0 : group;
    const int32_t to = group == -1 ? m_rows.count() : group + 1;
    CErrorTrace* chain = stream.writeInt32(1);
    if (chain == nullptr)
        chain = stream.writeInt32(m_format.elementSize);
    if (chain == nullptr)
        chain = stream.writeInt32(m_format.dataType);
    if (chain == nullptr)
        chain = audioparam::writeRows(stream, m_format.dataType, m_format.elementSize, m_items, to - from,
                                      [this, from](int32_t r) {
                                          // Rows are numbered from the start of the saved range:
                                          // when group 3 is saved alone, r is 0 and row 3 is
                                          // written.
                                          const CRow& row = m_rows[from + r];
                                          return audioparam::StoredRow{row.block, row.count};
                                      });
    if (chain != nullptr)
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// The set needs its format beforehand, because the stream is compared with it and does not define
// it. The groups here are untouched until the whole stream has been read, so a failed load changes
// nothing. The shared row stays as it is.
CErrorTrace* CAudioParamStorage::load(CInputStream& stream)
{
    int32_t version = 0;
    if (CErrorTrace* chain = stream.readInt32(version))
        return passUpHere(chain, __LINE__);
    if (version != 1)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamStorage_load_VersionError Unsupported data set version %1.",
                           CString::fromInt(version));
    int32_t elementSize = 0;
    int32_t dataType = 0;
    CErrorTrace* chain = stream.readInt32(elementSize);
    if (chain == nullptr)
        chain = stream.readInt32(dataType);
    if (chain != nullptr)
        return passUpHere(chain, __LINE__);
    if (elementSize != m_format.elementSize || dataType != m_format.dataType || elementSize < 1)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamStorage_load_FormatError Unsupported storage format (esize=%1, "
                           "dtype=%2; should be: esize=%3, dtype=%4).",
                           CString::fromInt(elementSize), CString::fromInt(dataType),
                           CString::fromInt(m_format.elementSize), CString::fromInt(m_format.dataType));
    int32_t groupCount = 0;
    if (CErrorTrace* countChain = stream.readInt32(groupCount))
        return passUpHere(countChain, __LINE__);
    // Each group takes at least the 4 bytes of its element count, which is the size the count is
    // checked with.
    if (CErrorTrace* countChain = audioparam::checkCount(stream, groupCount, 4, "group count"))
        return passUpHere(countChain, __LINE__);
    if (groupCount > CAudioParamChange::kMaxGroupCount)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamStorage_load_GroupCount Too many groups (%1) in a stored set.",
                           CString::fromInt(groupCount));

    // Read completely into a scratch set of the same format, then written over the groups here.
    CAudioParamStorage loaded;
    loaded.reset(m_format);
    loaded.setGroupCount(groupCount);
    CAudioParamData setItems;
    if (m_format.holdsItems()) {
        if (CErrorTrace* itemChain = setItems.load(stream))
            return passUpHere(itemChain, __LINE__);
    }
    // An item is stored as a 4-byte id and a plain value as an 8-byte double, so an element of 3
    // values takes 24 bytes.
    const int64_t bytesPerElement = m_format.holdsItems() ? 4 : 8 * static_cast<int64_t>(elementSize);
    for (int32_t g = 0; g < groupCount; ++g) {
        int32_t n = 0;
        chain = stream.readInt32(n);
        if (chain == nullptr)
            chain = audioparam::checkCount(stream, n, bytesPerElement, "element count");
        // Tested before the reservation below, so an oversized count never reaches the allocation;
        // the product is 64-bit to avoid overflow.
        if (chain == nullptr && static_cast<int64_t>(n) * elementSize > CAudioParamChange::kMaxGroupValues)
            chain = appendError(nullptr, QOR_HERE, g_emptyString,
                                "@qorstr_CAudioParamStorage_load_ElementCount Too many elements (%1) in a "
                                "stored group.",
                                CString::fromInt(n));
        if (chain != nullptr)
            return passUpHere(chain, __LINE__);
        CRow& row = loaded.m_rows[g];
        loaded.reserveElements(row, n);
        row.count = n;
        if (!m_format.holdsItems()) {
            const int64_t values = static_cast<int64_t>(n) * elementSize;
            for (int64_t i = 0; i < values; ++i) {
                if (CErrorTrace* valueChain = stream.readDouble(row.block[i]))
                    return passUpHere(valueChain, __LINE__);
            }
            if (CErrorTrace* finiteChain = audioparam::checkFinite(row.block, static_cast<int>(values), "a stored set"))
                return passUpHere(finiteChain, __LINE__);
            continue;
        }
        for (int32_t i = 0; i < n; ++i) {
            int32_t id = 0;
            if (CErrorTrace* idChain = stream.readInt32(id))
                return passUpHere(idChain, __LINE__);
            if (setItems.find(id) == nullptr)
                return appendError(nullptr, QOR_HERE, g_emptyString,
                                   "@qorstr_CAudioParamStorage_load_MissingItem Item %1 is missing from the item "
                                   "map of a stored set.",
                                   CString::fromInt(id));
            row.block[i] = loaded.m_items.addItemCopy(id, setItems);
        }
    }

    // Going down to 0 first drops the old rows together with their items; the second call then
    // adds the new groups as empty rows.
    setGroupCount(0);
    setGroupCount(groupCount);
    for (int32_t g = 0; g < groupCount; ++g) {
        CAudioParamChange change;
        change.group = g;
        change.count = loaded.m_rows[g].count;
        change.replaceRest = true;
        change.format = m_format;
        change.values = loaded.m_rows[g].block;
        change.items = &loaded.m_items;
        // Calls writeGroup and not apply, so the total bound is not applied to a stored set. Items
        // move from the stream's map to the scratch set's and from there into m_items, with new
        // ids stored on the way.
        writeGroup(g, change);
    }
    return nullptr;
}

} // namespace qor
