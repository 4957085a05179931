// CBridge: the listener side of a bridge (see CBridgeBase.h). A bridge is attached to at most one
// live base under one key at a time; a new bridge has no base and key 0. When its base is deleted
// the bridge silently becomes detached (base null, key kept) and may be connected again later.
//
// Only the bridge's owner connects or deletes it; the registry makes either side's deletion safe
// against the other side's concurrent deletion, not against use of a deleted bridge.
//
// A class that defines onNotify and may be notified from another thread while it is being deleted
// calls connect(nullptr, nullptr) first in its own destructor: that waits for a notification in
// progress and stops later ones before the class's members go away (~CBridge detaches only after
// the derived parts are gone).
#pragma once

#include <atomic>
#include <cstdint>

#include "CBridgeBase.h"
#include "CCheckedObject.h"
#include "Platform/PlatformSync.h"

namespace qor {

class CBridge : public CCheckedObject {
public:
    CBridge() = default;
    // Detaches from the base when that base is still live.
    virtual ~CBridge();
    CBridge(const CBridge&) = delete;
    CBridge& operator=(const CBridge&) = delete;

    // Moves the bridge to base under base->keyFor(argument), first detaching it from its current
    // base. A null base leaves it detached; a base that is not live leaves it detached with its key
    // unchanged. Connecting again to the same base and argument leaves it attached once.
    void connect(CBridgeBase* base, const void* argument);

    // The listener's reaction, on the notifier's thread while the base's lock is held. record may be
    // null (a notification of key 0).
    virtual void onNotify(const CBridgeNotification* record) = 0;

    // The base the bridge is attached to, or null (may change under the caller's feet when the base
    // is being deleted on another thread), and the key of the last attachment.
    CBridgeBase* base() const { return m_base.load(std::memory_order_acquire); }
    int64_t key() const { return m_key; }

private:
    friend class CBridgeBase;

    // Detaches from the current base, if any; the bridge lock is held by the caller.
    void detachLocked();

    CCriticalSection m_lock;
    // Written under the bridge lock and the base's bucket lock, or (cleared) by the dying base under
    // its bucket lock; read by the bridge under its own lock, then re-checked under the bucket lock.
    std::atomic<CBridgeBase*> m_base{nullptr};
    int64_t m_key = 0;
};

} // namespace qor
