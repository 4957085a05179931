/*
 * Runs a subclass's work on its own thread and keeps a table of thread names. runThread makes the
 * events it lacks, starts the thread and enters the name; stopThread signals, joins and then
 * removes the name, and the destructor goes through it before closing the events. m_running, which
 * both change last, makes runThread refuse a second start and stopThread return at once when there
 * is nothing to stop.
 */
#include "CThread.h"

#include "CErrorTrace.h"
#include "CFloatGuard.h"
#include "CMap.h"
#include "Platform/PlatformSync.h"

namespace qor {

namespace {

// The thread-name table and its lock: made before the module's entry point runs, kept until
// unload. The lock is held only for one find-insert-assign or find-erase.
CCriticalSection threadNameLock(CCriticalSection::kDefaultSpinCount);
CMap<uint32_t, CString> threadNameRegistry;

} // namespace

void registerThreadName(uint32_t threadId, const CString& name)
{
    CCriticalSection::CScope scope(threadNameLock);
    threadNameRegistry.findOrInsert(threadId)->value = name;
}

void unregisterThreadName(uint32_t threadId)
{
    CCriticalSection::CScope scope(threadNameLock);
    if (auto* node = threadNameRegistry.find(threadId))
        threadNameRegistry.erase(node);
}

// Copies the name out under the lock, so the caller never holds a reference to an entry that
// another thread may erase.
bool findThreadName(uint32_t threadId, CString& name)
{
    CCriticalSection::CScope scope(threadNameLock);
    const auto* node = threadNameRegistry.find(threadId);
    if (node == nullptr)
        return false;
    name = node->value;
    return true;
}

CThread::CThread(const CString& name) : m_name(name) {}

CThread::~CThread()
{
    // The thread is joined first because its work may still be waiting on the events closed below.
    stopThread();
    if (m_ownsUpdateEvent)
        platform::closeEvent(m_updateEvent);
    if (m_ownsStopEvent)
        platform::closeEvent(m_stopEvent);
}

CErrorTrace* CThread::runThread(bool timeCritical)
{
    if (m_running) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CThread_runThread_AlreadyRunning Thread is already running.");
    }
    uint32_t error = 0;
    // The ownership flags outlast a failed or finished run: if the stop event cannot be made, the
    // next call finds the update event owned and goes straight to the stop event.
    if (!m_ownsUpdateEvent) {
        m_updateEvent = platform::createAutoResetEvent(error);
        if (m_updateEvent == nullptr) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CThread_runThread_createEvent Unable to create a thread update event "
                               "(error %1)",
                               CString::fromInt(static_cast<int>(error)));
        }
        m_ownsUpdateEvent = true;
    }
    if (!m_ownsStopEvent) {
        m_stopEvent = platform::createAutoResetEvent(error);
        if (m_stopEvent == nullptr) {
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CThread_runThread_createEvent Unable to create a thread update event "
                               "(error %1)",
                               CString::fromInt(static_cast<int>(error)));
        }
        m_ownsStopEvent = true;
    }
    m_thread = platform::createThread(threadStart, this, m_threadId, error);
    if (m_thread == nullptr) {
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CThread_runThread_createThread Thread creation error %1",
                           CString::fromInt(static_cast<int>(error)));
    }
    if (timeCritical)
        platform::setThreadTimeCritical(m_thread);
    if (!m_name.isEmpty())
        registerThreadName(m_threadId, m_name);
    m_running = true;
    return nullptr;
}

void CThread::stopThread()
{
    if (!m_running)
        return;
    platform::signalEvent(m_stopEvent);
    platform::joinThread(m_thread);
    // The handle is closed only after the join, which needs it.
    platform::closeThread(m_thread);
    m_thread = nullptr;
    if (!m_name.isEmpty())
        unregisterThreadName(m_threadId);
    m_running = false;
}

// Entry point of the new thread; self is the object runThread passed in. The guard comes first so
// that it covers both run and the error window.
void CThread::threadStart(void* self)
{
    CFloatGuard guard;
    CErrorTrace* chain = static_cast<CThread*>(self)->run();
    if (chain != nullptr)
        showFatalErrorWindow(chain);
}

} // namespace qor
