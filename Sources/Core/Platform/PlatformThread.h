#pragma once

#include <cstdint>

// Threads and events of the operating system, behind one small interface. Win32 gives the real
// thing; the Posix side is a minimal implementation so the portable code builds and is tested
// natively. Handles are opaque; null is never a valid handle.
namespace qor::platform {

using ThreadHandle = void*;
using EventHandle = void*;

// The work of a new thread. It runs on that thread with the argument given to createThread.
using ThreadProc = void (*)(void* argument);

// Waiting without a time limit.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

enum class WaitResult {
    Signalled,
    TimedOut,
    Failed,
};

// Creates an auto-reset event, not signalled, without a name. Returns null on failure and stores
// the system's error code (Win32 numbering) in error.
EventHandle createAutoResetEvent(uint32_t& error);
// Signals the event; one waiter (or the next one) is released and the event resets itself.
bool signalEvent(EventHandle event);
// Waits until the event is signalled or timeoutMs milliseconds have passed (kWaitForever: no limit).
WaitResult waitForEvent(EventHandle event, uint32_t timeoutMs);
// Closes the event; null is ignored.
void closeEvent(EventHandle event);

// Starts a thread with the default stack size, running at once. On success stores the thread's
// id and returns its handle; on failure returns null and stores the system's error code.
ThreadHandle createThread(ThreadProc proc, void* argument, uint32_t& threadId, uint32_t& error);
// Raises the thread to the highest (time-critical) priority. Best effort on Posix.
bool setThreadTimeCritical(ThreadHandle thread);
// Waits, without a time limit, until the thread has ended. The handle stays valid.
void joinThread(ThreadHandle thread);
// Releases the handle of a thread that has been joined.
void closeThread(ThreadHandle thread);
// The id of the calling thread, in the same numbering as createThread's ids.
uint32_t currentThreadId();

} // namespace qor::platform
