/*
 * Keeps pointers in one contiguous run of slots that starts inside the object and moves to a heap
 * block once it outgrows it. Methods that add entries secure capacity first and then fill slots,
 * so an address taken earlier may be stale afterwards. The pointed-to objects are never touched.
 */
#include "CPtrArray.h"

#include "CMemPool.h"

#include <cstring>

namespace qor {

namespace {
// Slots a storage block may hold: its byte size must stay an int32.
constexpr int64_t kMaxSlots = INT32_MAX / static_cast<int64_t>(sizeof(void*));

int64_t grownCapacity(int64_t capacity, int64_t wanted)
{
    // Capacity 3 with 4 wanted gives 7; capacity 0 with 10 wanted passes 1, 3 and 7 to reach 15.
    // The 64-bit arithmetic keeps the doubling from overflowing before the limit is checked.
    while (capacity < wanted)
        capacity = 2 * capacity + 1;
    if (capacity > kMaxSlots)
        platform::fatalStop("qor: pointer array too large");
    return capacity;
}
} // namespace

CPtrArray::CPtrArray(CPtrArray&& other) noexcept
{
    *this = static_cast<CPtrArray&&>(other);
}

CPtrArray& CPtrArray::operator=(CPtrArray&& other) noexcept
{
    if (this == &other)
        return *this;
    if (m_storage != nullptr && !isInline())
        memFree(m_storage);
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    // Inline slots lie inside the other object, so their contents are copied and the pointer is
    // aimed at this object's own slots; a heap block just changes hands.
    if (other.isInline()) {
        std::memcpy(m_inline, other.m_inline, sizeof(m_inline));
        m_storage = m_inline;
    } else {
        m_storage = other.m_storage;
    }
    other.m_count = 0;
    other.m_capacity = 0;
    other.m_storage = nullptr;
    return *this;
}

CPtrArray::~CPtrArray()
{
    m_count = 0;
    if (m_storage != nullptr && !isInline())
        memFree(m_storage);
}

void CPtrArray::growTo(int newCapacity)
{
    const size_t bytes = static_cast<size_t>(newCapacity) * sizeof(void*);
    if (newCapacity <= kInlineSlots) {
        // From no storage (the inline slots are never given up for a heap block and back).
        m_storage = m_inline;
    } else if (m_storage == nullptr) {
        m_storage = static_cast<void**>(memAlloc(bytes));
    } else if (isInline()) {
        void** block = static_cast<void**>(memAlloc(bytes));
        std::memcpy(block, m_inline, static_cast<size_t>(m_capacity) * sizeof(void*));
        m_storage = block;
    } else {
        m_storage = static_cast<void**>(memRealloc(m_storage, bytes));
    }
    m_capacity = newCapacity;
}

void** CPtrArray::append(void* pointer)
{
    if (m_count == m_capacity)
        growTo(static_cast<int>(grownCapacity(m_capacity, int64_t{m_capacity} + 1)));
    void** slot = m_storage + m_count;
    *slot = pointer;
    ++m_count;
    return slot;
}

void CPtrArray::reserve(int n)
{
    if (n > m_capacity)
        growTo(static_cast<int>(grownCapacity(m_capacity, n)));
}

void CPtrArray::reserveExact(int n)
{
    if (n > kMaxSlots)
        platform::fatalStop("qor: pointer array too large");
    // Growth after this continues from the exact size: a full array of 10 slots goes to 21 on the
    // next append.
    if (n > m_capacity)
        growTo(n);
}

void CPtrArray::setCount(int n)
{
    if (n < 0)
        n = 0;
    reserve(n);
    // Lowering the count leaves old pointers in place, so slots must be cleared when they come
    // back into use: going from 3 to 1 and back to 3 nulls slots 1 and 2.
    for (int i = m_count; i < n; ++i)
        m_storage[i] = nullptr;
    m_count = n;
}

int CPtrArray::indexOf(const void* pointer) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_storage[i] == pointer)
            return i;
    }
    return -1;
}

void CPtrArray::removeAt(int index)
{
    // Removing index 1 of 5 moves three slots; removing the last moves none. An index outside the
    // count would make the length wrong.
    std::memmove(m_storage + index, m_storage + index + 1, static_cast<size_t>(m_count - index - 1) * sizeof(void*));
    --m_count;
}

} // namespace qor
