// CBridgeBase: the source side of bridges. A base keeps, per int64 key, the set of bridges (CBridge)
// attached under that key and calls each of them when it notifies that key. Either side may be
// deleted first, on any thread: deleting a bridge detaches it, deleting a base cuts every bridge
// loose without calling it.
//
// Every live base is entered in a process-wide registry of 64 locked buckets (chosen by a hash of
// the base's address). A bridge touches its base only after finding it there under the bucket's
// lock, and a dying base leaves the registry and clears the base pointer of each of its bridges
// under that same bucket lock, so a bridge never follows a pointer to a base that is gone.
//
// Lock order, outermost first: bridge lock, registry bucket lock, base lock. keyFor runs inside the
// bucket lock (not inside the base lock), so an override may take a lock of its own there as long
// as it never waits for a bridge or base lock while holding it.
//
// Threading: any thread may connect, delete or notify. notifyBridges holds the base lock while each
// onNotify runs; all locks are re-entrant, so an onNotify may connect or delete other bridges of the
// same base on the notifying thread. An onNotify must not delete its own base. A base must not be
// deleted while a thread is still inside one of its operations (the owner's contract).
#pragma once

#include <cstdint>

#include "CCheckedObject.h"
#include "CMap.h"
#include "Platform/PlatformSync.h"

namespace qor {

class CBridge;

// The record a base hands to notifyBridges and on to CBridge::onNotify: a pointer chosen by the
// notifier (its sender, or data of the notification) and the key being notified. Notifiers with
// more to say derive a larger record from it; a null record stands for key 0.
struct CBridgeNotification {
    void* sender = nullptr;
    int64_t key = 0;
};

class CBridgeBase : public CCheckedObject {
public:
    // Empty bridge map; the base is live (in the registry) once the constructor has run.
    CBridgeBase();
    // Leaves the registry, then cuts every attached bridge loose (its base becomes null; it is not
    // called) and frees the bridge map.
    virtual ~CBridgeBase();
    CBridgeBase(const CBridgeBase&) = delete;
    CBridgeBase& operator=(const CBridgeBase&) = delete;

    // The key under which CBridge::connect attaches a bridge for argument. Here the argument itself
    // taken as an integer (a pointer, or a small number chosen by the caller; null gives 0).
    virtual int64_t keyFor(const void* argument);

    // Calls onNotify(record) on every bridge attached under the record's key (key 0 for a null
    // record), in ascending bridge address, under the base lock. A bridge that is detached or
    // deleted by an earlier onNotify of the same call is not called afterwards. Allocates nothing.
    void notifyBridges(const CBridgeNotification* record);

    // Removes bridge from the set of key and drops the key's entry when the set becomes empty;
    // returns the number of bridges left under key. Only for a bridge this base holds under key.
    int detachBridge(CBridge* bridge, int64_t key);

    // Bridges attached under key (for checks and diagnostics).
    int bridgeCount(int64_t key);
    // Keys that have at least one bridge (for checks and diagnostics).
    int keyCount();

    // Whether a base at this address is live, i.e. in the registry (for checks and diagnostics; the
    // answer may be stale once the bucket lock is left).
    static bool isLive(const CBridgeBase* base);

private:
    friend class CBridge;

    // The bridges of one key; the map's values are unused (an ordered set).
    struct CBridgeSet {
        CMap<CBridge*, uint8_t> bridges;
    };

    // Inserts bridge under key (once); called by CBridge::connect inside the bucket lock.
    void attachBridge(CBridge* bridge, int64_t key);

    CCriticalSection m_lock;
    CMap<int64_t, CBridgeSet> m_bridges;
};

} // namespace qor
