/*
 * Keeps a bounded queue of owned records in a circular block, where the oldest sits at m_first and
 * the others follow it modulo the capacity.
 */
#include "CAudioVizRecordRing.h"

#include "CAudioVizData.h"

#include <utility>

namespace qor {

CAudioVizRecordRing::~CAudioVizRecordRing()
{
    deleteAll();
    delete[] m_slots;
}

CAudioVizData* CAudioVizRecordRing::push(CAudioVizData* record)
{
    reserve();
    if (m_count < kCapacity) {
        m_slots[(m_first + m_count) % kCapacity] = record;
        ++m_count;
        return nullptr;
    }
    // In a full ring the newest record's place is the oldest's: with m_first 5, slot 5 is replaced
    // and the start moves to 6.
    CAudioVizData* oldest = m_slots[m_first];
    m_slots[m_first] = record;
    m_first = (m_first + 1) % kCapacity;
    return oldest;
}

void CAudioVizRecordRing::reserve()
{
    if (m_slots == nullptr)
        m_slots = new CAudioVizData*[kCapacity];
}

void CAudioVizRecordRing::deleteAll()
{
    for (int32_t i = 0; i < m_count; ++i)
        delete at(i);
    m_first = 0;
    m_count = 0;
}

void CAudioVizRecordRing::swapWith(CAudioVizRecordRing& other)
{
    std::swap(m_slots, other.m_slots);
    std::swap(m_first, other.m_first);
    std::swap(m_count, other.m_count);
}

} // namespace qor
