/*
 * Keeps an ordered list of heap-allocated strings that the array owns: additions go through adopt,
 * and clear or removeAt deletes them.
 */
#include "CStringArray.h"

#include "CString.h"

#include <utility>

namespace qor {

CStringArray::CStringArray(const CStringArray& other)
{
    m_items.reserveExact(other.count());
    for (int i = 0; i < other.count(); ++i)
        add(*other.at(i));
}

CStringArray& CStringArray::operator=(CStringArray&& other) noexcept
{
    if (this != &other) {
        // Deletes the strings held so far while their pointers are still reachable; the move then
        // replaces the list.
        clear();
        m_items = std::move(other.m_items);
    }
    return *this;
}

CStringArray::~CStringArray()
{
    clear();
}

CString* CStringArray::add(const CString& text)
{
    return adopt(new CString(text));
}

CString* CStringArray::adopt(CString* text)
{
    // From here the array owns the pointer, so the caller must not delete it.
    m_items.append(text);
    return text;
}

void CStringArray::clear()
{
    for (int i = m_items.count() - 1; i >= 0; --i) {
        CString* text = m_items.getAs<CString>(i);
        // Drops the slot before the delete, so the list never holds a dangling pointer.
        m_items.setCount(i);
        delete text;
    }
}

void CStringArray::assign(const CStringArray& other)
{
    if (this == &other)
        return;
    m_items.reserve(other.count());
    clear();
    for (int i = 0; i < other.count(); ++i)
        add(*other.at(i));
}

void CStringArray::removeAt(int index)
{
    CString* text = m_items.getAs<CString>(index);
    m_items.removeAt(index);
    delete text;
}

} // namespace qor
