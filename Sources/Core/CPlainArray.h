// CPlainArray<T>: a growable array of 8-byte plain values (reals, ids) in a CPtrArray's storage: four
// values inline, growth 2n + 1, nothing owned. New slots read as all-zero bits (0.0 for reals).
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include "CPtrArray.h"

#include <cstring>
#include <type_traits>

namespace qor {

template <class T>
class CPlainArray {
    static_assert(sizeof(T) == sizeof(void*) && std::is_trivially_copyable_v<T>,
                  "CPlainArray holds 8-byte plain values");

public:
    int count() const { return m_slots.count(); }
    bool isEmpty() const { return m_slots.isEmpty(); }
    int capacity() const { return m_slots.capacity(); }

    // Sets the count; new slots are zero, lowering frees nothing.
    void setCount(int n) { m_slots.setCount(n); }
    void append(T value)
    {
        m_slots.append(nullptr);
        set(m_slots.count() - 1, value);
    }
    // Value index; index must be below count() (not checked).
    T get(int index) const
    {
        T value;
        std::memcpy(&value, m_slots.data() + index, sizeof(T));
        return value;
    }
    void set(int index, T value) { std::memcpy(m_slots.at(index), &value, sizeof(T)); }

private:
    CPtrArray m_slots;
};

} // namespace qor
