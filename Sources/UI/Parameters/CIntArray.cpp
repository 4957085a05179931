/*
 * Keeps values in the inline buffer until reserve moves them to the heap; m_data points at
 * whichever is in use.
 */
#include "CIntArray.h"

#include <cstring>

namespace qor {

CIntArray::~CIntArray()
{
    if (m_data != m_inline)
        delete[] m_data;
}

void CIntArray::reserve(int needed)
{
    if (needed <= m_capacity)
        return;
    int capacity = m_capacity;
    // Starting from 8, the capacities are 17, 35, 71.
    while (capacity < needed)
        capacity = capacity * 2 + 1;
    auto* grown = new int32_t[capacity];
    if (m_count > 0)
        std::memcpy(grown, m_data, sizeof(int32_t) * static_cast<size_t>(m_count));
    // The inline buffer is part of the object and must not be deleted.
    if (m_data != m_inline)
        delete[] m_data;
    m_data = grown;
    m_capacity = capacity;
}

int32_t& CIntArray::add(int32_t value)
{
    reserve(m_count + 1);
    m_data[m_count] = value;
    return m_data[m_count++];
}

bool CIntArray::contains(int32_t value) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_data[i] == value)
            return true;
    }
    return false;
}

void CIntArray::assign(const CIntArray& other)
{
    // With the count at zero, reserve does not copy entries about to be overwritten.
    m_count = 0;
    reserve(other.m_count);
    for (int i = 0; i < other.m_count; ++i)
        m_data[i] = other.m_data[i];
    m_count = other.m_count;
}

} // namespace qor
