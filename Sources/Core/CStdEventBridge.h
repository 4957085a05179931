// CStdEventBridge: the described class of the tag "ui:ui-event-bridge", the object that owns an
// event bridge and runs the calls queued through it. In this product it is the editor tree's top
// object "ui": every notification, postEvent and releaseBridgedChild aimed at an object under it
// from another thread is queued to the thread that created it (the host's editor thread) and runs
// there, one call at a time, when that thread dispatches its messages.
//
// The window-side bridge (CUIEventBridge, a hidden window and its window message) is made by the
// create function, which lives with that bridge; this class only owns what it is given
// (attachBridge). Its command map holds only "release-child-bridged".
#pragma once

#include "CObjectEventBridgeHandler.h"

#include <cstdint>

namespace qor {

class CObjectEventBridge;

class CStdEventBridge : public CObjectEventBridgeHandler {
public:
    // A described object without a bridge yet (noEventBridge stays true until attachBridge).
    CStdEventBridge();
    // Deletes the owned bridge first (its queued calls are dropped unrun), then the object.
    ~CStdEventBridge() override;

    // The create function of "ui:ui-event-bridge": a new CStdEventBridge with the class record's
    // three assignments, its CUIEventBridge made on the calling thread with the new object as
    // handler and attached with that thread's id. Defined beside CUIEventBridge.
    static CObject* create(CObjectClass* record);

    // Takes ownership of bridge (an earlier one is deleted) and makes this object an event bridge
    // owner: eventBridge = bridge, bridgeThread = threadId (the thread whose message loop runs the
    // bridge's calls), noEventBridge = false. Call once, on the creating thread, before the object
    // is used from other threads.
    void attachBridge(CObjectEventBridge* bridge, int32_t threadId);

    // See CObjectEventBridgeHandler. The command runs exactly as CObject::runEvent(name, args)
    // would run it on the listener; a chain gets one more location line with this object's name.
    [[nodiscard]] CErrorTrace* handleBridgedEvent(CAttrMap& args) override;

private:
    CObjectEventBridge* m_ownedBridge = nullptr;
};

} // namespace qor
