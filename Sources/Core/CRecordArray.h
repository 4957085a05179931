// CRecordArray<T>: a growable array of records held by value, with room for one record inside the
// array object; above a capacity of one the records live in a heap block of the allocator. Growth
// repeats capacity = 2 x capacity + 1 until the wanted count fits (0, 1, 3, 7, ...).
//
// Records are relocated by move construction when the storage grows (records may point into
// themselves, as CString does), so record addresses stay valid only until the next growth.
// Records past a lowered count are destroyed; new records are value-initialised (T's defaults).
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include "CMemPool.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace qor {

template <class T>
class CRecordArray {
    static_assert(alignof(T) <= 16, "the allocator aligns to 16 bytes");

public:
    CRecordArray() = default;
    CRecordArray(const CRecordArray&) = delete;
    CRecordArray& operator=(const CRecordArray&) = delete;
    ~CRecordArray()
    {
        setCount(0);
        if (m_storage != nullptr && m_storage != inlineRecord())
            memFree(m_storage);
    }

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    int capacity() const { return m_capacity; }
    bool isInline() const { return m_storage != nullptr && m_storage == inlineRecord(); }

    // Record index; index must be below count() (not checked).
    T& at(int index) { return m_storage[index]; }
    const T& at(int index) const { return m_storage[index]; }
    T& operator[](int index) { return m_storage[index]; }
    const T& operator[](int index) const { return m_storage[index]; }
    T* begin() { return m_storage; }
    T* end() { return m_storage + m_count; }
    const T* begin() const { return m_storage; }
    const T* end() const { return m_storage + m_count; }

    // Sets the count: new records take T's defaults, records past a lower count are destroyed (last
    // first). A negative n counts as 0.
    void setCount(int n)
    {
        if (n < 0)
            n = 0;
        if (n > m_capacity) {
            int64_t capacity = m_capacity;
            while (capacity < n)
                capacity = 2 * capacity + 1;
            growTo(capacity);
        }
        while (m_count > n) {
            --m_count;
            m_storage[m_count].~T();
        }
        while (m_count < n) {
            new (m_storage + m_count) T();
            ++m_count;
        }
    }
    // Appends a record with T's defaults and returns it.
    T& append()
    {
        setCount(m_count + 1);
        return m_storage[m_count - 1];
    }

private:
    T* inlineRecord() const { return reinterpret_cast<T*>(const_cast<unsigned char*>(m_inline)); }

    void growTo(int64_t capacity)
    {
        if (capacity * static_cast<int64_t>(sizeof(T)) > INT32_MAX)
            platform::fatalStop("qor: record array too large");
        T* storage =
            capacity <= 1 ? inlineRecord() : static_cast<T*>(memAlloc(static_cast<size_t>(capacity) * sizeof(T)));
        if (storage != m_storage) {
            for (int i = 0; i < m_count; ++i) {
                new (storage + i) T(std::move(m_storage[i]));
                m_storage[i].~T();
            }
            if (m_storage != nullptr && m_storage != inlineRecord())
                memFree(m_storage);
        }
        m_storage = storage;
        m_capacity = static_cast<int32_t>(capacity);
    }

    int32_t m_count = 0;
    alignas(T) unsigned char m_inline[sizeof(T)];
    T* m_storage = nullptr;
    int32_t m_capacity = 0;
};

} // namespace qor
