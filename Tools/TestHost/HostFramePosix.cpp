/*
 * Fills the editor frame's interface without making a window: create succeeds with a null handle,
 * the pump and timer calls do nothing, and the queries answer null, empty or false. The waits
 * still sleep for the time asked, so a loop paced by them does not spin.
 */
#include "HostFrame.h"

#include <chrono>
#include <thread>

namespace qor::testhost {

bool HostFrame::create(int, int)
{
    m_handle = nullptr;
    return true;
}

void HostFrame::resize(int, int) {}

void HostFrame::pump() {}

void HostFrame::pumpFor(int milliseconds)
{
    waitForMessages(milliseconds);
}

void HostFrame::waitForMessages(int milliseconds)
{
    // Zero or a negative time returns at once.
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void HostFrame::startTimer(int, void (*)(void*), void*) {}

void HostFrame::stopTimer() {}

int HostFrame::showMessageBox(void*, const char*, BoxButtons)
{
    return 0;
}

void* HostFrame::activeWindow(std::string* title)
{
    if (title != nullptr)
        title->clear();
    return nullptr;
}

std::string HostFrame::boxButtons()
{
    return {};
}

bool HostFrame::clientOrigin(int&, int&) const
{
    return false;
}

bool HostFrame::outerRect(int&, int&, int&, int&) const
{
    return false;
}

void HostFrame::moveTo(int, int) {}

void HostFrame::destroy()
{
    m_handle = nullptr;
}

} // namespace qor::testhost
