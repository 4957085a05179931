/*
 * Turns the state of the instance, its undo history, parameters, registries and export slots into
 * update messages for the editors. Updates start either in a listener bridge's onNotify or in a
 * direct call to one of the senders; each builds a CAudioLinkWriter, and send hands the finished
 * bytes to the base connector with a client id. init must have found the connector and both
 * collectors, and attach must have supplied the instance, before the whole set of updates can
 * flow.
 */
#include "CAudioInterfaceBase.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceBaseConnector.h"
#include "CAudioInterfaceInstance.h"
#include "CAudioLinkWriter.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamNotification.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CObjectClass.h"
#include "Core/CStringArray.h"

namespace qor {

namespace {

const CString kBaseConnectorAttr(CString::ConstantTag{}, "base-connector");
const CString kParamCollectorAttr(CString::ConstantTag{}, "param-collector");
const CString kVizCollectorAttr(CString::ConstantTag{}, "viz-collector");

} // namespace

// --- object model ------------------------------------------------------------------------------

CObject* CAudioInterfaceBase::create(CObjectClass* record)
{
    auto* object = new CAudioInterfaceBase();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioInterfaceBase::registerHandlers(CObjectClass* record)
{
    CAudioParamUndo::registerHandlers(record);
}

CAudioInterfaceBase::~CAudioInterfaceBase()
{
    // Clearing here drops the bridges while the other members still exist; each bridge holds a
    // plain pointer back to this object and disconnects in its own destructor.
    exportSlotNameListener.reset();
    vizListeners.clear();
    registryListeners.clear();
    paramListeners.clear();
    undoRecords.clear();
}

CErrorTrace* CAudioInterfaceBase::init()
{
    if (CErrorTrace* chain = CAudioParamUndo::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // The lookups run in turn and stop at the first failure, whose chain is returned with this
    // object's name added; the listener below is therefore made only when all three succeeded.
    CErrorTrace* chain = findObjectByAttr(connector, kBaseConnectorAttr, true);
    if (chain == nullptr)
        chain = findObjectByAttr(collector, kParamCollectorAttr, true);
    if (chain == nullptr)
        chain = findObjectByAttr(vizCollector, kVizCollectorAttr, true);
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    exportSlotNameListener = std::make_unique<CExportSlotNameListener>(this);
    exportSlotNameListener->connect(vizCollector, nullptr);
    return nullptr;
}

void CAudioInterfaceBase::attach(CAudioInterfaceInstance* newInstance)
{
    // The instance is stored before the connector learns of this object, because the count and
    // sample rate senders send nothing while it is null.
    instance = newInstance;
    if (connector != nullptr)
        connector->attachBase(this);
}

void CAudioInterfaceBase::send(int32_t clientId, CAudioLinkWriter& writer)
{
    CByteBuffer message;
    writer.take(message);
    if (connector != nullptr)
        connector->send(clientId, message);
}

// --- bridges ---------------------------------------------------------------------------------

void CAudioInterfaceBase::CParamListener::onNotify(const CBridgeNotification* record)
{
    const CAudioParamNotification* notification = CAudioParamNotification::from(record);
    if (notification == nullptr || notification->change == nullptr)
        return;
    const CAudioParamChange& change = *notification->change;
    // A change of all groups goes out with the parameter's current info ahead of the change
    // itself; any other change travels alone. The parameter's lock keeps info steady while it is
    // written into the message.
    if (change.isAllGroups()) {
        CCriticalSection::CScope scope(param->lock);
        owner->sendParamInfo(listenerId, param->info, &change);
        return;
    }
    CAudioLinkWriter writer(link::kUpdateParam);
    writer.int32(listenerId).change(change);
    // The target client comes from the id alone: listener 131075 is (2 << 16) + 3, so the message
    // goes to client 2.
    owner->send(link::clientOfListener(listenerId), writer);
}

void CAudioInterfaceBase::CRegistryListener::onNotify(const CBridgeNotification* record)
{
    (void)record;
    owner->sendRegistryNames(registry, listenerId, false, false);
}

void CAudioInterfaceBase::CExportSlotNameListener::onNotify(const CBridgeNotification* record)
{
    (void)record;
    owner()->sendExportSlotNames(link::kAllClients);
}

// --- senders ---------------------------------------------------------------------------------

void CAudioInterfaceBase::onHistoryChanged()
{
    sendUndoHistory(link::kAllClients);
}

void CAudioInterfaceBase::sendClearClient()
{
    CAudioLinkWriter writer(link::kClearClient);
    send(link::kAllClients, writer);
}

void CAudioInterfaceBase::sendUndoHistory(int32_t clientId)
{
    CStringArray names;
    int32_t position = 0;
    getHistory(names, position);
    CAudioLinkWriter writer(link::kUpdateUndoHistory);
    // The count precedes the names because the message has no terminator: a reader learns from it
    // how many strings follow.
    writer.int32(position).int32(names.count());
    for (int i = 0; i < names.count(); ++i)
        writer.text(names[i]);
    send(clientId, writer);
}

void CAudioInterfaceBase::sendInternalChannelCount(int32_t clientId)
{
    if (instance == nullptr)
        return;
    CAudioLinkWriter writer(link::kUpdateInternalChannelCount);
    writer.int32(instance->internalChannelCount());
    send(clientId, writer);
}

void CAudioInterfaceBase::sendGroupCount(int32_t clientId)
{
    if (instance == nullptr)
        return;
    CAudioLinkWriter writer(link::kUpdateGroupCount);
    writer.int32(instance->groupCount());
    send(clientId, writer);
}

void CAudioInterfaceBase::sendIOChannelCounts(int32_t clientId)
{
    if (instance == nullptr)
        return;
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t apartInputs = 0;
    instance->ioChannelCounts(inputs, outputs, apartInputs);
    // With the command name as a stream string (4 + 24 bytes) and three int32 values, this message
    // is 40 bytes long.
    CAudioLinkWriter writer(link::kUpdateIOChannelCounts);
    writer.int32(inputs).int32(outputs).int32(apartInputs);
    send(clientId, writer);
}

void CAudioInterfaceBase::sendSampleRate(int32_t clientId)
{
    if (instance == nullptr)
        return;
    CAudioLinkWriter writer(link::kUpdateSampleRate);
    writer.real(instance->sampleRate());
    send(clientId, writer);
}

void CAudioInterfaceBase::sendExportSlotNames(int32_t clientId)
{
    // Unlike the senders that need the instance, this one sends even without a collector; the
    // message then holds just the command name.
    CAudioLinkWriter writer(link::kExportSlotNames);
    if (vizCollector != nullptr)
        writer.checked(vizCollector->writeExportSlotNames(writer.stream()));
    send(clientId, writer);
}

void CAudioInterfaceBase::sendParamInfo(int32_t listenerId, const CAudioParamInfo& info,
                                        const CAudioParamChange* change)
{
    CAudioLinkWriter writer(link::kUpdateParamInfo);
    writer.int32(listenerId).info(info);
    // The change comes last, so without one the message simply ends after info.
    if (change != nullptr)
        writer.change(*change);
    send(link::clientOfListener(listenerId), writer);
}

void CAudioInterfaceBase::sendRegistryUpdate(int32_t listenerId, bool factory)
{
    // Only the registry pointer is fetched under the undo lock, which is left before the names are
    // read. A registry's lock comes before the undo lock in the lock order, so waiting for it in
    // here could deadlock with a thread that holds the registry and wants the undo lock.
    CAudioParamRegistry* registry = nullptr;
    {
        CCriticalSection::CScope scope(lock);
        auto* node = registryListeners.find(listenerId);
        if (node == nullptr)
            return;
        registry = node->value->registry;
    }
    sendRegistryNames(registry, listenerId, factory, true);
}

void CAudioInterfaceBase::sendRegistryNames(CAudioParamRegistry* registry, int32_t listenerId, bool factory, bool wait)
{
    if (registry == nullptr || (factory && !registry->isMaster))
        return;
    CStringArray names;
    int32_t current = -1;
    // A request from sendRegistryUpdate may wait for the registry. A notification passes false for
    // both flags and takes the other branch, where a lock held by another thread means returning
    // without a message.
    if (factory || wait) {
        registry->getPresetNames(factory, names, current);
    } else {
        if (!registry->lock.tryEnter())
            return;
        registry->getPresetNames(false, names, current);
        // The names are in a local array by now, so the lock is released before the message is
        // built and sent.
        registry->lock.leave();
    }
    CAudioLinkWriter writer(link::kUpdateRegistry);
    // The factory flag and registry id tell the reader which list this is; current keeps its
    // initial -1 unless getPresetNames sets it.
    writer.int32(listenerId).flag(factory).text(registry->id).int32(current).int32(names.count());
    for (int i = 0; i < names.count(); ++i)
        writer.text(names[i]);
    send(link::clientOfListener(listenerId), writer);
}

} // namespace qor
