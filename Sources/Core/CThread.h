// The worker-thread base class. A subclass supplies the work as run(); the base creates the thread
// with two auto-reset events (update and stop), can raise it to time-critical priority, enters its
// name in the process-wide thread-name table while it runs, and stops and joins it on request or
// on destruction. The work runs under the floating-point guard (exceptions masked, rounding to
// nearest); an error chain it returns is shown in the fatal error window on the worker thread.
//
// Threading: runThread, stopThread and the destructor are called by the owner on one thread; the
// fields are not locked. The worker learns of a stop only through the stop event. The name table
// is the only shared state and has its own lock.
#pragma once

#include <cstdint>

#include "CCheckedObject.h"
#include "CString.h"
#include "Platform/PlatformThread.h"

namespace qor {

class CErrorTrace;

class CThread : public CCheckedObject {
public:
    // The name (copied) goes into the thread-name table while the thread runs; empty: no entry.
    explicit CThread(const CString& name);
    // Stops a running thread as stopThread does, then closes the events this object created.
    // Subclasses whose run() uses their own members must stop the thread in their destructor.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Creates the events (once per object) and starts the thread; refused with a chain while
    // running. A failure leaves the object not running (an event made before it stays owned).
    [[nodiscard]] CErrorTrace* runThread(bool timeCritical);
    // Signals the stop event and waits, without a time limit, for the thread to end; nothing when
    // not running. The events stay for a later runThread.
    void stopThread();

    bool isRunning() const { return m_running; }
    uint32_t threadId() const { return m_threadId; }
    const CString& name() const { return m_name; }
    // The events, for the work and its owner: the base signals only the stop event.
    platform::EventHandle updateEvent() const { return m_updateEvent; }
    platform::EventHandle stopEvent() const { return m_stopEvent; }

protected:
    // The work, on the new thread. Must return soon after the stop event is signalled.
    [[nodiscard]] virtual CErrorTrace* run() = 0;

private:
    static void threadStart(void* self);

    uint32_t m_threadId = 0;
    bool m_ownsUpdateEvent = false;
    bool m_ownsStopEvent = false;
    platform::ThreadHandle m_thread = nullptr;
    platform::EventHandle m_updateEvent = nullptr;
    platform::EventHandle m_stopEvent = nullptr;
    bool m_running = false;
    CString m_name;
};

// The process-wide thread-name table (thread id -> name), guarded by its own lock.
// Sets the entry of the id to a copy of name.
void registerThreadName(uint32_t threadId, const CString& name);
// Erases the entry of the id when present.
void unregisterThreadName(uint32_t threadId);
// Delivers the name entered for the id; false when there is none.
bool findThreadName(uint32_t threadId, CString& name);

} // namespace qor
