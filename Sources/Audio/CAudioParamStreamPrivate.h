// Checks shared by the readers of the parameter model's stream forms (changes, stored value sets,
// info sets): every count read from a stream is checked against the bytes that remain before
// anything is sized by it. And the one writer of the rows that stored value sets and info sets
// share.
#pragma once

#include "CAudioParamData.h"
#include "CAudioParamDataItemRaw.h"
#include "CAudioParamDataItemString.h"
#include "CAudioParamFormat.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/COutputStream.h"
#include "Core/CPosInputStream.h"
#include "Core/CString.h"

#include <cmath>
#include <cstdint>

namespace qor::audioparam {

// What a reader allows itself to size when the stream cannot tell how much it holds (16 MiB).
constexpr int64_t kUnknownStreamLimit = int64_t(1) << 24;

// Bytes left in a stream of known size, else -1. A stream that fails to answer counts as unknown;
// the read that follows reports its trouble.
inline int64_t bytesLeft(CInputStream& stream)
{
    auto* positional = dynamic_cast<CPosInputStream*>(&stream);
    if (positional == nullptr)
        return -1;
    int64_t position = 0;
    int64_t size = 0;
    CErrorTrace* chain = positional->getPosition(position);
    if (chain == nullptr)
        chain = positional->getSize(size);
    if (chain != nullptr) {
        delete chain;
        return -1;
    }
    return size > position ? size - position : 0;
}

// Null when count units of bytesPerUnit bytes each can still follow in stream; else a chain whose
// message names the field, the count and the bytes left. A negative count always fails.
[[nodiscard]] inline CErrorTrace* checkCount(CInputStream& stream, int64_t count, int64_t bytesPerUnit,
                                             const char* field)
{
    const int64_t left = bytesLeft(stream);
    const int64_t limit = left >= 0 ? left : kUnknownStreamLimit;
    if (count >= 0 && (bytesPerUnit <= 0 || count <= limit / bytesPerUnit))
        return nullptr;
    return appendError(nullptr, QOR_HERE, g_emptyString,
                       "@qorstr_CAudioParam_read_CountError Invalid %1 %2 (%3 bytes left).", CString(field),
                       CString::fromDouble(static_cast<double>(count), 0),
                       CString::fromDouble(static_cast<double>(left), 0));
}

// Null when every value is finite; else a chain naming the field.
[[nodiscard]] inline CErrorTrace* checkFinite(const double* values, int count, const char* field)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioParam_read_ValueError Value %1 of %2 is not a finite number.",
                               CString::fromInt(i), CString(field));
    }
    return nullptr;
}

// One row as writeRows sees it: count units of a fixed number of values each.
struct StoredRow {
    const double* values;
    int32_t count;
};

// Writes the rows of a value set: the int32 row count, then for float data per row its count and
// count x valuesPerCount doubles; for string and raw data (one id per element) the item map first,
// holding a copy of every value's item (from items) under the ids 1, 2, ... in row order, then per
// row its count and count int32 ids into that map. rowAt(r) gives row r of rowCount. Stops at the
// first failing write and returns its chain.
template <typename RowAt>
[[nodiscard]] CErrorTrace* writeRows(COutputStream& stream, int32_t dataType, int32_t valuesPerCount,
                                     const CAudioParamData& items, int32_t rowCount, RowAt rowAt)
{
    if (CErrorTrace* chain = stream.writeInt32(rowCount))
        return chain;
    if (dataType == CAudioParamFormat::kFloat) {
        for (int32_t r = 0; r < rowCount; ++r) {
            const StoredRow row = rowAt(r);
            CErrorTrace* chain = stream.writeInt32(row.count);
            const int64_t n = static_cast<int64_t>(row.count) * valuesPerCount;
            for (int64_t i = 0; chain == nullptr && i < n; ++i)
                chain = stream.writeDouble(row.values[i]);
            if (chain != nullptr)
                return chain;
        }
        return nullptr;
    }

    // The item map the rows name comes first: one item per element under the ids 1, 2, ... in row
    // order, each written straight from the element's own item (the empty item of the data type for
    // an id that items does not hold), so no copy is made.
    int64_t total = 0;
    for (int32_t r = 0; r < rowCount; ++r)
        total += rowAt(r).count;
    const CAudioParamDataItemString emptyString;
    const CAudioParamDataItemRaw emptyRaw;
    const CAudioParamDataItem& empty = dataType == CAudioParamDataItem::kTypeString
                                           ? static_cast<const CAudioParamDataItem&>(emptyString)
                                           : static_cast<const CAudioParamDataItem&>(emptyRaw);
    CErrorTrace* chain = stream.writeInt32(static_cast<int32_t>(total));
    int32_t id = 0;
    for (int32_t r = 0; chain == nullptr && r < rowCount; ++r) {
        const StoredRow row = rowAt(r);
        for (int32_t i = 0; chain == nullptr && i < row.count; ++i) {
            const CAudioParamDataItem* item = items.find(CAudioParamData::idFromValue(row.values[i]));
            if (item == nullptr)
                item = &empty;
            chain = stream.writeInt32(++id);
            if (chain == nullptr)
                chain = stream.writeInt32(item->getType());
            if (chain == nullptr)
                chain = item->write(stream);
        }
    }
    id = 0;
    for (int32_t r = 0; chain == nullptr && r < rowCount; ++r) {
        const StoredRow row = rowAt(r);
        chain = stream.writeInt32(row.count);
        for (int32_t i = 0; chain == nullptr && i < row.count; ++i)
            chain = stream.writeInt32(++id);
    }
    return chain;
}

} // namespace qor::audioparam
