// CStringArray: an array of heap CStrings owned by the array, in a CPtrArray's storage (four entries
// inline, growth 2n + 1).
//
// Entries are deleted last first, the count lowered to the entry's index before each deletion, so
// the count always equals the number of live entries.
//
// Threading: no lock of its own; the owner's lock guards it.
#pragma once

#include "CPtrArray.h"

namespace qor {

class CString;

class CStringArray {
public:
    CStringArray() = default;
    // Heap copies of the other array's strings, in order, each of its source's width; storage for
    // exactly the other array's count (inline up to four).
    CStringArray(const CStringArray& other);
    CStringArray& operator=(const CStringArray& other)
    {
        assign(other);
        return *this;
    }
    CStringArray(CStringArray&& other) noexcept = default;
    CStringArray& operator=(CStringArray&& other) noexcept;
    // Deletes every string, last first, then frees the storage.
    ~CStringArray();

    int count() const { return m_items.count(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    int capacity() const { return m_items.capacity(); }

    // Appends a heap copy of text (same width) and returns it.
    CString* add(const CString& text);
    // Appends a heap string the array takes over; returns it.
    CString* adopt(CString* text);
    // Entry index; index must be below count() (not checked).
    CString* at(int index) const { return m_items.getAs<CString>(index); }
    const CString& operator[](int index) const { return *at(index); }

    // Deletes every string, last first; the storage is kept.
    void clear();
    // Becomes a copy of other: grows (2n + 1 steps) until it holds other's count, deletes its own
    // strings last first, then appends copies of other's strings in order. Self-assignment keeps
    // the strings.
    void assign(const CStringArray& other);
    // Deletes entry index; the entries behind it move up by one.
    void removeAt(int index);

    // The entries as CString pointers, for CString::format and the like.
    const CPtrArray& items() const { return m_items; }

private:
    CPtrArray m_items;
};

} // namespace qor
