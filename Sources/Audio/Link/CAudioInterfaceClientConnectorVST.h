// CAudioInterfaceClientConnectorVST ("audio:interface-client-connector-vst"): the client
// connector of the VST build. init finds the instance's base connector through the editor root's
// attribute "PluginRootPtrVar" (the address of a variable holding the instance's root object) and
// the connector's own attribute "base-connector" (a path from that root, "plugin.interface-base-
// connector" in the product) and registers with it, taking the client id it hands out. send runs a
// message on the audio side at once, on the calling thread; detach unregisters.
//
// Threading: the editor's thread. Registration and removal take the base connector's client-map
// lock, so they are ordered with deliveries; once detached the connector receives nothing more.
#pragma once

#include "CAudioInterfaceClientConnector.h"

namespace qor {

class CAudioInterfaceBaseConnectorVST;

class CAudioInterfaceClientConnectorVST : public CAudioInterfaceClientConnector {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioInterfaceClientConnectorVST() = default;
    // Unregisters when still registered.
    ~CAudioInterfaceClientConnectorVST() override;

    // The base class's init, then the lookup and registration above. Fails with "'PluginRootPtrVar'
    // variable not defined!" or "Invalid base connector '<path>' specified.".
    CErrorTrace* init() override;
    // Unregisters from the base connector, then CObject::detach.
    void detach() override;
    // Runs message through the base connector's processClientData; a chain from the audio side is
    // dropped unlogged and reported as false. The updates the command caused are handled before
    // send returns.
    bool send(const CByteBuffer& message) override;

    CAudioInterfaceBaseConnectorVST* baseConnector = nullptr; // not owned

private:
    void unregister();
};

} // namespace qor
