// CObjectEventBridgeHandler: a described object that runs the calls arriving through its event
// bridge (CObjectEventBridge.h). It adds one operation after the virtual operations of CObject.
#pragma once

#include "CObject.h"

namespace qor {

class CObjectEventBridgeHandler : public CObject {
public:
    // Runs one queued call on the bridge's thread: resolves "listener" as an object path from this
    // object, drops the call (null) when nothing is found or the object's listener id differs from
    // "listener-id", else runs the command "listener-proc" on it with the record. Returns the
    // command's error chain with location lines, null on success or when the call was dropped.
    [[nodiscard]] virtual CErrorTrace* handleBridgedEvent(CAttrMap& args) = 0;
};

} // namespace qor
