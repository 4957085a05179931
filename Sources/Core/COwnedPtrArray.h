// COwnedPtrArray<T>: an array of heap records owned by the array, in a CPtrArray's storage (four
// entries inline, growth 2n + 1). A polymorphic T is deleted through its virtual destructor.
//
// Entries are deleted last first, the count lowered to the entry's index before each deletion, so
// the count always equals the number of live entries (a destructor that looks at the array sees only
// the entries before its own).
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include "CPtrArray.h"

#include <utility>

namespace qor {

template <class T>
class COwnedPtrArray {
public:
    COwnedPtrArray() = default;
    COwnedPtrArray(COwnedPtrArray&& other) noexcept = default;
    COwnedPtrArray& operator=(COwnedPtrArray&& other) noexcept
    {
        if (this != &other) {
            clear();
            m_items = std::move(other.m_items);
        }
        return *this;
    }
    COwnedPtrArray(const COwnedPtrArray&) = delete;
    COwnedPtrArray& operator=(const COwnedPtrArray&) = delete;
    // Deletes every entry, last first, then frees the storage.
    ~COwnedPtrArray() { clear(); }

    int count() const { return m_items.count(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int capacity() const { return m_items.capacity(); }

    // Appends a new value-initialised record (zero fields, or the type's constructor) and returns it.
    T* addNew()
    {
        T* record = new T();
        m_items.append(record);
        return record;
    }
    // Appends a heap record the array takes over; returns it.
    T* adopt(T* record)
    {
        m_items.append(record);
        return record;
    }
    // Entry index; index must be below count() (not checked).
    T* at(int index) const { return m_items.getAs<T>(index); }
    T& operator[](int index) const { return *at(index); }

    // Deletes every entry, last first; the storage is kept.
    void clear()
    {
        for (int i = m_items.count() - 1; i >= 0; --i) {
            T* record = m_items.getAs<T>(i);
            m_items.setCount(i);
            delete record;
        }
    }
    // Makes a new record at index (0..count); the entries from index on move down by one.
    T* insertNew(int index)
    {
        T* record = new T();
        m_items.append(record);
        for (int i = m_items.count() - 1; i > index; --i)
            *m_items.at(i) = m_items.get(i - 1);
        *m_items.at(index) = record;
        return record;
    }
    // Deletes entry index; the entries behind it move up by one.
    void removeAt(int index)
    {
        T* record = m_items.getAs<T>(index);
        m_items.removeAt(index);
        delete record;
    }

private:
    CPtrArray m_items;
};

} // namespace qor
