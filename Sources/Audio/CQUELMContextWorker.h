// A worker thread's entry in a kernel context (deferred mode only).
//
// The context uses the entry's wake event and its current-call cell, and deletes the entry through
// its virtual destructor when the context is destroyed. The thread itself is the subclass's: it
// waits on wakeEvent(), then calls CQUELMContext::runWorkerCalls with its index, until the
// subclass's destructor stops it. Nothing in the product attaches a worker.
#pragma once

#include "Core/CCheckedObject.h"
#include "Core/Platform/PlatformThread.h"

namespace qor {

struct CQUELMKernelCall;
class CQUELMContext;

class CQUELMContextWorker : public CCheckedObject {
public:
    // Creates the wake event (auto-reset, not signalled); isValid() tells whether that worked.
    CQUELMContextWorker();
    // Closes the event. A subclass stops its thread in its own destructor, before this runs.
    virtual ~CQUELMContextWorker();
    CQUELMContextWorker(const CQUELMContextWorker&) = delete;
    CQUELMContextWorker& operator=(const CQUELMContextWorker&) = delete;

    bool isValid() const { return m_wakeEvent != nullptr; }
    platform::EventHandle wakeEvent() const { return m_wakeEvent; }

private:
    friend class CQUELMContext;
    platform::EventHandle m_wakeEvent = nullptr;
    CQUELMKernelCall* m_current = nullptr; // guarded by the context's lock
};

} // namespace qor
