/*
 * Copies and resizes go through setSize, which releases the old storage first; whether m_data
 * points at m_inline decides if there is a heap block to free.
 */
#include "CByteBuffer.h"

#include "CMemPool.h"

#include <cstring>

namespace qor {

CByteBuffer::CByteBuffer(const CByteBuffer& other)
{
    assign(other.m_data, other.m_size);
}

CByteBuffer& CByteBuffer::operator=(const CByteBuffer& other)
{
    if (this != &other)
        assign(other.m_data, other.m_size);
    return *this;
}

// The member initializers have already made this buffer empty, so the release inside the
// assignment frees nothing.
CByteBuffer::CByteBuffer(CByteBuffer&& other) noexcept
{
    *this = static_cast<CByteBuffer&&>(other);
}

CByteBuffer& CByteBuffer::operator=(CByteBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    release();
    // Inline bytes are part of the other object, so they must be copied; taking its pointer would
    // leave m_data dangling once it goes away.
    if (other.isInline()) {
        std::memcpy(m_inline, other.m_inline, static_cast<size_t>(other.m_size));
        m_data = m_inline;
    } else {
        m_data = other.m_data;
    }
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_size = 0;
    return *this;
}

CByteBuffer::~CByteBuffer()
{
    release();
}

void CByteBuffer::release()
{
    if (m_data != nullptr && !isInline())
        memFree(m_data);
    m_data = nullptr;
    m_size = 0;
}

void CByteBuffer::setSize(int size)
{
    release();
    if (size <= 0)
        return;
    // A size of 32 stays inline; 33 takes a heap block.
    m_data = size <= kInlineBytes ? m_inline : static_cast<uint8_t*>(memAlloc(static_cast<size_t>(size)));
    m_size = size;
}

void CByteBuffer::assign(const void* bytes, int size)
{
    setSize(size);
    if (m_size > 0)
        std::memcpy(m_data, bytes, static_cast<size_t>(m_size));
}

bool CByteBuffer::operator==(const CByteBuffer& other) const
{
    // Empty buffers compare equal without passing their null data to memcmp.
    return m_size == other.m_size &&
           (m_size == 0 || std::memcmp(m_data, other.m_data, static_cast<size_t>(m_size)) == 0);
}

} // namespace qor
