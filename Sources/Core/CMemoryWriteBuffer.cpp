/*
 * Stores a byte stream in a linked list of chunks that follow each other without gaps from offset
 * 0, so the chunk holding a position is found by offset and a write may span several. A write
 * finds its first chunk, appends one if its end is not covered, zeroes any skipped range and then
 * copies piece by piece. The size counts the bytes in use and may be less than the chunks hold, so
 * the functions that hand out or checksum the content stop at the size, not at the end of the
 * list.
 */
#include "CMemoryWriteBuffer.h"

#include <cstring>
#include <zlib.h>

#include "CByteBuffer.h"
#include "CErrorTrace.h"
#include "CMemPool.h"
#include "CStreamPrivate.h"
#include "CString.h"

namespace qor {

namespace {

// Largest int32_t; stream positions and the size are kept in that type.
constexpr int32_t kMaxPosition = 0x7FFFFFFF;
// The chunk size doubles after each oversized write; it stops here so it cannot overflow.
constexpr int32_t kMaxChunkSize = 0x40000000;

} // namespace

CMemoryWriteBuffer::~CMemoryWriteBuffer()
{
    freeChunks();
}

bool CMemoryWriteBuffer::chunkInfo(int index, int32_t& offset, int32_t& length) const
{
    const Chunk* chunk = m_first;
    // A negative index never enters the loop and so yields the first chunk.
    for (int i = 0; chunk != nullptr && i < index; ++i)
        chunk = chunk->next;
    if (chunk == nullptr)
        return false;
    offset = chunk->offset;
    length = chunk->length;
    return true;
}

CMemoryWriteBuffer::Chunk* CMemoryWriteBuffer::findChunk(int32_t position)
{
    auto holds = [position](const Chunk* chunk) {
        // The first test makes the difference non-negative, and comparing it with the length
        // avoids forming offset + length.
        return chunk->offset <= position && position - chunk->offset < chunk->length;
    };
    // Writes mostly go on where the last one ended: the current chunk, the one after it, or past
    // the last chunk; only a write after setPosition back looks through the list.
    for (Chunk* chunk : {m_current, m_current != nullptr ? m_current->next : nullptr, m_last}) {
        ++m_chunkVisits;
        if (chunk != nullptr && holds(chunk)) {
            m_current = chunk;
            return chunk;
        }
    }
    // Chunks have no gaps, so a position at or past the last one's end is in none of them.
    // Returning here spares each append a walk through the whole list.
    if (m_last == nullptr || position >= m_last->offset + m_last->length)
        return nullptr;
    for (Chunk* chunk = m_first; chunk != nullptr; chunk = chunk->next) {
        ++m_chunkVisits;
        if (holds(chunk)) {
            m_current = chunk;
            return chunk;
        }
    }
    return nullptr;
}

CMemoryWriteBuffer::Chunk* CMemoryWriteBuffer::appendChunk(int32_t end)
{
    Chunk* last = m_last;
    int32_t offset = last != nullptr ? last->offset + last->length : 0;
    // The new chunk starts where the last one ends, so it needs only the part of the write that
    // lies beyond. With one 2048-byte chunk and a write ending at 2100, needed is 52 and a full
    // 2048-byte chunk is made. A first write of 5000 bytes gets a chunk of exactly 5000, and the
    // chunk size goes to 4096 for the next one.
    int32_t needed = end - offset;
    int32_t length = m_chunkSize;
    if (needed >= m_chunkSize) {
        length = needed;
        if (m_chunkSize < kMaxChunkSize)
            m_chunkSize *= 2;
    }
    auto* chunk = new Chunk{static_cast<uint8_t*>(memAlloc(static_cast<size_t>(length))), offset, length, nullptr};
    if (last != nullptr)
        last->next = chunk;
    else
        m_first = chunk;
    m_last = chunk;
    m_current = chunk;
    return chunk;
}

void CMemoryWriteBuffer::fillZero(int32_t from, int32_t to)
{
    for (Chunk* chunk = m_first; chunk != nullptr && from < to; chunk = chunk->next) {
        int32_t chunkEnd = chunk->offset + chunk->length;
        // Chunks wholly before the range are passed over. After the first overlap, from is moved
        // to each chunk's end, which is the next chunk's offset, so the index into data stays
        // within the chunk.
        if (chunkEnd <= from)
            continue;
        int32_t stop = to < chunkEnd ? to : chunkEnd;
        std::memset(chunk->data + (from - chunk->offset), 0, static_cast<size_t>(stop - from));
        from = stop;
    }
}

CErrorTrace* CMemoryWriteBuffer::write(const void* bytes, int32_t count)
{
    // The position is never negative or above the maximum, so the subtraction cannot overflow,
    // while position + count could. A refused write changes nothing.
    if (count < 0 || count > kMaxPosition - m_position) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CMemoryWriteBuffer_write_Count Invalid write to a memory buffer "
                           "(pos %1, count %2).",
                           CString::fromInt(m_position), CString::fromInt(count));
    }
    int32_t position = m_position;
    int32_t end = position + count;
    // The write's first chunk is looked for before one is appended (which becomes the current one).
    Chunk* chunk = findChunk(position);
    if (end > m_size) {
        // If the last byte's chunk exists, so do all before it. Otherwise one appended chunk
        // reaching to end is enough, whatever the distance from the old end.
        if (findChunk(end - 1) == nullptr)
            appendChunk(end);
        // Bytes skipped by a setPosition past the end read as zero, never as stale heap.
        if (position > m_size)
            fillZero(m_size, position);
        m_size = end;
    }
    // Still null when the write starts past the old chunks; the chunk just appended normally
    // covers the position now.
    if (chunk == nullptr)
        chunk = findChunk(position);
    if (chunk == nullptr)
        chunk = appendChunk(position + 1); // only a write of 0 bytes where no chunk reaches

    const auto* source = static_cast<const uint8_t*>(bytes);
    int32_t remaining = count;
    // The strict comparison keeps a write that ends exactly at a chunk's end in that chunk, where
    // stepping on could reach a null next. For 100 bytes at position 2000 in a 2048-byte first
    // chunk, 48 go there and the other 52 to the start of the next.
    while (chunk->offset + chunk->length - position < remaining) {
        int32_t room = chunk->offset + chunk->length - position;
        std::memcpy(chunk->data + (position - chunk->offset), source, static_cast<size_t>(room));
        source += room;
        position += room;
        remaining -= room;
        chunk = chunk->next;
        m_current = chunk;
    }
    // A write of 0 bytes copies nothing, so its source may be null.
    if (remaining > 0)
        std::memcpy(chunk->data + (position - chunk->offset), source, static_cast<size_t>(remaining));
    m_position = end;
    return nullptr;
}

CErrorTrace* CMemoryWriteBuffer::getPosition(int64_t& position)
{
    position = m_position;
    return nullptr;
}

CErrorTrace* CMemoryWriteBuffer::setPosition(int64_t position)
{
    if (position < 0 || position > kMaxPosition) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CMemoryWriteBuffer_setPosition_Range Positioning outside a memory buffer "
                           "(newpos %1).",
                           int64ToString(position));
    }
    m_position = static_cast<int32_t>(position);
    return nullptr;
}

CErrorTrace* CMemoryWriteBuffer::getSize(int64_t& size)
{
    size = m_size;
    return nullptr;
}

CErrorTrace* CMemoryWriteBuffer::copyTo(COutputStream& target) const
{
    int32_t remaining = m_size;
    for (const Chunk* chunk = m_first; chunk != nullptr && remaining > 0; chunk = chunk->next) {
        int32_t count = remaining < chunk->length ? remaining : chunk->length;
        // A failure stops the copy at once; what earlier chunks delivered stays in the target.
        if (CErrorTrace* chain = target.write(chunk->data, count))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        remaining -= count;
    }
    return nullptr;
}

uint32_t CMemoryWriteBuffer::adler32() const
{
    // With a null buffer zlib returns the starting value, which is also the result for an empty
    // buffer. Each chunk continues from the previous sum, so the chunk boundaries do not affect
    // the checksum.
    uLong checksum = ::adler32(0L, Z_NULL, 0);
    int32_t remaining = m_size;
    for (const Chunk* chunk = m_first; chunk != nullptr && remaining > 0; chunk = chunk->next) {
        int32_t count = remaining < chunk->length ? remaining : chunk->length;
        checksum = ::adler32(checksum, chunk->data, static_cast<uInt>(count));
        remaining -= count;
    }
    return static_cast<uint32_t>(checksum);
}

void CMemoryWriteBuffer::takeBytes(CByteBuffer& out, bool clear)
{
    if (m_size == 0) {
        out.release();
        return;
    }
    // A size above 0 means that a first chunk exists. The test is on the bytes used, so this path
    // is also taken when further chunks follow but hold no content.
    if (m_size <= m_first->length) {
        out.assign(m_first->data, m_size);
        if (clear) {
            freeChunks();
            m_size = 0;
            m_position = 0;
        }
        return;
    }
    // The content spans chunks, so out is sized once and the pieces are joined in list order.
    out.setSize(m_size);
    uint8_t* target = out.data();
    int32_t remaining = m_size;
    for (const Chunk* chunk = m_first; chunk != nullptr && remaining > 0; chunk = chunk->next) {
        int32_t count = remaining < chunk->length ? remaining : chunk->length;
        std::memcpy(target, chunk->data, static_cast<size_t>(count));
        target += count;
        remaining -= count;
    }
    if (clear) {
        m_size = 0;
        m_position = 0;
        // The kept chunks still hold old bytes, but with size 0 a later write past the end zeroes
        // what it skips. Writing starts again at position 0, hence the first chunk.
        m_current = m_first;
    }
}

void CMemoryWriteBuffer::clear()
{
    freeChunks();
    m_size = 0;
    m_position = 0;
}

void CMemoryWriteBuffer::freeChunks()
{
    Chunk* chunk = m_first;
    while (chunk != nullptr) {
        // The link is read before the chunk that holds it is deleted.
        Chunk* next = chunk->next;
        memFree(chunk->data);
        delete chunk;
        chunk = next;
    }
    // All three pointers must be reset, as findChunk looks at the current and last chunk before
    // the list. Size and position are left to the caller, which has to zero them before the buffer
    // is used again.
    m_first = nullptr;
    m_last = nullptr;
    m_current = nullptr;
}

} // namespace qor
