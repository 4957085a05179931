// CByteBuffer: a sized block of bytes. Up to 32 bytes live inside the buffer object; a larger size
// takes a heap block of the allocator of exactly that many bytes. An empty buffer (new or released)
// has no data (null) and size 0.
//
// Copies are deep and sized by the same rule; moves take over a heap block. The streams write a
// buffer as an int32 size followed by the bytes.
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include <cstdint>

namespace qor {

class CByteBuffer {
public:
    static constexpr int kInlineBytes = 32;

    CByteBuffer() = default;
    CByteBuffer(const CByteBuffer& other);
    CByteBuffer& operator=(const CByteBuffer& other);
    CByteBuffer(CByteBuffer&& other) noexcept;
    CByteBuffer& operator=(CByteBuffer&& other) noexcept;
    // Frees a heap block.
    ~CByteBuffer();

    // Frees a heap block; data becomes null and size 0.
    void release();
    // Discards the contents and makes room for size bytes (contents undefined): inline up to 32
    // bytes, else a heap block of exactly size bytes. 0 or less releases the buffer.
    void setSize(int size);
    // setSize(size), then copies size bytes from bytes (which must not point into this buffer).
    void assign(const void* bytes, int size);

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    bool isInline() const { return m_data == m_inline; }

    // Same size and bytes.
    bool operator==(const CByteBuffer& other) const;

private:
    uint8_t m_inline[kInlineBytes] = {};
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
};

} // namespace qor
