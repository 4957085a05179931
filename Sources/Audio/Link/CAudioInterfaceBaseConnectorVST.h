// CAudioInterfaceBaseConnectorVST ("audio:interface-base-connector-vst"): the base connector of
// the VST build: it keeps the instance's client connectors by client id and delivers updates to
// them.
//
// Client ids: registerClient hands out 0 to the first client connector of the instance, then 1,
// 2, ...; an id is never handed out twice while the connector lives. unregisterClient takes a
// connector out of the map; it receives nothing afterwards. The connector never deletes a client
// connector.
//
// send(-1) visits the clients in ascending id order; every client but the last receives a copy of
// the message and the last the message's own bytes. send(id) hands the bytes to that client; an id
// nobody holds drops the message (the caller's buffer stays as it was). Delivery only queues the
// message with the client connector (CAudioInterfaceClientConnector::enqueueBaseData), which
// dispatches it on its editor's thread later; no editor handler runs inside send, so send may be
// called with any audio-side lock held.
//
// Threading: any thread. The client-map lock guards the counter and the map and is held for every
// registration, removal and delivery; inside it only a client connector's queue lock is taken.
#pragma once

#include "CAudioInterfaceBaseConnector.h"

#include "Core/CMap.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceClientConnector;

class CAudioInterfaceBaseConnectorVST : public CAudioInterfaceBaseConnector {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioInterfaceBaseConnectorVST() = default;
    ~CAudioInterfaceBaseConnectorVST() override;

    void send(int32_t clientId, CByteBuffer& message) override;
    // Enters client under the next client id and returns the id.
    int32_t registerClient(CAudioInterfaceClientConnector* client);
    // Removes the entry of clientId when it holds client.
    void unregisterClient(int32_t clientId, const CAudioInterfaceClientConnector* client);
    // Registered client connectors (for checks and diagnostics).
    int clientCount();

    CCriticalSection clientMapLock;
    int32_t clientCounter = -1;                             // the last id handed out
    CMap<int32_t, CAudioInterfaceClientConnector*> clients; // not owned
};

} // namespace qor
