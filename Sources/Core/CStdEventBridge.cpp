#include "CStdEventBridge.h"

#include "CObjectEventBridge.h"

namespace qor {

CStdEventBridge::CStdEventBridge() = default;

CStdEventBridge::~CStdEventBridge()
{
    // The bridge goes first, so no queued call can reach this object while it is torn down.
    delete m_ownedBridge;
    m_ownedBridge = nullptr;
    eventBridge = nullptr;
    noEventBridge = true;
}

void CStdEventBridge::attachBridge(CObjectEventBridge* bridge, int32_t threadId)
{
    if (m_ownedBridge != bridge)
        delete m_ownedBridge;
    m_ownedBridge = bridge;
    eventBridge = bridge;
    bridgeThread = threadId;
    noEventBridge = false;
}

CErrorTrace* CStdEventBridge::handleBridgedEvent(CAttrMap& args)
{
    const CString listenerName(args["listener"].toString());
    CObject* listener = findObjectByPath(listenerName);
    if (listener == nullptr)
        return nullptr;
    // Another object now bearing the full name of the one the call was made for: dropped.
    if (args["listener-id"].getInt(0) != listener->listenerId)
        return nullptr;
    const CString command(args["listener-proc"].toString());
    CErrorTrace* error = listener->runEvent(command, args);
    if (error == nullptr)
        return nullptr;
    return appendError(error, CString("Sources/Core/CObject"), __LINE__, fullName, g_emptyString);
}

} // namespace qor
