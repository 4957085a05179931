#include "HostFrame.h"

#include "Core/Platform/PlatformWindow.h"

namespace qor::testhost {

bool HostFrame::create(int, int)
{
    m_handle = nullptr;
    return true;
}

void HostFrame::resize(int, int) {}

// The host's message loop: what the module posted to this thread (the editor's queued calls, its
// timers when due) is dispatched here, as the Win32 frame's loop does.
void HostFrame::pump()
{
    platform::pumpThreadMessages();
}

void HostFrame::destroy()
{
    m_handle = nullptr;
}

} // namespace qor::testhost
