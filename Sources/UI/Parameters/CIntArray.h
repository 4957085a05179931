// CIntArray: an array of int32 values with eight entries inline; more move to the heap, which grows
// to 2n + 1 entries. Group lists of edits and condition values use it. Copies are element by
// element.
//
// Threading: none; the holder's.
#pragma once

#include <cstdint>

namespace qor {

class CIntArray {
public:
    static constexpr int kInline = 8;

    CIntArray() = default;
    CIntArray(const CIntArray& other) { assign(other); }
    CIntArray& operator=(const CIntArray& other)
    {
        if (this != &other)
            assign(other);
        return *this;
    }
    ~CIntArray();

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int capacity() const { return m_capacity; }
    bool isInline() const { return m_data == m_inline; }
    int32_t operator[](int index) const { return m_data[index]; }
    int32_t& operator[](int index) { return m_data[index]; }
    const int32_t* data() const { return m_data; }

    // Appends one value and returns the new entry.
    int32_t& add(int32_t value);
    // Whether some entry holds the value.
    bool contains(int32_t value) const;
    // Drops every entry; the heap storage stays for reuse.
    void clear() { m_count = 0; }
    // Becomes a copy of other.
    void assign(const CIntArray& other);

private:
    void reserve(int needed);

    int32_t m_count = 0;
    int32_t m_inline[kInline] = {};
    int32_t* m_data = m_inline;
    int32_t m_capacity = kInline;
};

} // namespace qor
