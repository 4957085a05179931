/*
 * Turns the string pool at the front of a byte block into a reference-counted table of CString
 * objects. decode checks the two header numbers, builds the table, then checks and copies the
 * texts one by one. The block's ownership moves into the table as soon as that exists, so an
 * earlier failure frees the block directly and a later one goes through release.
 */
#include "CDescriptionStrings.h"

#include "CErrorTrace.h"
#include "CString.h"

#include <cstring>

namespace qor {

namespace {

// Puts the lowest byte first whatever the machine's byte order, and needs no alignment: 05 01 00
// 00 gives 5 + 256 = 261.
uint32_t readUint32At(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

CString decimal(int64_t value)
{
    if (value >= INT32_MIN && value <= INT32_MAX)
        return CString::fromInt(static_cast<int>(value));
    return CString::fromDouble(static_cast<double>(value), 0);
}

} // namespace

CDescriptionStrings::~CDescriptionStrings()
{
    // Null for a memory-backed table, where this delete does nothing.
    delete[] m_ownedBlock;
    m_ownedBlock = nullptr;
    offsets = nullptr;
    for (int i = texts.count() - 1; i >= 0; --i)
        delete texts.getAs<CString>(i);
    texts.setCount(0);
}

void CDescriptionStrings::release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

const CString* CDescriptionStrings::text(uint32_t index) const
{
    if (index >= static_cast<uint32_t>(texts.count()))
        return nullptr;
    return texts.getAs<CString>(static_cast<int>(index));
}

CErrorTrace* CDescriptionStrings::decode(const uint8_t* bytes, int64_t size, bool memoryBacked, uint8_t* block,
                                         CDescriptionStrings*& out, const uint8_t*& rootPrefix)
{
    out = nullptr;
    // For use only before the table exists: afterwards the table owns block, and this would free
    // it a second time.
    const auto refuse = [&](int line, const char* message, int64_t a, int64_t b) {
        if (!memoryBacked)
            delete[] block;
        return appendError(nullptr, CString("Sources/Core/CDescriptionStrings"), line, g_emptyString, CString(message),
                           decimal(a), decimal(b));
    };
    if (bytes == nullptr || size < 8)
        return refuse(__LINE__,
                      "@qorstr_CDescriptionStrings_decode_Short The object description "
                      "holds %1 bytes, too few for its header.",
                      size < 0 ? 0 : size, 0);
    // Widened to 64 bits so that 4 * count cannot overflow: 2147483647 gives 8589934588.
    const int64_t count = static_cast<int32_t>(readUint32At(bytes));
    const int64_t area = static_cast<int32_t>(readUint32At(bytes + 4));
    if (count < 0 || area < 0 || 4 * count > area)
        return refuse(__LINE__,
                      "@qorstr_CDescriptionStrings_decode_BadPool The string pool of the "
                      "object description is damaged (%1 texts in %2 bytes).",
                      count, area);
    if (area > size - 8)
        return refuse(__LINE__,
                      "@qorstr_CDescriptionStrings_decode_PoolPastEnd The string pool of "
                      "the object description claims %1 bytes, but only %2 follow its "
                      "header.",
                      area, size - 8);

    CDescriptionStrings* table = new CDescriptionStrings();
    table->count = static_cast<int32_t>(count);
    table->offsets = bytes + 8;
    table->memoryBacked = memoryBacked;
    table->m_ownedBlock = memoryBacked ? nullptr : block;
    table->texts.reserveExact(static_cast<int>(count));
    const uint8_t* textsBegin = bytes + 8;
    for (int64_t i = 0; i < count; ++i) {
        // With 2 texts and an area of 14 the offsets fill bytes 0 to 7, so 8 to 13 are accepted
        // and 7 or 14 refused.
        const int64_t offset = static_cast<int32_t>(readUint32At(textsBegin + 4 * i));
        // Every text lies in the texts' part of the area and ends with its zero byte there.
        const void* zero = offset >= 4 * count && offset < area
                               ? std::memchr(textsBegin + offset, 0, static_cast<size_t>(area - offset))
                               : nullptr;
        if (zero == nullptr) {
            // Drops the sole reference, which frees the texts made so far and an owned block.
            table->release();
            return appendError(nullptr, CString("Sources/Core/CDescriptionStrings"), __LINE__, g_emptyString,
                               CString("@qorstr_CDescriptionStrings_decode_BadText Text %1 of the "
                                       "object description lies outside its string pool (offset "
                                       "%2)."),
                               decimal(i), decimal(offset));
        }
        CString* text = new CString();
        text->assignUtf8(reinterpret_cast<const char*>(textsBegin + offset));
        table->texts.append(text);
    }
    // A pool that fills the bytes exactly leaves this one past the last byte, so check the
    // remaining length before reading there.
    rootPrefix = bytes + 8 + area;
    out = table;
    return nullptr;
}

} // namespace qor
