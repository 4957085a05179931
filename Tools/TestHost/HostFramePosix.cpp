#include "HostFrame.h"

namespace qor::testhost {

bool HostFrame::create(int, int)
{
    m_handle = nullptr;
    return true;
}

void HostFrame::resize(int, int) {}

void HostFrame::pump() {}

bool HostFrame::clientOrigin(int&, int&) const
{
    return false;
}

void HostFrame::destroy()
{
    m_handle = nullptr;
}

} // namespace qor::testhost
