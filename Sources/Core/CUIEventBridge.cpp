/*
 * Moves calls from any thread to the bridge's own thread by pairing a queued record with a window
 * message that carries only its sequence number. The posting side fills the queue under the lock
 * and then sends the message; the window procedure looks the number up again and runs the record
 * through the owner. Numbers that arrive at an unsuitable moment wait in a second list, which only
 * the bridge's thread touches and which deferred work of the entry scope empties later.
 */
#include "CUIEventBridge.h"

#include "CErrorTrace.h"
#include "CEntryScope.h"
#include "CFloatGuard.h"
#include "CHostCallScope.h"
#include "CLogListener.h"
#include "CObjectEventBridgeHandler.h"
#include "CStdEventBridge.h"
#include "CSystem.h"
#include "CWindowClass.h"
#include "Platform/PlatformThread.h"
#include "Platform/PlatformWindow.h"

namespace qor {

namespace {

// Builds a separate heap record that the caller must delete, so a queued call does not depend on
// the poster's record staying alive.
CAttrMap* copyRecord(const CAttrMap& args)
{
    CAttrMap* copy = new CAttrMap();
    for (const auto& entry : args)
        copy->findOrInsert(entry.key)->value.assign(entry.value);
    return copy;
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* owner) : m_owner(owner)
{
    uint32_t error = 0;
    m_window = platform::createHiddenToolWindow(CWindowClass::processClasses().bridgeClassName(), error);
    if (m_window != nullptr)
        platform::setWindowUserData(m_window, this);
}

CUIEventBridge::~CUIEventBridge()
{
    // Deferred work registered with this bridge as its context must go first, or deliverHeld could
    // later run on freed memory.
    CEntryScope::forget(this);
    // Tells a deliverHeld still on the stack, whose call led to this deletion, to stop using the
    // bridge.
    if (m_alive != nullptr)
        *m_alive = false;
    if (m_window != nullptr) {
        platform::setWindowUserData(m_window, nullptr);
        platform::destroyWindow(m_window);
        m_window = nullptr;
    }
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        delete it->value;
    m_queue.clear();
}

CErrorTrace* CUIEventBridge::postEvent(const CAttrMap& args)
{
    CAttrMap* copy = copyRecord(args);
    int32_t sequence = 0;
    {
        CCriticalSection::CScope scope(m_lock);
        sequence = static_cast<int32_t>(m_nextSequence);
        auto* entry = m_queue.findOrInsert(sequence);
        // After the counter wraps, a record left by a failed post may still hold this number; it
        // is freed before being replaced.
        delete entry->value;
        entry->value = copy;
        ++m_nextSequence;
    }
    // Sent only once the record is queued, so the receiving thread cannot look up a number that is
    // not there yet.
    CErrorTrace* error = CSystem::sendEvent(m_window, kMessageQueuedEvent, sequence);
    if (error != nullptr)
        return appendError(error, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CUIEventBridge::deliverEvent(int32_t sequence)
{
    CAttrMap* record = nullptr;
    {
        CCriticalSection::CScope scope(m_lock);
        auto* entry = m_queue.find(sequence);
        if (entry == nullptr)
            return nullptr;
        record = entry->value;
        // Erased before the call runs, so a repeated message with this number finds nothing and
        // the destructor cannot free the record a second time.
        m_queue.erase(entry);
    }
    CErrorTrace* error = m_owner->handleBridgedEvent(*record);
    // From here on only locals are used, as the handler may have deleted this bridge.
    delete record;
    if (error != nullptr)
        return appendError(error, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

int CUIEventBridge::queuedCount()
{
    CCriticalSection::CScope scope(m_lock);
    return m_queue.count();
}

intptr_t CUIEventBridge::bridgeWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                          intptr_t secondParam)
{
    CFloatGuard guard;
    CEntryScope entry;
    CUIEventBridge* bridge = static_cast<CUIEventBridge*>(platform::windowUserData(window));
    if (bridge == nullptr || message != kMessageQueuedEvent)
        return platform::defaultWindowProc(window, message, firstParam, secondParam);
    // Undoes any sign extension of the number: counter 4294967295 is queued as -1, and its low 32
    // bits give -1 again.
    const int32_t sequence = static_cast<int32_t>(static_cast<uint32_t>(secondParam));
    if (CHostCallScope::isInsideUnsettled() || !bridge->m_held.empty()) {
        bridge->m_held.push_back(sequence);
        // One registration serves the whole list; later numbers are only appended while it is
        // pending or running.
        if (!bridge->m_heldDeferred) {
            bridge->m_heldDeferred = true;
            CEntryScope::runAtEndOf(CHostCallScope::callerDepth(), &CUIEventBridge::deliverHeld, bridge);
        }
        return 0;
    }
    logErrorsAndDelete(bridge->deliverEvent(sequence));
    return 0;
}

void CUIEventBridge::deliverHeld(void* context)
{
    auto* bridge = static_cast<CUIEventBridge*>(context);
    // A call may make the host pump again (holding more behind the rest) or delete the bridge.
    bool alive = true;
    bridge->m_alive = &alive;
    while (alive && !bridge->m_held.empty()) {
        const int32_t sequence = bridge->m_held.front();
        // Removed before delivery, since the call may add to the list or destroy it along with the
        // bridge.
        bridge->m_held.erase(bridge->m_held.begin());
        logErrorsAndDelete(bridge->deliverEvent(sequence));
    }
    if (!alive)
        return;
    bridge->m_alive = nullptr;
    bridge->m_heldDeferred = false;
}

// The create function of "ui:ui-event-bridge" lives here, beside the bridge it makes: the bridge
// and its window belong to the creating thread, which becomes the thread of every queued call.
CObject* CStdEventBridge::create(CObjectClass* record)
{
    CStdEventBridge* object = new CStdEventBridge();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    object->attachBridge(new CUIEventBridge(object), static_cast<int32_t>(platform::currentThreadId()));
    return object;
}

} // namespace qor
