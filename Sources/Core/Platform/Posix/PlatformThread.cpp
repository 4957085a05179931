/*
 * Implements auto-reset events and threads on pthreads behind opaque handles. An event is a flag
 * guarded by a mutex; the condition variable only wakes waiters to look at the flag again, and a
 * successful wait clears it. A thread's record carries its id, procedure and argument into the new
 * thread. Each handle owns a heap object, which its close function deletes.
 */
#include "Core/Platform/PlatformThread.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <pthread.h>

namespace qor::platform {

namespace {

// Win32's ERROR_NOT_ENOUGH_MEMORY: the one failure the Posix side reports for threads and events.
constexpr uint32_t kErrorNotEnoughMemory = 8;

struct PosixEvent {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    bool signalled = false;
};

struct PosixThread {
    pthread_t thread{};
    uint32_t id = 0;
    ThreadProc proc = nullptr;
    void* argument = nullptr;
};

// Thread ids are handed out from one counter; a thread learns its own on first request or, for
// threads made here, before its work starts. 0 is never an id.
std::atomic<uint32_t> nextThreadId{1};
thread_local uint32_t ownThreadId = 0;

// Stores the id before calling the procedure, so currentThreadId there returns the number
// createThread reported.
void* threadStart(void* parameter)
{
    auto* thread = static_cast<PosixThread*>(parameter);
    ownThreadId = thread->id;
    thread->proc(thread->argument);
    return nullptr;
}

} // namespace

EventHandle createAutoResetEvent(uint32_t& error)
{
    error = 0;
    return new PosixEvent;
}

bool signalEvent(EventHandle handle)
{
    auto* event = static_cast<PosixEvent*>(handle);
    // Setting the flag under the mutex keeps a waiter from missing it between its test and its
    // sleep. Signals are not counted: two before a wait release one waiter.
    pthread_mutex_lock(&event->mutex);
    event->signalled = true;
    pthread_cond_signal(&event->condition);
    pthread_mutex_unlock(&event->mutex);
    return true;
}

WaitResult waitForEvent(EventHandle handle, uint32_t timeoutMs)
{
    auto* event = static_cast<PosixEvent*>(handle);
    timespec deadline{};
    if (timeoutMs != kWaitForever) {
        // The timed wait takes an absolute time on the condition's default clock, CLOCK_REALTIME.
        // From 10.5 s, 2750 ms gives 12 s and 1250000000 ns, which the carry turns into 13 s and
        // 250000000 ns.
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    pthread_mutex_lock(&event->mutex);
    int result = 0;
    // Condition waits may wake without a signal, so the flag decides; a timeout or an error ends
    // the loop.
    while (!event->signalled && result == 0) {
        result = timeoutMs == kWaitForever ? pthread_cond_wait(&event->condition, &event->mutex)
                                           : pthread_cond_timedwait(&event->condition, &event->mutex, &deadline);
    }
    bool signalled = event->signalled;
    // Cleared before the mutex is released, so one signal lets one waiter through. A flag set just
    // as the time runs out still counts as signalled.
    event->signalled = false;
    pthread_mutex_unlock(&event->mutex);
    if (signalled)
        return WaitResult::Signalled;
    return result == ETIMEDOUT ? WaitResult::TimedOut : WaitResult::Failed;
}

// No thread may still be waiting on the event; null is ignored.
void closeEvent(EventHandle handle)
{
    auto* event = static_cast<PosixEvent*>(handle);
    if (event == nullptr)
        return;
    pthread_cond_destroy(&event->condition);
    pthread_mutex_destroy(&event->mutex);
    delete event;
}

ThreadHandle createThread(ThreadProc proc, void* argument, uint32_t& threadId, uint32_t& error)
{
    auto* thread = new PosixThread;
    // The id must be in place before pthread_create, as the new thread may read it at once. A
    // failed start uses the number up.
    thread->id = nextThreadId.fetch_add(1);
    thread->proc = proc;
    thread->argument = argument;
    if (pthread_create(&thread->thread, nullptr, threadStart, thread) != 0) {
        error = kErrorNotEnoughMemory;
        delete thread;
        return nullptr;
    }
    error = 0;
    threadId = thread->id;
    return thread;
}

bool setThreadTimeCritical(ThreadHandle)
{
    // A headless test build has no use for real-time scheduling (and usually no right to it).
    return true;
}

void joinThread(ThreadHandle handle)
{
    auto* thread = static_cast<PosixThread*>(handle);
    if (thread->thread != pthread_t{}) {
        pthread_join(thread->thread, nullptr);
        // Zero marks the thread as joined, so a second join does nothing and closeThread does not
        // detach it.
        thread->thread = pthread_t{};
    }
}

void closeThread(ThreadHandle handle)
{
    auto* thread = static_cast<PosixThread*>(handle);
    if (thread == nullptr)
        return;
    if (thread->thread != pthread_t{})
        pthread_detach(thread->thread);
    delete thread;
}

uint32_t currentThreadId()
{
    if (ownThreadId == 0)
        ownThreadId = nextThreadId.fetch_add(1);
    return ownThreadId;
}

} // namespace qor::platform
