// CNotifyServer: the notify server of one object tree (an instance tree or an editor tree; the
// shared tree has none). Owned by the tree's root, which deletes it in its destructor; every object
// of the tree points to it.
//
// It keeps which listening object runs which of its commands when a sender, named by its full
// name, raises a named notification, and it delivers each notification: a listener reached only
// through an event bridge owner (the listener itself or its nearest ancestor with noEventBridge
// false) receives it; one without such an owner receives nothing. The call is queued through that
// owner's bridge when the notifier asks for queuing or when the notifying thread is not the
// owner's bridge thread; otherwise it runs on the notifying thread before notify returns, after
// every queued call of the same notification has been handed to its bridge. CObject::listenObject,
// unlistenObject and notify are its clients inside the tree.
//
// Every server is entered in a process-wide registry under a numeric id (the first server made in
// a process gets 1; ids are never reused), so that code outside the tree can notify it later by id
// (notifyById). The server also hands out the listener id of every object that joins its tree
// (the root 0, then 1, 2, ... in join order).
//
// Locks, in the only order in which they are ever nested: a server's event lock (held for a
// lookup or insertion in the event map only), then the record lock of one event name (held for a
// whole delivery of that name, direct calls included; recursive, so a direct call may notify,
// listen and unlisten again on the same thread), then an event bridge's queue lock. The counter
// lock is taken alone. The registry lock is held only for operations on the registry map itself,
// never while another lock is taken or a call is made: notifyById pins the server it found and
// notifies it after leaving the registry lock, and a server's destructor waits until no
// notifyById holds it pinned. So making or destroying a whole tree (which makes or deletes its
// server) is safe on any thread, inside a notification too, except destroying the very tree
// whose server is delivering on the same thread, which would free the server under its own
// running delivery and is never done.
//
// Deliveries of one event name nest on one thread: a direct call that raises the same name again
// runs the inner delivery to its end before the outer one continues. A registration removed while
// deliveries of its event name run (removeListener, also through the listener's uninit) is
// withdrawn from every one of them: its pending calls are not made.
#pragma once

#include "CCheckedObject.h"
#include "CMap.h"
#include "CObjectClass.h"
#include "CPtrArray.h"
#include "CString.h"
#include "Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAttrMap;
class CErrorTrace;
class CObject;

class CNotifyServer : public CCheckedObject {
public:
    // A new, empty server: takes the next server id and enters itself in the registry.
    CNotifyServer();
    // Leaves the registry (after waiting for any notifyById that holds it pinned) and frees the
    // registrations that are left. Run by the destructor of the root that owns it, after the tree
    // has been torn down.
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    int32_t id() const { return m_id; }
    // Hands out the next listener id. Any thread.
    int32_t takeListenerId();

    // Registers listener to run command (named commandName) when senderFullName raises eventName,
    // replacing an earlier registration of the same listener for the same pair. The listener is
    // not owned; it must call removeListener before it goes (CObject::uninit does).
    void addListener(CObject* listener, const CCommandRecord& command, const CString& commandName,
                     const CString& senderFullName, const CString& eventName);
    // Removes that registration, withdrawing its calls from every delivery of eventName that is
    // running now and has not reached them yet. A registration that does not exist: nothing.
    void removeListener(CObject* listener, const CString& senderFullName, const CString& eventName);

    // Delivers eventName raised by senderFullName. Writes "sender" and "event-name" into args
    // (when anybody listens to the event name at all), and for each queued call the three
    // "listener" entries ("listener", "listener-id", "listener-proc") just before it is posted;
    // direct calls receive args itself. The first bridge that fails to queue, or the first direct
    // call that fails, ends the delivery: its chain is returned with a location line and the
    // listeners after it receive nothing. Null when nothing failed (also when nobody listens).
    [[nodiscard]] CErrorTrace* notify(const CString& senderFullName, const CString& eventName, CAttrMap& args,
                                      bool alwaysQueue);
    // notify on the server of that id with every call queued, from any thread; an id that no
    // server bears (any more) does nothing and returns null.
    [[nodiscard]] static CErrorTrace* notifyById(int32_t id, const CString& senderFullName, const CString& eventName,
                                                 CAttrMap& args);

    // The number of listener registrations (all names, senders and listeners); tests and checks.
    int32_t listenerCount();
    // Whether anybody listens to eventName of senderFullName. Any thread.
    bool hasListeners(const CString& senderFullName, const CString& eventName);

    // One registration: the listener's command, copied at registration.
    struct CListener {
        CCommandRecord command;
        CString commandName;
    };
    // The listeners of one sender, ordered by object address.
    using CListenerSet = CMap<CObject*, CListener>;
    using CSenderMap = CMap<CString, CListenerSet>;

    // The direct calls collected by one notify call, run in order; next is the entry to run next.
    struct CDeliveryEntry {
        CObject* listener;
        CCommandRecord command;
    };
    struct CDelivery;

    // Everything registered for one event name; made by its first registration and kept until the
    // server goes.
    struct CEvent {
        CCriticalSection recordLock;
        CSenderMap senders;
        CPtrArray deliveries; // CDelivery*, innermost last; each lives in its notify call's frame
    };

private:
    CEvent* findEvent(const CString& eventName);
    CEvent* findOrInsertEvent(const CString& eventName);
    // Pops the innermost delivery and leaves the record lock.
    static void endDelivery(CEvent& event);

    int32_t m_id;
    CCriticalSection m_counterLock;
    int32_t m_objectCounter = 0;
    CCriticalSection m_eventLock;
    CMap<CString, CEvent> m_events;

    // Registry bookkeeping, guarded by the registry lock.
    int32_t m_pins = 0;               // notifyById calls using the server outside the registry lock
    void* m_unpinnedSignal = nullptr; // set while the destructor waits for m_pins to reach 0
};

} // namespace qor
