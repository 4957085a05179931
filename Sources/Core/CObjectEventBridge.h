// CObjectEventBridge: the queue through which calls reach the thread that owns an object tree (or
// a part of one). An object that owns a bridge (noEventBridge false; in this product the editor's
// top object "ui", a CStdEventBridge) keeps it in CObject::eventBridge and the id of the thread
// that the queued calls run on in CObject::bridgeThread. Notifications from other threads, and
// every CObject::postEvent and CObject::releaseBridgedChild, hand their calls to the nearest such
// bridge.
//
// A queued call is an argument record holding at least "listener" (the full name of the object to
// run), "listener-id" (its listener id) and "listener-proc" (the command to run). On the bridge's
// thread the bridge hands each record, in the order queued, to its handler's
// CObjectEventBridgeHandler::handleBridgedEvent, which checks that the listener still exists under
// that full name and id before it runs the command.
#pragma once

#include "CCheckedObject.h"

namespace qor {

class CAttrMap;
class CErrorTrace;

class CObjectEventBridge : public CCheckedObject {
public:
    // Drops every call still queued, unrun.
    virtual ~CObjectEventBridge() = default;

    // Queues a copy of every entry of the record (the caller keeps its record) and returns at
    // once: never runs the call itself, never waits for it, even when called on the bridge's own
    // thread. May be called from any thread. Returns an error chain when the call could not be
    // queued (the caller logs it; the call is not retried), null on success.
    [[nodiscard]] virtual CErrorTrace* postEvent(const CAttrMap& args) = 0;
};

} // namespace qor
