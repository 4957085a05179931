// CPtrArray: a growable array of pointers that never owns what they point to.
//
// Up to four slots live inside the array object; above that a heap block of the allocator. When full,
// the capacity grows to 2 x capacity + 1 (0, 1, 3, 7, 15, ...): capacities of at most 4 use the
// inline slots, larger ones a heap block (from the inline slots by copying, from a heap block by
// memRealloc). Lowering the count frees nothing; the destructor frees the heap block only.
//
// Slot addresses (at(), data()) stay valid until the next growth. Moving an array takes over its
// storage (inline slots are copied); copying is not offered (see CStringArray, COwnedPtrArray).
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include <cstdint>

namespace qor {

class CPtrArray {
public:
    static constexpr int kInlineSlots = 4;

    CPtrArray() = default;
    CPtrArray(CPtrArray&& other) noexcept;
    CPtrArray& operator=(CPtrArray&& other) noexcept;
    CPtrArray(const CPtrArray&) = delete;
    CPtrArray& operator=(const CPtrArray&) = delete;
    // Frees a heap block; the entries are not deleted.
    ~CPtrArray();

    int count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Slots in the storage: 0 before the first growth.
    int capacity() const { return m_capacity; }
    // True while the entries live inside the array object.
    bool isInline() const { return m_storage == m_inline; }

    // Stores pointer at index count (growing when full) and returns the slot's address.
    void** append(void* pointer);
    // Address of slot index; index must be below count() (not checked).
    void** at(int index) { return m_storage + index; }
    void* get(int index) const { return m_storage[index]; }
    template <class T>
    T* getAs(int index) const
    {
        return static_cast<T*>(m_storage[index]);
    }
    // First slot, or null before the first growth.
    void** data() { return m_storage; }
    void* const* data() const { return m_storage; }
    void** begin() { return m_storage; }
    void** end() { return m_storage + m_count; }
    void* const* begin() const { return m_storage; }
    void* const* end() const { return m_storage + m_count; }

    // Sets the count. Growing past the capacity repeats the 2n + 1 step until n fits; every new slot
    // becomes null. Lowering the count frees nothing. A negative n counts as 0.
    void setCount(int n);
    // Grows the storage (2n + 1 steps) until it holds n slots; the count is unchanged.
    void reserve(int n);
    // Grows the storage to exactly n slots when it holds fewer (inline while n is at most 4).
    void reserveExact(int n);

    // Index of the first slot holding pointer, or -1.
    int indexOf(const void* pointer) const;
    // Removes slot index (below count()); the slots behind it move up by one.
    void removeAt(int index);

private:
    void growTo(int newCapacity);

    int32_t m_count = 0;
    void* m_inline[kInlineSlots] = {};
    void** m_storage = nullptr;
    int32_t m_capacity = 0;
};

} // namespace qor
