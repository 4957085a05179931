/*
 * Serves reads from a caller's byte range by moving one position forward over it; no call here
 * writes to the range or frees it. Reading and skipping check their count before touching
 * anything, so a refused call returns an error chain and leaves the position as it was. The
 * position therefore stays within 0..size, and the subtractions here rely on that.
 */
#include "CMemoryReader.h"

#include <cstring>

#include "CErrorTrace.h"
#include "CStreamPrivate.h"
#include "CString.h"

namespace qor {

namespace {

// 0 <= count <= size - position, in arithmetic that cannot overflow (position is within 0..size).
bool fits(int32_t position, int32_t count, int32_t size)
{
    // With size 10 and position 8, a count of 2 passes and a count of 3 fails.
    return count >= 0 && count <= size - position;
}

} // namespace

CMemoryReader::CMemoryReader(const void* data, int32_t size)
    : m_data(static_cast<const uint8_t*>(data)), m_size(size < 0 ? 0 : size)
{}

const uint8_t* CMemoryReader::getDataPointer()
{
    return m_position < m_size ? m_data + m_position : nullptr;
}

CErrorTrace* CMemoryReader::consume(int32_t count)
{
    if (!fits(m_position, count, m_size)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CMemoryReader_consume_EOF Premature end of memory resource while consuming "
                           "(pos %1, count %2, size %3).",
                           CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
    }
    m_position += count;
    return nullptr;
}

CErrorTrace* CMemoryReader::read(void* buffer, int32_t count)
{
    if (!fits(m_position, count, m_size)) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CMemoryReader_read_EOF Premature end of memory resource while reading "
                           "(pos %1, count %2, size %3).",
                           CString::fromInt(m_position), CString::fromInt(count), CString::fromInt(m_size));
    }
    // A read of 0 bytes skips the copy, so the buffer and the data may be null then.
    if (count > 0)
        std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return nullptr;
}

CErrorTrace* CMemoryReader::readStreamed(void* buffer, int32_t& count)
{
    // With size 10 and position 8, a request for 5 copies 2 and sets count to 2. At the end count
    // becomes 0, which is the caller's only sign that nothing is left.
    int32_t left = m_size - m_position;
    if (count < 0)
        count = 0;
    if (count > left)
        count = left;
    if (count > 0)
        std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return nullptr;
}

CErrorTrace* CMemoryReader::getPosition(int64_t& position)
{
    position = m_position;
    return nullptr;
}

CErrorTrace* CMemoryReader::setPosition(int64_t position)
{
    // Compared in 64 bits before the narrowing below; 2^32 would otherwise turn into position 0.
    if (position < 0 || position > m_size) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end "
                           "(newpos %1, size %2).",
                           int64ToString(position), CString::fromInt(m_size));
    }
    m_position = static_cast<int32_t>(position);
    return nullptr;
}

CErrorTrace* CMemoryReader::getSize(int64_t& size)
{
    size = m_size;
    return nullptr;
}

} // namespace qor
