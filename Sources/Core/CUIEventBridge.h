// CUIEventBridge: the event bridge of an editor tree (CObjectEventBridge.h). It carries calls
// raised on any thread over to the thread that created it, through a hidden window of the bridge
// window class (CWindowClass.h) made on that thread:
//   postEvent (any thread) stores a copy of the argument record under the next sequence number
//   (0, 1, 2, ...) and posts window message 0x1400 with 0 and that number as its parameters;
//   when the creating thread's message loop dispatches the message, the bridge window procedure
//   takes the record of that number out of the queue and hands it to the handler
//   (CObjectEventBridgeHandler::handleBridgedEvent), which runs the call.
// So calls run on the creating thread only, one at a time, in the order their messages were
// posted, never inside postEvent. A message that a host's pump dispatches while the thread is inside
// a call to the host that is not settled (CHostCallScope::isInsideUnsettled) is held, and so is
// every one after it while any is held: the code that called the host may belong to the window the
// call releases or closes. The held calls
// run in order once the code that made the call has returned (the entry scope that holds the
// outermost call, CHostCallScope::callerDepth), not later: a loop of the editor's further down the
// stack (a file dialog's) does not hold them.
//
// Ownership: the handler (a CStdEventBridge, whose create function makes this bridge) owns the
// bridge and deletes it before itself. The bridge owns its window and the queued copies; deleting
// it destroys the window (messages still waiting find no window) and drops the queued calls unrun.
//
// Locking: one lock guards the queue and the counter, held only while a record is copied in or out;
// no call runs under it, so a running call may post again.
#pragma once

#include "CAttrMap.h"
#include "CMap.h"
#include "CObjectEventBridge.h"
#include "Platform/PlatformSync.h"
#include "Platform/PlatformSystem.h"

#include <cstdint>
#include <vector>

namespace qor {

class CObjectEventBridgeHandler;

class CUIEventBridge : public CObjectEventBridge {
public:
    // The window message of a queued call: first parameter 0, second the sequence number.
    static constexpr uint32_t kMessageQueuedEvent = 0x1400;

    // Creates the lock and, on the calling thread, the hidden window of the bridge class of
    // CWindowClass::processClasses() with this bridge in its user data. A window that cannot be
    // made is not reported here: the bridge then has none and every post fails.
    explicit CUIEventBridge(CObjectEventBridgeHandler* owner);
    ~CUIEventBridge() override;
    CUIEventBridge(const CUIEventBridge&) = delete;
    CUIEventBridge& operator=(const CUIEventBridge&) = delete;

    // Queues a copy of args and posts the message. A failed post returns the chain
    // "Post message error <code>." with this bridge's location line; the copy then stays queued,
    // unrun, until the bridge is deleted.
    [[nodiscard]] CErrorTrace* postEvent(const CAttrMap& args) override;
    // Takes the record of that number out of the queue and runs it through the handler, returning
    // the handler's chain with one more location line. A number that is not queued (already
    // delivered) does nothing. On the bridge's thread only.
    [[nodiscard]] CErrorTrace* deliverEvent(int32_t sequence);

    // The window procedure of the bridge class: message 0x1400 on a window that holds a bridge
    // delivers the call named by the low 32 bits of the second parameter, logs and deletes a
    // returned chain and answers 0; any other message gets the default handling. Runs under the
    // floating-point guard.
    static intptr_t bridgeWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                     intptr_t secondParam);

    platform::WindowHandle window() const { return m_window; }
    // The number of calls waiting in the queue.
    int queuedCount();

private:
    // Delivers the held calls in order until none is held (deferred work of the entry scope).
    static void deliverHeld(void* bridge);

    CObjectEventBridgeHandler* m_owner;
    platform::WindowHandle m_window = nullptr;
    CCriticalSection m_lock;
    CMap<int32_t, CAttrMap*> m_queue; // owns the records
    // Counts modulo 2^32; a sequence number is its value taken as a signed 32-bit number.
    uint32_t m_nextSequence = 0;
    // The sequence numbers dispatched inside a call to the host, in order; the bridge's thread only.
    std::vector<int32_t> m_held;
    bool m_heldDeferred = false;
    // Cleared by the destructor while the held calls are delivered.
    bool* m_alive = nullptr;
};

} // namespace qor
