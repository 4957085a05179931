// CInlineArray<T, N>: a growable array of plain values (doubles, ids, small records) with room for
// N values inside the array object; beyond that one heap block of the allocator. The value arrays of
// the parameter model use it: rows of parameter values, the values of changes and change records,
// undo captures, default rows.
//
// Growth: setCount sizes the storage exactly (the parameter rows are grown by reallocation, never
// doubled); append grows the capacity to 2n + 1. Lowering the count frees nothing; release goes
// back to the inline room. New slots are zero.
//
// Copies are deep and sized exactly. Counts are int32; the caller validates counts that come from
// outside (a count whose byte size exceeds 2^31 - 1 is a broken contract and stops the process).
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include "Core/CMemPool.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qor {

template <class T, int N>
class CInlineArray {
    static_assert(std::is_trivially_copyable_v<T>, "CInlineArray holds plain values");
    static_assert(N >= 1, "at least one value in place");

public:
    CInlineArray() = default;
    CInlineArray(const CInlineArray& other) { assign(other.data(), other.count()); }
    CInlineArray& operator=(const CInlineArray& other)
    {
        if (this != &other)
            assign(other.data(), other.count());
        return *this;
    }
    ~CInlineArray() { freeHeap(); }

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int capacity() const { return m_capacity; }
    bool isInline() const { return m_data == m_inline; }

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](int index) { return m_data[index]; }
    const T& operator[](int index) const { return m_data[index]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    // Sets the count. Above the capacity the storage becomes exactly n values, keeping the first
    // count() values when keep is set (otherwise the old values are gone). New slots are zero.
    // A negative n counts as 0.
    void setCount(int n, bool keep = true)
    {
        if (n < 0)
            n = 0;
        if (n > m_capacity)
            growTo(n, keep);
        if (n > m_count)
            std::memset(static_cast<void*>(m_data + m_count), 0, sizeof(T) * static_cast<size_t>(n - m_count));
        m_count = n;
    }
    // Appends a value, growing the capacity to 2n + 1 when full.
    void append(const T& value)
    {
        if (m_count == m_capacity) {
            int64_t capacity = m_capacity;
            capacity = 2 * capacity + 1;
            growTo(capacity, true);
        }
        m_data[m_count++] = value;
    }
    // Becomes a copy of count values (which must not point into this array).
    void assign(const T* values, int n)
    {
        setCount(0);
        setCount(n, false);
        if (m_count > 0)
            std::memcpy(static_cast<void*>(m_data), values, sizeof(T) * static_cast<size_t>(m_count));
    }
    // Removes value index (below count()); the values behind it move up by one.
    void removeAt(int index)
    {
        std::memmove(static_cast<void*>(m_data + index), m_data + index + 1,
                     sizeof(T) * static_cast<size_t>(m_count - index - 1));
        --m_count;
    }
    // Count 0 and back to the inline room (a heap block is freed).
    void release()
    {
        freeHeap();
        m_data = m_inline;
        m_capacity = N;
        m_count = 0;
    }

private:
    void growTo(int64_t capacity, bool keep)
    {
        if (capacity * static_cast<int64_t>(sizeof(T)) > INT32_MAX)
            platform::fatalStop("qor: inline array too large");
        T* block = static_cast<T*>(memAlloc(static_cast<size_t>(capacity) * sizeof(T)));
        if (keep && m_count > 0)
            std::memcpy(static_cast<void*>(block), m_data, sizeof(T) * static_cast<size_t>(m_count));
        if (!keep)
            m_count = 0;
        freeHeap();
        m_data = block;
        m_capacity = static_cast<int32_t>(capacity);
    }
    void freeHeap()
    {
        if (m_data != m_inline)
            memFree(m_data);
    }

    T m_inline[N] = {};
    T* m_data = m_inline;
    int32_t m_count = 0;
    int32_t m_capacity = N;
};

} // namespace qor
