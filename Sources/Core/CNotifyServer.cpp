#include "CNotifyServer.h"

#include "CAttrMap.h"
#include "CErrorTrace.h"
#include "CObject.h"
#include "CObjectEventBridge.h"
#include "Platform/PlatformThread.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Core/CNotifyServer";

// The process-wide registry of servers by id. Its lock guards the map, the id counter and every
// server's pin count; it is held only for those, never while another lock is taken or a call is
// made (see the header on why notifyById pins instead of holding it).
struct CServerRegistry {
    CCriticalSection lock;
    CMap<int32_t, CNotifyServer*> servers;
    int32_t lastId = 0;
};

CServerRegistry& serverRegistry()
{
    static CServerRegistry registry;
    return registry;
}

[[nodiscard]] CErrorTrace* addLocation(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(kSourcePath), line, g_emptyString, g_emptyString);
}

} // namespace

// The direct calls of one notify call. It lives in that call's frame; its address stands on the
// event's delivery stack while the call runs, so removeListener can withdraw entries from it.
struct CNotifyServer::CDelivery {
    static constexpr int32_t kInlineEntries = 16;

    CDelivery() = default;
    CDelivery(const CDelivery&) = delete;
    CDelivery& operator=(const CDelivery&) = delete;
    ~CDelivery()
    {
        count = 0;
        if (entries != inlineEntries)
            delete[] entries;
    }

    void append(const CDeliveryEntry& entry)
    {
        if (count == capacity) {
            const int32_t grown = 2 * capacity + 1;
            CDeliveryEntry* storage = new CDeliveryEntry[grown];
            for (int32_t i = 0; i < count; ++i)
                storage[i] = entries[i];
            if (entries != inlineEntries)
                delete[] entries;
            entries = storage;
            capacity = grown;
        }
        entries[count++] = entry;
    }

    // Removes the not yet made calls of that listener and command; the others keep their order.
    void withdraw(const CObject* listener, const CCommandRecord& command)
    {
        int32_t kept = next;
        for (int32_t i = next; i < count; ++i) {
            if (entries[i].listener == listener && sameCommand(entries[i].command, command))
                continue;
            entries[kept++] = entries[i];
        }
        count = kept;
    }

    static bool sameCommand(const CCommandRecord& a, const CCommandRecord& b)
    {
        if (a.takesArgs != b.takesArgs)
            return false;
        return a.takesArgs ? a.argsHandler == b.argsHandler : a.handler == b.handler;
    }

    int32_t count = 0;
    int32_t next = 0;
    int32_t capacity = kInlineEntries;
    CDeliveryEntry inlineEntries[kInlineEntries] = {};
    CDeliveryEntry* entries = inlineEntries;
};

CNotifyServer::CNotifyServer()
{
    CServerRegistry& registry = serverRegistry();
    CCriticalSection::CScope scope(registry.lock);
    m_id = ++registry.lastId;
    registry.servers.findOrInsert(m_id)->value = this;
}

CNotifyServer::~CNotifyServer()
{
    CServerRegistry& registry = serverRegistry();
    {
        CCriticalSection::CScope scope(registry.lock);
        CMap<int32_t, CNotifyServer*>::CNode* entry = registry.servers.find(m_id);
        if (entry != nullptr && entry->value == this)
            registry.servers.erase(entry);
        if (m_pins == 0)
            return;
        uint32_t error = 0;
        m_unpinnedSignal = platform::createAutoResetEvent(error);
    }
    // A notifyById found this server before it left the registry and is still posting its calls;
    // it unpins within that one delivery. Without an event (none could be made) the wait polls.
    for (;;) {
        {
            CCriticalSection::CScope scope(registry.lock);
            if (m_pins == 0)
                break;
        }
        if (m_unpinnedSignal != nullptr)
            platform::waitForEvent(m_unpinnedSignal, 100);
    }
    platform::closeEvent(m_unpinnedSignal);
    m_unpinnedSignal = nullptr;
}

int32_t CNotifyServer::takeListenerId()
{
    CCriticalSection::CScope scope(m_counterLock);
    return m_objectCounter++;
}

CNotifyServer::CEvent* CNotifyServer::findEvent(const CString& eventName)
{
    CCriticalSection::CScope scope(m_eventLock);
    CMap<CString, CEvent>::CNode* node = m_events.find(eventName);
    return node != nullptr ? &node->value : nullptr;
}

CNotifyServer::CEvent* CNotifyServer::findOrInsertEvent(const CString& eventName)
{
    CCriticalSection::CScope scope(m_eventLock);
    return &m_events.findOrInsert(eventName)->value;
}

void CNotifyServer::addListener(CObject* listener, const CCommandRecord& command, const CString& commandName,
                                const CString& senderFullName, const CString& eventName)
{
    CEvent* event = findOrInsertEvent(eventName);
    CCriticalSection::CScope scope(event->recordLock);
    CListener& entry = event->senders.findOrInsert(senderFullName)->value.findOrInsert(listener)->value;
    entry.command = command;
    entry.commandName = commandName;
}

void CNotifyServer::removeListener(CObject* listener, const CString& senderFullName, const CString& eventName)
{
    CEvent* event = findEvent(eventName);
    if (event == nullptr)
        return;
    CCriticalSection::CScope scope(event->recordLock);
    CSenderMap::CNode* sender = event->senders.find(senderFullName);
    if (sender == nullptr)
        return;
    CListenerSet::CNode* entry = sender->value.find(listener);
    if (entry == nullptr)
        return;
    for (int i = 0; i < event->deliveries.count(); ++i)
        event->deliveries.getAs<CDelivery>(i)->withdraw(listener, entry->value.command);
    sender->value.erase(entry);
    if (sender->value.isEmpty())
        event->senders.erase(sender);
}

void CNotifyServer::endDelivery(CEvent& event)
{
    event.deliveries.removeAt(event.deliveries.count() - 1);
    event.recordLock.leave();
}

CErrorTrace* CNotifyServer::notify(const CString& senderFullName, const CString& eventName, CAttrMap& args,
                                   bool alwaysQueue)
{
    CEvent* event = findEvent(eventName);
    if (event == nullptr)
        return nullptr;
    args["sender"].setFromText(senderFullName);
    args["event-name"].setFromText(eventName);

    event->recordLock.enter();
    CSenderMap::CNode* sender = event->senders.find(senderFullName);
    if (sender == nullptr) {
        event->recordLock.leave();
        return nullptr;
    }
    const int32_t thread = static_cast<int32_t>(platform::currentThreadId());
    CDelivery delivery;
    event->deliveries.append(&delivery);

    // Every queued call is handed to its bridge before the first direct call runs, so no command
    // runs while the listener set is being walked.
    for (CListenerSet::CIterator it = sender->value.begin(); it.node() != nullptr; ++it) {
        CObject* listener = it->key;
        int32_t bridgeThread = 0;
        CObjectEventBridge* bridge = nullptr;
        if (listener->findEventBridgeOwner(bridgeThread, bridge) == nullptr)
            continue;
        if (!alwaysQueue && bridgeThread == thread) {
            delivery.append(CDeliveryEntry{listener, it->value.command});
            continue;
        }
        args["listener"].setFromText(listener->fullName);
        args["listener-proc"].setFromText(it->value.commandName);
        args["listener-id"].setInt(listener->listenerId);
        CErrorTrace* error = bridge != nullptr ? bridge->postEvent(args) : nullptr;
        if (error != nullptr) {
            endDelivery(*event);
            return addLocation(error, __LINE__);
        }
    }

    // Count and next are read afresh before every call: a call may withdraw later entries.
    while (delivery.next < delivery.count) {
        const CDeliveryEntry entry = delivery.entries[delivery.next++];
        CErrorTrace* error = nullptr;
        if (entry.command.takesArgs != 0) {
            if (entry.command.argsHandler != nullptr)
                error = entry.command.argsHandler(entry.listener, args);
        } else if (entry.command.handler != nullptr) {
            error = entry.command.handler(entry.listener);
        }
        if (error != nullptr) {
            endDelivery(*event);
            return addLocation(error, __LINE__);
        }
    }
    endDelivery(*event);
    return nullptr;
}

CErrorTrace* CNotifyServer::notifyById(int32_t id, const CString& senderFullName, const CString& eventName,
                                       CAttrMap& args)
{
    // The registry lock is not held across the delivery: the delivery may wait for the event's
    // record lock, whose holder (a direct call on the tree's thread) may meanwhile make or destroy
    // a tree and so enter the registry. The pin keeps the server alive instead; its destructor
    // waits for the pin to go.
    CServerRegistry& registry = serverRegistry();
    CNotifyServer* server = nullptr;
    {
        CCriticalSection::CScope scope(registry.lock);
        CMap<int32_t, CNotifyServer*>::CNode* entry = registry.servers.find(id);
        if (entry == nullptr)
            return nullptr;
        server = entry->value;
        ++server->m_pins;
    }
    CErrorTrace* error = server->notify(senderFullName, eventName, args, true);
    if (error != nullptr)
        error = addLocation(error, __LINE__);
    {
        CCriticalSection::CScope scope(registry.lock);
        if (--server->m_pins == 0 && server->m_unpinnedSignal != nullptr)
            platform::signalEvent(server->m_unpinnedSignal);
    }
    return error;
}

bool CNotifyServer::hasListeners(const CString& senderFullName, const CString& eventName)
{
    CEvent* event = findEvent(eventName);
    if (event == nullptr)
        return false;
    CCriticalSection::CScope scope(event->recordLock);
    const CSenderMap::CNode* sender = event->senders.find(senderFullName);
    return sender != nullptr && sender->value.count() > 0;
}

int32_t CNotifyServer::listenerCount()
{
    CPtrArray events;
    {
        CCriticalSection::CScope scope(m_eventLock);
        for (CMap<CString, CEvent>::CIterator it = m_events.begin(); it.node() != nullptr; ++it)
            events.append(&it->value);
    }
    int32_t total = 0;
    for (int i = 0; i < events.count(); ++i) {
        CEvent* event = events.getAs<CEvent>(i);
        CCriticalSection::CScope scope(event->recordLock);
        for (CSenderMap::CIterator it = event->senders.begin(); it.node() != nullptr; ++it)
            total += it->value.count();
    }
    return total;
}

} // namespace qor
