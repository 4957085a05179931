/*
 * Checks parameter changes and carries them to and from a binary stream. The checks build on each
 * other: the shape of group, range and format comes first, then the presence of values and items,
 * while finiteness is tested separately. Writing refuses a malformed change before any byte goes
 * out. Reading takes the header, checks its shape, and only then sizes the caller's buffer and
 * fills it. The change borrows that buffer, so the buffer must outlive it.
 */
#include "CAudioParamChange.h"

#include "CAudioParamChangeBuffer.h"
#include "CAudioParamData.h"
#include "CAudioParamStreamPrivate.h"
#include "CInlineArray.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

#include <cmath>

namespace qor {

namespace {

// Callers pass their own __LINE__, because a line taken in here would name this helper instead of
// the step that failed.
[[nodiscard]] CErrorTrace* passUpHere(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

} // namespace

int32_t CAudioParamChange::valueCount() const
{
    if (!isWellFormed())
        return 0;
    // The product fits an int32, since a well-formed change holds at most kMaxGroupValues values.
    return count * format.elementSize;
}

bool CAudioParamChange::hasValidShape() const
{
    if (group != kAllGroups && (group < 0 || group >= kMaxGroupCount))
        return false;
    if (first < 0 || count < 0 || format.elementSize < 1)
        return false;
    if (format.dataType < CAudioParamFormat::kFloat || format.dataType > CAudioParamFormat::kRaw)
        return false;
    if (format.holdsItems() && format.elementSize != 1)
        return false;
    // The sum is widened before adding, because first 2147483647 with count 1 would overflow an
    // int32. Even the largest operands stay below 2^63. For string data, first 65535 with count 1
    // gives 65536 and passes, while count 2 fails.
    return (static_cast<int64_t>(first) + count) * format.elementSize <= maxValues(format);
}

bool CAudioParamChange::isWellFormed() const
{
    if (!hasValidShape())
        return false;
    if (count > 0 && values == nullptr)
        return false;
    return count == 0 || !format.holdsItems() || items != nullptr;
}

bool CAudioParamChange::hasFiniteValues() const
{
    if (format.holdsItems() || values == nullptr)
        return true;
    // This can run on a change whose shape was not checked, so the product is 64-bit. An element
    // size below 1 gives zero and a negative count gives a negative n; either way the loop reads
    // nothing.
    const int64_t n = static_cast<int64_t>(count) * (format.elementSize > 0 ? format.elementSize : 0);
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

CErrorTrace* CAudioParamChange::write(COutputStream& stream) const
{
    if (!isWellFormed())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamChange_write_Malformed Malformed parameter change (group %1, "
                           "first %2, count %3).",
                           CString::fromInt(group), CString::fromInt(first), CString::fromInt(count));
    // The order of these words is the stream layout and must match the switch in read, index by
    // index.
    const int32_t header[9] = {group,
                               first,
                               count,
                               replaceRest ? 1 : 0,
                               format.elementSize,
                               format.dataType,
                               format.isSingleGroup ? 1 : 0,
                               format.isSingleElement ? 1 : 0,
                               format.version};
    for (int32_t word : header) {
        if (CErrorTrace* chain = stream.writeInt32(word))
            return passUpHere(chain, __LINE__);
    }
    if (!format.holdsItems()) {
        for (int32_t i = 0; i < count * format.elementSize; ++i) {
            if (CErrorTrace* chain = stream.writeDouble(values[i]))
                return passUpHere(chain, __LINE__);
        }
        return nullptr;
    }
    CAudioParamData written;
    for (int32_t i = 0; i < count; ++i) {
        // Each id goes out as soon as its item is copied, so the map can only follow after the
        // last id. Two elements that both name item 7 are written as ids 1 and 2.
        const int32_t id = written.addItemCopyOrEmpty(CAudioParamData::idFromValue(values[i]), *items, format.dataType);
        if (CErrorTrace* chain = stream.writeInt32(id))
            return passUpHere(chain, __LINE__);
    }
    if (CErrorTrace* chain = written.save(stream))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CAudioParamChange::read(CInputStream& stream, CAudioParamChangeBuffer& buffer)
{
    int32_t header[9] = {};
    for (int i = 0; i < 9; ++i) {
        if (CErrorTrace* chain = stream.readInt32(header[i]))
            return passUpHere(chain, __LINE__);
        switch (i) {
        case 0:
            group = header[i];
            break;
        case 1:
            first = header[i];
            break;
        case 2:
            count = header[i];
            break;
        case 3:
            replaceRest = header[i] != 0;
            break;
        case 4:
            format.elementSize = header[i];
            break;
        case 5:
            format.dataType = header[i];
            break;
        case 6:
            format.isSingleGroup = header[i] != 0;
            break;
        case 7:
            format.isSingleElement = header[i] != 0;
            break;
        default:
            format.version = header[i];
            break;
        }
    }
    // Cleared before the checks, so a refusal from here on leaves no pointer to older data. The
    // shape check is used below because isWellFormed would reject every count above 0 while values
    // is still null.
    values = nullptr;
    items = nullptr;

    if (!hasValidShape())
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamChange_read_Malformed Malformed parameter change (group %1, "
                           "first %2, count %3, element size %4, data type %5).",
                           CString::fromInt(group), CString::fromInt(first), CString::fromInt(count),
                           CString::fromInt(format.elementSize), CString::fromInt(format.dataType));

    const int32_t valueCount = count * format.elementSize;
    if (!format.holdsItems()) {
        // The count is held against the stream before the buffer grows: 3 elements of size 2 need
        // 6 values, or 48 bytes.
        if (CErrorTrace* chain = audioparam::checkCount(stream, valueCount, 8, "value count"))
            return passUpHere(chain, __LINE__);
        buffer.values.setCount(valueCount, false);
        for (int32_t i = 0; i < valueCount; ++i) {
            if (CErrorTrace* chain = stream.readDouble(buffer.values[i]))
                return passUpHere(chain, __LINE__);
        }
        if (CErrorTrace* chain = audioparam::checkFinite(buffer.values.data(), valueCount, "a parameter change"))
            return passUpHere(chain, __LINE__);
        values = buffer.values.data();
        items = &buffer.items;
        return nullptr;
    }

    // The ids, then an item map that must hold at least one item (4 bytes of count) after them.
    if (CErrorTrace* chain = audioparam::checkCount(stream, static_cast<int64_t>(count) + 1, 4, "item id count"))
        return passUpHere(chain, __LINE__);
    // The ids come before the map that defines them, so they are kept here until the map is
    // loaded.
    CInlineArray<int32_t, 8> ids;
    ids.setCount(count, false);
    for (int32_t i = 0; i < count; ++i) {
        if (CErrorTrace* chain = stream.readInt32(ids[i]))
            return passUpHere(chain, __LINE__);
    }
    CAudioParamData readItems;
    if (CErrorTrace* chain = readItems.load(stream))
        return passUpHere(chain, __LINE__);
    buffer.values.setCount(count, false);
    for (int32_t i = 0; i < count; ++i) {
        // An unknown id ends the read with values and items still null, though items copied for
        // earlier elements stay in the buffer.
        if (readItems.find(ids[i]) == nullptr)
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioParamChange_read_MissingItem Item %1 of a parameter change is "
                               "missing from its item map.",
                               CString::fromInt(ids[i]));
        // The id from the stream is replaced by the one the buffer's map returns, since that map
        // may already hold items from before.
        buffer.values[i] = buffer.items.addItemCopy(ids[i], readItems);
    }
    // Set only after every element is resolved. Another read into the same buffer overwrites these
    // values, so this change must be finished with by then.
    values = buffer.values.data();
    items = &buffer.items;
    return nullptr;
}

} // namespace qor
