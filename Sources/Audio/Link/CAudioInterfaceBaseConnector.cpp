/*
 * Runs the commands that editors send to the audio side of one plug-in instance. registerHandlers
 * ties command names to handlers; processClientData takes the command lock, sets the shared reader
 * to the message, reads the name and runs the handler through runEvent. Handlers take no
 * parameters: they pull their arguments from that same reader in the order the sender wrote them,
 * then call the base object, a registry or the instance. Answers built here go out through send,
 * while failures return as an error chain that gains a location at the levels it passes.
 */
#include "CAudioInterfaceBaseConnector.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceBase.h"
#include "CAudioInterfaceInstance.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryWriteBuffer.h"
#include "Core/CObjectClass.h"

namespace qor {

namespace {

// Used both in the handler table and in the locations that located adds, so the two name the same
// source.
const char kSourcePath[] = "Sources/Audio/Link/CAudioInterfaceBaseConnector";
const CString kNoBaseObject("@qorstr_CAudioInterfaceBaseConnector_processClientData_NoBaseObject No base "
                            "object defined.");
// getRegistry fills %1 with the listener id, so id 7 gives "No param registry object '7' found."
const CString kNoParamRegistry("@qorstr_CAudioInterfaceBaseConnector_getRegistry_NoParamRegistry No param "
                               "registry object '%1' found.");
const CString kUnknownCommand("Link command '%1' dropped: no such command.");

} // namespace

void CAudioInterfaceBaseConnector::registerHandlers(CObjectClass* record)
{
    using C = CAudioInterfaceBaseConnector;
    // The inherited handlers go in before the link commands. A new command needs a name constant
    // that the sender uses too, a handler that reads the arguments in the sender's order, and an
    // entry in this list; a name absent from the map is logged as unknown by processClientData.
    CObject::registerHandlers(record);
    record->registerCommand(link::kCreateUndoData, QOR_COMMAND_HANDLER(C, onCreateUndoData, kSourcePath));
    record->registerCommand(link::kRemoveUndoData, QOR_COMMAND_HANDLER(C, onRemoveUndoData, kSourcePath));
    record->registerCommand(link::kSubmitUndoData, QOR_COMMAND_HANDLER(C, onSubmitUndoData, kSourcePath));
    record->registerCommand(link::kRequestUndoHistory, QOR_COMMAND_HANDLER(C, onRequestUndoHistory, kSourcePath));
    record->registerCommand(link::kSetUndoHistoryPos, QOR_COMMAND_HANDLER(C, onSetUndoHistoryPos, kSourcePath));
    record->registerCommand(link::kListenParam, QOR_COMMAND_HANDLER(C, onListenParam, kSourcePath));
    record->registerCommand(link::kUnlistenParam, QOR_COMMAND_HANDLER(C, onUnlistenParam, kSourcePath));
    record->registerCommand(link::kChangeParam, QOR_COMMAND_HANDLER(C, onChangeParam, kSourcePath));
    record->registerCommand(link::kResetParam, QOR_COMMAND_HANDLER(C, onResetParam, kSourcePath));
    record->registerCommand(link::kListenRegistry, QOR_COMMAND_HANDLER(C, onListenRegistry, kSourcePath));
    record->registerCommand(link::kUnlistenRegistry, QOR_COMMAND_HANDLER(C, onUnlistenRegistry, kSourcePath));
    record->registerCommand(link::kSetCurrentProgram, QOR_COMMAND_HANDLER(C, onSetCurrentProgram, kSourcePath));
    record->registerCommand(link::kRenamePreset, QOR_COMMAND_HANDLER(C, onRenamePreset, kSourcePath));
    record->registerCommand(link::kActivateFactoryPreset, QOR_COMMAND_HANDLER(C, onActivateFactoryPreset, kSourcePath));
    record->registerCommand(link::kActivatePreset, QOR_COMMAND_HANDLER(C, onActivatePreset, kSourcePath));
    record->registerCommand(link::kRequestPreset, QOR_COMMAND_HANDLER(C, onRequestPreset, kSourcePath));
    record->registerCommand(link::kRequestBank, QOR_COMMAND_HANDLER(C, onRequestBank, kSourcePath));
    record->registerCommand(link::kSetDefaultPreset, QOR_COMMAND_HANDLER(C, onSetDefaultPreset, kSourcePath));
    record->registerCommand(link::kActivateDefaultPreset, QOR_COMMAND_HANDLER(C, onActivateDefaultPreset, kSourcePath));
    record->registerCommand(link::kExchangeShadowPreset, QOR_COMMAND_HANDLER(C, onExchangeShadowPreset, kSourcePath));
    record->registerCommand(link::kUpdateShadowPreset, QOR_COMMAND_HANDLER(C, onUpdateShadowPreset, kSourcePath));
    record->registerCommand(link::kListenViz, QOR_COMMAND_HANDLER(C, onListenViz, kSourcePath));
    record->registerCommand(link::kUnlistenViz, QOR_COMMAND_HANDLER(C, onUnlistenViz, kSourcePath));
    record->registerCommand(link::kRequestVizData, QOR_COMMAND_HANDLER(C, onRequestVizData, kSourcePath));
    record->registerCommand(link::kRequestExportSlotNames,
                            QOR_COMMAND_HANDLER(C, onRequestExportSlotNames, kSourcePath));
    record->registerCommand(link::kRequestInternalChannelCount,
                            QOR_COMMAND_HANDLER(C, onRequestInternalChannelCount, kSourcePath));
    record->registerCommand(link::kRequestGroupCount, QOR_COMMAND_HANDLER(C, onRequestGroupCount, kSourcePath));
    record->registerCommand(link::kRequestIOChannelCounts,
                            QOR_COMMAND_HANDLER(C, onRequestIOChannelCounts, kSourcePath));
    record->registerCommand(link::kRequestSampleRate, QOR_COMMAND_HANDLER(C, onRequestSampleRate, kSourcePath));
    record->registerCommand(link::kImportChannelLabels, QOR_COMMAND_HANDLER(C, onImportChannelLabels, kSourcePath));
}

CAudioInterfaceBaseConnector::~CAudioInterfaceBaseConnector() = default;

CErrorTrace* CAudioInterfaceBaseConnector::processClientData(const void* data, int32_t size)
{
    // Held until return, because base and reader are members shared by all handlers: a second
    // message must not reset the reader while the first is still taking arguments from it.
    CCriticalSection::CScope scope(commandLock);
    // The handlers use base without testing it themselves; this check, made under the lock, is
    // what they rely on.
    if (base == nullptr)
        return appendError(nullptr, QOR_HERE, fullName, kNoBaseObject);
    // Reading the name moves the reader on to the first argument, which is exactly where the
    // handler starts. Anything read in between would shift its arguments.
    reader = CMemoryReader(data, size);
    CString name;
    if (CErrorTrace* chain = reader.readString(name))
        return located(chain, __LINE__);
    // This lookup only decides whether a line is logged. Control goes on to runEvent either way,
    // and the result of that call decides what the sender gets.
    if (commandMap == nullptr || commandMap->find(name) == nullptr) {
        const CString* args[] = {&name};
        logLine(kUnknownCommand.format(args, 1));
    }
    if (CErrorTrace* chain = runEvent(name))
        return located(chain, __LINE__);
    return nullptr;
}

void CAudioInterfaceBaseConnector::attachBase(CAudioInterfaceBase* object)
{
    // Waits for a message running on another thread, so a handler does not see base change or turn
    // null halfway through.
    CCriticalSection::CScope scope(commandLock);
    base = object;
}

CErrorTrace* CAudioInterfaceBaseConnector::getRegistry(int32_t registryListenerId, CAudioParamRegistry*& out)
{
    // A detached base ends in the same error as an id without a registry. No lock is taken here;
    // for the handlers, processClientData already holds it.
    out = base != nullptr ? base->getListenedRegistry(registryListenerId) : nullptr;
    if (out != nullptr)
        return nullptr;
    return appendError(nullptr, QOR_HERE, fullName, kNoParamRegistry, CString::fromInt(registryListenerId));
}

// --- argument reading -------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceBaseConnector::readArg(int32_t& value)
{
    return reader.readInt32(value);
}

CErrorTrace* CAudioInterfaceBaseConnector::readArg(bool& value)
{
    // A flag travels as a full 32-bit integer, so the sender must write one as well: 0 gives
    // false, while 1, 2 and -1 all give true.
    int32_t raw = 0;
    CErrorTrace* chain = reader.readInt32(raw);
    value = raw != 0;
    return chain;
}

CErrorTrace* CAudioInterfaceBaseConnector::readArg(CString& value)
{
    return reader.readString(value);
}

// The comma fold runs left to right, so values are read in the order they are passed. The first
// failure stops the reading, and later variables keep what the caller gave them: with (undoId,
// label, mergeable, mergeId), a failure at label leaves mergeable false and mergeId 0. The type of
// each variable picks the readArg overload, so changing a variable's type can change what is taken
// from the message.
template <class... Args>
CErrorTrace* CAudioInterfaceBaseConnector::readArgs(Args&... args)
{
    CErrorTrace* chain = nullptr;
    ((chain == nullptr ? (void)(chain = readArg(args)) : (void)0), ...);
    return chain;
}

CErrorTrace* CAudioInterfaceBaseConnector::readRegistry(CAudioParamRegistry*& out)
{
    // The id stays local, so a handler that needs the id itself, as the preset and bank requests
    // do, reads it on its own and calls getRegistry later. If the id cannot be read, out is left
    // untouched, which is why callers start it at null.
    int32_t id = 0;
    if (CErrorTrace* chain = readArgs(id))
        return chain;
    return getRegistry(id, out);
}

CErrorTrace* CAudioInterfaceBaseConnector::runWithInt(void (CAudioInterfaceBase::*operation)(int32_t), int line)
{
    // The operation runs only after its argument was read. The line comes from the calling
    // handler, so the error location names the command that failed and not this shared helper.
    int32_t value = 0;
    if (CErrorTrace* chain = readArgs(value))
        return located(chain, line);
    (base->*operation)(value);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::runWithNameAndId(void (CAudioInterfaceBase::*operation)(const CString&,
                                                                                                   int32_t),
                                                            int line)
{
    // The name comes before the listener id in the message; swapping the two reads would take the
    // string's bytes for an integer.
    CString name;
    int32_t listenerId = 0;
    if (CErrorTrace* chain = readArgs(name, listenerId))
        return located(chain, line);
    (base->*operation)(name, listenerId);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::runOnRegistry(void (CAudioParamRegistry::*operation)(), int line)
{
    // The registry needs no null test after the read: a null chain from readRegistry means that
    // getRegistry found one.
    CAudioParamRegistry* registry = nullptr;
    if (CErrorTrace* chain = readRegistry(registry))
        return located(chain, line);
    (registry->*operation)();
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::located(CErrorTrace* chain, int line) const
{
    // Call this only with a failed chain. appendError with a null chain starts a new error, as
    // processClientData and getRegistry use it, so passing a success here would turn it into a
    // failure.
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

// --- undo ------------------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceBaseConnector::onCreateUndoData()
{
    int32_t undoId = 0;
    CString label;
    bool mergeable = false;
    int32_t mergeId = 0;
    // The label lies between integers, so these four must stay in exactly this order to match the
    // message.
    if (CErrorTrace* chain = readArgs(undoId, label, mergeable, mergeId))
        return located(chain, __LINE__);
    base->createUndoData(undoId, label, mergeable, mergeId);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onRemoveUndoData()
{
    return runWithInt(&CAudioInterfaceBase::removeUndoData, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onSubmitUndoData()
{
    int32_t undoId = 0;
    CString label;
    if (CErrorTrace* chain = readArgs(undoId, label))
        return located(chain, __LINE__);
    base->submitUndoData(undoId, label);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestUndoHistory()
{
    return runWithInt(&CAudioInterfaceBase::sendUndoHistory, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onSetUndoHistoryPos()
{
    // runWithInt does not fit here, since setHistoryPos takes a second argument that is fixed to
    // true and not read from the message.
    int32_t position = 0;
    if (CErrorTrace* chain = readArgs(position))
        return located(chain, __LINE__);
    base->setHistoryPos(position, true);
    return nullptr;
}

// --- parameters ------------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceBaseConnector::onListenParam()
{
    return runWithNameAndId(&CAudioInterfaceBase::listenParam, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onUnlistenParam()
{
    return runWithInt(&CAudioInterfaceBase::unlistenParam, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onChangeParam()
{
    int32_t listenerId = 0;
    int32_t undoId = 0;
    if (CErrorTrace* chain = readArgs(listenerId, undoId))
        return located(chain, __LINE__);
    // The change follows the two ids in the message and parses itself from the shared reader, so
    // the ids must be read first. The buffer passed to read stays in scope until changeParam has
    // returned.
    CAudioParamChange change;
    CAudioParamChangeBuffer buffer;
    if (CErrorTrace* chain = change.read(reader, buffer))
        return located(chain, __LINE__);
    base->changeParam(listenerId, change, undoId);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onResetParam()
{
    int32_t listenerId = 0;
    int32_t group = 0;
    int32_t element = 0;
    int32_t undoId = 0;
    bool useFirstElement = false;
    // The flag counts as an integer on the link, so this message consists of five 32-bit values.
    if (CErrorTrace* chain = readArgs(listenerId, group, element, undoId, useFirstElement))
        return located(chain, __LINE__);
    base->resetParam(listenerId, group, element, undoId, useFirstElement);
    return nullptr;
}

// --- registries ------------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceBaseConnector::onListenRegistry()
{
    return runWithNameAndId(&CAudioInterfaceBase::listenRegistry, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onUnlistenRegistry()
{
    return runWithInt(&CAudioInterfaceBase::unlistenRegistry, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onSetCurrentProgram()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t index = 0;
    // One chain carries both reads: the index is read only if the registry was found, and the
    // registry is used only if both steps succeeded. The rename and factory preset handlers follow
    // the same pattern.
    CErrorTrace* chain = readRegistry(registry);
    if (chain == nullptr)
        chain = readArgs(index);
    if (chain != nullptr)
        return located(chain, __LINE__);
    registry->setCurrentProgram(index, this);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onRenamePreset()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t index = 0;
    CString name;
    CErrorTrace* chain = readRegistry(registry);
    if (chain == nullptr)
        chain = readArgs(index, name);
    if (chain != nullptr)
        return located(chain, __LINE__);
    registry->renamePreset(index, name, this);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onActivateFactoryPreset()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t index = 0;
    CErrorTrace* chain = readRegistry(registry);
    if (chain == nullptr)
        chain = readArgs(index);
    if (chain != nullptr)
        return located(chain, __LINE__);
    registry->activateFactoryPreset(index);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onActivatePreset()
{
    CAudioParamRegistry* registry = nullptr;
    int32_t group = 0;
    CErrorTrace* chain = readRegistry(registry);
    if (chain == nullptr)
        chain = readArgs(group);
    // The preset is not unpacked here. The registry takes it from the shared reader, which by now
    // stands just behind the group, and a failure in there comes back through the same chain.
    if (chain == nullptr)
        chain = registry->activatePreset(reader, false, group);
    if (chain != nullptr)
        return located(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestPreset()
{
    int32_t listenerId = 0;
    int32_t requestTag = 0;
    bool factory = false;
    int32_t index = 0;
    int32_t group = 0;
    if (CErrorTrace* chain = readArgs(listenerId, requestTag, factory, index, group))
        return located(chain, __LINE__);
    // answerRegistryData has already added its own location, so a failure here carries two: the
    // helper's and this handler's.
    if (CErrorTrace* chain = answerRegistryData(listenerId, requestTag, factory, index, group, true))
        return located(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestBank()
{
    int32_t listenerId = 0;
    int32_t requestTag = 0;
    bool factory = false;
    if (CErrorTrace* chain = readArgs(listenerId, requestTag, factory))
        return located(chain, __LINE__);
    // A bank has no index or group. The two -1 values only fill the parameters, which
    // answerRegistryData leaves unused when preset is false.
    if (CErrorTrace* chain = answerRegistryData(listenerId, requestTag, factory, -1, -1, false))
        return located(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::answerRegistryData(int32_t registryListenerId, int32_t requestTag,
                                                              bool factory, int32_t index, int32_t group, bool preset)
{
    CAudioParamRegistry* registry = nullptr;
    // Each step runs only while the chain is null, so the registry pointer is not touched after a
    // failed lookup and a half-written answer is never sent.
    CErrorTrace* chain = getRegistry(registryListenerId, registry);
    CMemoryWriteBuffer out;
    if (chain == nullptr)
        chain = out.writeString(link::kRegistryData);
    // The listener id and the request tag are echoed ahead of the data, so the answer carries the
    // same two values as the request. The receiver must read name, id, tag, kind and data in this
    // order.
    if (chain == nullptr)
        chain = out.writeInt32(registryListenerId);
    if (chain == nullptr)
        chain = out.writeInt32(requestTag);
    if (chain == nullptr)
        chain = out.writeInt32(preset ? 1 : 0);
    if (chain == nullptr)
        chain = preset ? registry->acquirePreset(factory, index, group, out) : registry->acquireBank(factory, out);
    if (chain != nullptr)
        return located(chain, __LINE__);
    CByteBuffer message;
    out.takeBytes(message, true);
    // The request names no client; the target is worked out from the listener id.
    send(link::clientOfListener(registryListenerId), message);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onSetDefaultPreset()
{
    CAudioParamRegistry* registry = nullptr;
    if (CErrorTrace* chain = readRegistry(registry))
        return located(chain, __LINE__);
    // As with activatePreset, the registry reads the preset itself, starting right behind the
    // listener id.
    registry->setDefaultPreset(reader);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onActivateDefaultPreset()
{
    return runOnRegistry(&CAudioParamRegistry::activateDefaultPreset, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onExchangeShadowPreset()
{
    return runOnRegistry(&CAudioParamRegistry::exchangeShadowPreset, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onUpdateShadowPreset()
{
    return runOnRegistry(&CAudioParamRegistry::updateShadowPreset, __LINE__);
}

// --- visualisation -------------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceBaseConnector::onListenViz()
{
    int32_t slot = 0;
    CString name;
    int32_t listenerId = 0;
    // The slot comes ahead of the name and the listener id, so runWithNameAndId cannot serve this
    // command.
    if (CErrorTrace* chain = readArgs(slot, name, listenerId))
        return located(chain, __LINE__);
    base->listenViz(slot, name, listenerId);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onUnlistenViz()
{
    return runWithInt(&CAudioInterfaceBase::unlistenViz, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestVizData()
{
    int32_t clientId = 0;
    if (CErrorTrace* chain = readArgs(clientId))
        return located(chain, __LINE__);
    CMemoryWriteBuffer out;
    CErrorTrace* chain = out.writeString(link::kVizData);
    // Without a collector the answer is still sent and holds just the command name, so the
    // receiver must accept a message with no data behind it.
    if (chain == nullptr && base->vizCollector != nullptr)
        chain = base->vizCollector->writeVizData(out);
    if (chain != nullptr)
        return located(chain, __LINE__);
    CByteBuffer message;
    out.takeBytes(message, true);
    // Here the message gives the client id directly, unlike the registry answers, which derive it
    // from a listener id.
    send(clientId, message);
    return nullptr;
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestExportSlotNames()
{
    return runWithInt(&CAudioInterfaceBase::sendExportSlotNames, __LINE__);
}

// --- the instance ------------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceBaseConnector::onRequestInternalChannelCount()
{
    // This and the similar requests pass their integer to the base object, which does the
    // answering; no reply is built in this class.
    return runWithInt(&CAudioInterfaceBase::sendInternalChannelCount, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestGroupCount()
{
    return runWithInt(&CAudioInterfaceBase::sendGroupCount, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestIOChannelCounts()
{
    return runWithInt(&CAudioInterfaceBase::sendIOChannelCounts, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onRequestSampleRate()
{
    return runWithInt(&CAudioInterfaceBase::sendSampleRate, __LINE__);
}

CErrorTrace* CAudioInterfaceBaseConnector::onImportChannelLabels()
{
    // This command reads no arguments, and without an instance it does nothing and still reports
    // success.
    if (base->instance != nullptr)
        base->instance->importChannelLabels();
    return nullptr;
}

} // namespace qor
