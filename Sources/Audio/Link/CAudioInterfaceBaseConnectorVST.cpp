/*
 * Keeps the map from client ids to client connectors and delivers messages to them. Registering
 * hands out the id that send and unregisterClient later look up. One lock covers the map, and send
 * holds it while queuing, so a client cannot be unregistered in the middle of a delivery.
 */
#include "CAudioInterfaceBaseConnectorVST.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceClientConnector.h"

#include "Core/CByteBuffer.h"
#include "Core/CObjectClass.h"

namespace qor {

CObject* CAudioInterfaceBaseConnectorVST::create(CObjectClass* record)
{
    auto* object = new CAudioInterfaceBaseConnectorVST();
    object->classRecord = record;
    // processClientData looks names up through this pointer into the class record, so the record
    // must outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioInterfaceBaseConnectorVST::registerHandlers(CObjectClass* record)
{
    CAudioInterfaceBaseConnector::registerHandlers(record);
}

CAudioInterfaceBaseConnectorVST::~CAudioInterfaceBaseConnectorVST() = default;

void CAudioInterfaceBaseConnectorVST::send(int32_t clientId, CByteBuffer& message)
{
    CCriticalSection::CScope scope(clientMapLock);
    if (clientId != link::kAllClients) {
        auto* node = clients.find(clientId);
        if (node != nullptr)
            node->value->enqueueBaseData(message);
        return;
    }
    // Delivery lags one client behind, so the last one gets the original: three clients cost two
    // copies, and with none the message stays untouched.
    CAudioInterfaceClientConnector* previous = nullptr;
    for (auto& node : clients) {
        if (previous != nullptr) {
            CByteBuffer copy(message);
            previous->enqueueBaseData(copy);
        }
        previous = node.value;
    }
    if (previous != nullptr)
        previous->enqueueBaseData(message);
}

int32_t CAudioInterfaceBaseConnectorVST::registerClient(CAudioInterfaceClientConnector* client)
{
    CCriticalSection::CScope scope(clientMapLock);
    ++clientCounter;
    clients.findOrInsert(clientCounter)->value = client;
    return clientCounter;
}

void CAudioInterfaceBaseConnectorVST::unregisterClient(int32_t clientId, const CAudioInterfaceClientConnector* client)
{
    CCriticalSection::CScope scope(clientMapLock);
    auto* node = clients.find(clientId);
    // The pointer must match too, so an id paired with another connector removes nothing.
    if (node != nullptr && node->value == client)
        clients.erase(node);
}

int CAudioInterfaceBaseConnectorVST::clientCount()
{
    CCriticalSection::CScope scope(clientMapLock);
    return clients.count();
}

} // namespace qor
