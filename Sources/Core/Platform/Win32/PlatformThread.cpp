/*
 * Wraps Win32 auto-reset events and threads behind opaque handles. A new thread enters through
 * threadStart, which unpacks the procedure and argument that createThread put on the heap.
 * Creation calls report a Windows error code, 0 on success. Handles belong to the caller:
 * joinThread waits but leaves the handle open, so closeThread must still follow.
 */
#include "Core/Platform/PlatformThread.h"

#include <windows.h>

namespace qor::platform {

namespace {

struct ThreadStart {
    ThreadProc proc;
    void* argument;
};

DWORD WINAPI threadStart(LPVOID parameter)
{
    ThreadStart start = *static_cast<ThreadStart*>(parameter);
    // Freed before the procedure runs, so nothing is left behind if the procedure ends the thread
    // itself.
    delete static_cast<ThreadStart*>(parameter);
    start.proc(start.argument);
    return 0;
}

} // namespace

EventHandle createAutoResetEvent(uint32_t& error)
{
    // Auto-reset and initially unsignalled: one signal releases a single waiter and is then used
    // up.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (event == nullptr) {
        error = GetLastError();
        return nullptr;
    }
    error = 0;
    return event;
}

bool signalEvent(EventHandle event)
{
    return SetEvent(static_cast<HANDLE>(event)) != FALSE;
}

WaitResult waitForEvent(EventHandle event, uint32_t timeoutMs)
{
    DWORD result = WaitForSingleObject(static_cast<HANDLE>(event), timeoutMs == kWaitForever ? INFINITE : timeoutMs);
    if (result == WAIT_OBJECT_0)
        return WaitResult::Signalled;
    if (result == WAIT_TIMEOUT)
        return WaitResult::TimedOut;
    return WaitResult::Failed;
}

void closeEvent(EventHandle event)
{
    if (event != nullptr)
        CloseHandle(static_cast<HANDLE>(event));
}

ThreadHandle createThread(ThreadProc proc, void* argument, uint32_t& threadId, uint32_t& error)
{
    auto* start = new ThreadStart{proc, argument};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, threadStart, start, 0, &id);
    if (thread == nullptr) {
        error = GetLastError();
        // No thread started, so threadStart will not free this block.
        delete start;
        return nullptr;
    }
    error = 0;
    threadId = id;
    return thread;
}

bool setThreadTimeCritical(ThreadHandle thread)
{
    return SetThreadPriority(static_cast<HANDLE>(thread), THREAD_PRIORITY_TIME_CRITICAL) != FALSE;
}

void joinThread(ThreadHandle thread)
{
    WaitForSingleObject(static_cast<HANDLE>(thread), INFINITE);
}

void closeThread(ThreadHandle thread)
{
    if (thread != nullptr)
        CloseHandle(static_cast<HANDLE>(thread));
}

uint32_t currentThreadId()
{
    return GetCurrentThreadId();
}

} // namespace qor::platform
