// CAudioInterfaceBaseConnector: the audio-side end of the editor link of one plug-in instance
// (the instance's child "interface-base-connector"). It runs the editors' commands and hands the
// audio side's updates to the editors:
//   processClientData runs one link message (AudioLinkCommands.h) that a client connector sends,
//   on the editor's thread: it reads the command name and runs the connector's command of that
//   name, whose operation reads the arguments in message order and then calls the interface base
//   (CAudioInterfaceBase), a parameter registry or the instance. Every operation reads all of its
//   arguments before it acts, so a message cut short changes nothing; bytes after the last
//   argument are ignored.
//   send (the VST variant, CAudioInterfaceBaseConnectorVST) delivers an update to one client id
//   or to every client (-1).
//
// Registry commands name the registry by a registry listener id of the interface base
// (getRegistry); an id without a listened registry fails with "No param registry object '<id>'
// found." before anything else is read.
//
// Errors travel back to the sender only as success or failure (the client connector drops the
// chain), except that a message naming no command is also written to the debug log as one line,
// since that points at a peer that speaks another vocabulary.
//
// Threading: the command lock is held for the whole run of one message and while the base object
// is set, so editors of one instance run their commands one at a time. Lock order, outermost
// first: the command lock, the interface base's lock, a registry's or parameter's lock, then the
// VST variant's client-map lock, then a client connector's queue lock. A command operation never
// runs an editor handler: updates it causes are queued and dispatched after processClientData
// has returned (CAudioInterfaceClientConnector).
#pragma once

#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioInterfaceBase;
class CAudioParamRegistry;
class CByteBuffer;
class CObjectClass;

class CAudioInterfaceBaseConnector : public CObject {
public:
    // Enters "release-child-bridged", then the 30 link commands in their vocabulary order.
    static void registerHandlers(CObjectClass* record);

    ~CAudioInterfaceBaseConnector() override;

    // Hands message to the client connector of clientId, or to every registered one (-1). A
    // receiver takes the bytes over (the caller's buffer is empty afterwards); a message nobody
    // received is left as it was. Any thread.
    virtual void send(int32_t clientId, CByteBuffer& message) = 0;
    // Runs one message (size bytes at data) under the command lock. Null on success; without a base
    // object "No base object defined."; otherwise the chain of the name, the arguments or the
    // operation, with this connector's location.
    CErrorTrace* processClientData(const void* data, int32_t size);
    // Sets the base object under the command lock (null detaches).
    void attachBase(CAudioInterfaceBase* base);
    // The registry the base object listens to under registryListenerId, or a chain "No param
    // registry object '<id>' found." (out null).
    CErrorTrace* getRegistry(int32_t registryListenerId, CAudioParamRegistry*& out);

    // --- the command operations, in registration order; they read from the message reader -------
    virtual CErrorTrace* onCreateUndoData();
    virtual CErrorTrace* onRemoveUndoData();
    virtual CErrorTrace* onSubmitUndoData();
    virtual CErrorTrace* onRequestUndoHistory();
    virtual CErrorTrace* onSetUndoHistoryPos();
    virtual CErrorTrace* onListenParam();
    virtual CErrorTrace* onUnlistenParam();
    virtual CErrorTrace* onChangeParam();
    virtual CErrorTrace* onResetParam();
    virtual CErrorTrace* onListenRegistry();
    virtual CErrorTrace* onUnlistenRegistry();
    virtual CErrorTrace* onSetCurrentProgram();
    virtual CErrorTrace* onRenamePreset();
    virtual CErrorTrace* onActivateFactoryPreset();
    virtual CErrorTrace* onActivatePreset();
    virtual CErrorTrace* onRequestPreset();
    virtual CErrorTrace* onRequestBank();
    virtual CErrorTrace* onSetDefaultPreset();
    virtual CErrorTrace* onActivateDefaultPreset();
    virtual CErrorTrace* onExchangeShadowPreset();
    virtual CErrorTrace* onUpdateShadowPreset();
    virtual CErrorTrace* onListenViz();
    virtual CErrorTrace* onUnlistenViz();
    virtual CErrorTrace* onRequestVizData();
    virtual CErrorTrace* onRequestExportSlotNames();
    virtual CErrorTrace* onRequestInternalChannelCount();
    virtual CErrorTrace* onRequestGroupCount();
    virtual CErrorTrace* onRequestIOChannelCounts();
    virtual CErrorTrace* onRequestSampleRate();
    virtual CErrorTrace* onImportChannelLabels();

    CCriticalSection commandLock;
    CAudioInterfaceBase* base = nullptr; // not owned; command lock
    CMemoryReader reader{nullptr, 0};    // the message being run; command lock

protected:
    CAudioInterfaceBaseConnector() = default;

private:
    // Reads arguments in order from the reader: int32_t, bool (a flag: non-zero is true), CString.
    template <class... Args>
    CErrorTrace* readArgs(Args&... args);
    CErrorTrace* readArg(int32_t& value);
    CErrorTrace* readArg(bool& value);
    CErrorTrace* readArg(CString& value);
    // Reads the registry listener id and turns it into a registry.
    CErrorTrace* readRegistry(CAudioParamRegistry*& out);
    // The commands whose only argument goes to an operation of the base object, the listen commands
    // (a name and a listener id), and those that run an operation of the registry their only
    // argument names; line: the caller's location.
    CErrorTrace* runWithInt(void (CAudioInterfaceBase::*operation)(int32_t), int line);
    CErrorTrace* runWithNameAndId(void (CAudioInterfaceBase::*operation)(const CString&, int32_t), int line);
    CErrorTrace* runOnRegistry(void (CAudioParamRegistry::*operation)(), int line);
    // Writes and sends "registry-data" (kind 1 with a preset, 0 with a bank) to the id's client.
    CErrorTrace* answerRegistryData(int32_t registryListenerId, int32_t requestTag, bool factory, int32_t index,
                                    int32_t group, bool preset);
    // This connector's location line on a chain.
    CErrorTrace* located(CErrorTrace* chain, int line) const;
};

} // namespace qor
