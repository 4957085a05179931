/*
 * Keeps a per-thread stack of counters linked through m_outer: construction pushes and destruction
 * pops, so counters must end in reverse order, on the thread that began them.
 */
#include "ProcessWatch.h"

#include <cstddef>

namespace qor::conformance {
namespace {

ContendedLockCounter*& currentLockCounter()
{
    static thread_local ContendedLockCounter* counter = nullptr;
    return counter;
}

} // namespace

ContendedLockCounter::ContendedLockCounter() : m_outer(currentLockCounter())
{
    currentLockCounter() = this;
}

ContendedLockCounter::~ContendedLockCounter()
{
    currentLockCounter() = m_outer;
}

void ContendedLockCounter::record()
{
    if (ContendedLockCounter* counter = currentLockCounter())
        ++counter->m_count;
}

} // namespace qor::conformance
