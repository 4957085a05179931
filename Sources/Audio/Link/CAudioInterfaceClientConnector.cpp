/*
 * Takes the update messages the audio side produces for one editor and runs them as commands
 * against the attached interface client. Data moves in two stages: a producer appends raw bytes to
 * the locked queue, and a later pass detaches the whole queue, points the shared reader at one
 * buffer at a time and runs the command named at its start. The update handlers continue from that
 * reader's position, so they make sense only inside that pass. Commands sent by this connector are
 * bracketed by a depth counter and a thread id, which decide whether a new message is announced or
 * left for the sender to collect.
 */
#include "CAudioInterfaceClientConnector.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceClient.h"
#include "CAudioInterfaceVizProcessor.h"

#include "Core/CErrorTrace.h"
#include "Core/CHostCallScope.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "Core/Platform/PlatformThread.h"

#include <memory>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Audio/Link/CAudioInterfaceClientConnector";
const CString kNoClientObject("@qorstr_CAudioInterfaceClientConnector_onProcessBaseData_NoClientObject No client "
                              "object defined.");
const CString kUpdateDropped("Link update '%1' dropped: %2");

// Takes ownership of the chain. Null means success and is accepted, so a call's result can be
// passed straight in.
void logAndDelete(CErrorTrace* chain)
{
    if (chain == nullptr)
        return;
    logErrors(chain);
    delete chain;
}

} // namespace

void CAudioInterfaceClientConnector::registerHandlers(CObjectClass* record)
{
    using C = CAudioInterfaceClientConnector;
    CObject::registerHandlers(record);
    record->registerCommand(link::kProcessBaseData, QOR_COMMAND_HANDLER(C, onProcessBaseData, kSourcePath));
    record->registerCommand(link::kUpdateUndoHistory, QOR_COMMAND_HANDLER(C, onUpdateUndoHistory, kSourcePath));
    record->registerCommand(link::kUpdateParamInfo, QOR_COMMAND_HANDLER(C, onUpdateParamInfo, kSourcePath));
    record->registerCommand(link::kUpdateParam, QOR_COMMAND_HANDLER(C, onUpdateParam, kSourcePath));
    record->registerCommand(link::kUpdateRegistry, QOR_COMMAND_HANDLER(C, onUpdateRegistry, kSourcePath));
    record->registerCommand(link::kClearClient, QOR_COMMAND_HANDLER(C, onClearClient, kSourcePath));
    record->registerCommand(link::kUpdateInternalChannelCount,
                            QOR_COMMAND_HANDLER(C, onUpdateInternalChannelCount, kSourcePath));
    record->registerCommand(link::kUpdateGroupCount, QOR_COMMAND_HANDLER(C, onUpdateGroupCount, kSourcePath));
    record->registerCommand(link::kUpdateIOChannelCounts, QOR_COMMAND_HANDLER(C, onUpdateIOChannelCounts, kSourcePath));
    record->registerCommand(link::kUpdateSampleRate, QOR_COMMAND_HANDLER(C, onUpdateSampleRate, kSourcePath));
    record->registerCommand(link::kRegistryData, QOR_COMMAND_HANDLER(C, onRegistryData, kSourcePath));
    record->registerCommand(link::kVizData, QOR_COMMAND_HANDLER(C, onVizData, kSourcePath));
    record->registerCommand(link::kExportSlotNames, QOR_COMMAND_HANDLER(C, onExportSlotNames, kSourcePath));
}

CAudioInterfaceClientConnector::~CAudioInterfaceClientConnector()
{
    // The hook holds this object as a bare pointer. If it stayed registered, the next host call
    // would run processBeforeHostCall on a destroyed connector.
    CHostCallScope::forgetBeforeEachCall(this);
    delete queue;
}

CErrorTrace* CAudioInterfaceClientConnector::init()
{
    if (CErrorTrace* chain = CObject::init())
        return located(chain, __LINE__);
    // Two names are involved: notify raises the proxy name on this object, and this binding turns
    // it into the command that registerHandlers maps to onProcessBaseData.
    listenObject(fullName, link::kProcessBaseDataProxy, link::kProcessBaseData);
    return nullptr;
}

void CAudioInterfaceClientConnector::enqueueBaseData(CByteBuffer& message)
{
    {
        // The inner block releases the queue lock before notify, so no notification code runs
        // while producers are blocked.
        CCriticalSection::CScope scope(queueLock);
        if (queue == nullptr)
            queue = new CByteBufferQueue();
        // The cast does the work of std::move: the bytes go into a new heap buffer that the queue
        // owns.
        queue->adopt(new CByteBuffer(static_cast<CByteBuffer&&>(message)));
    }
    // The editor's own command works through the queue itself when the audio side has returned.
    if (m_ownCommandDepth.load(std::memory_order_relaxed) > 0 &&
        m_ownCommandThread.load(std::memory_order_relaxed) == platform::currentThreadId())
        return;
    // Reached when no own command is running, or when one is running on a different thread. With a
    // command on thread 7, an update produced on thread 7 has already returned above, while one
    // from thread 9 is announced here.
    logAndDelete(notify(link::kProcessBaseDataProxy, true));
}

int32_t CAudioInterfaceClientConnector::setClient(CAudioInterfaceClient* newClient)
{
    // A handler that ends the client gets here while onProcessBaseData already holds this lock on
    // the same thread, so the lock has to allow re-entry. From another thread, the call waits
    // until the running batch is finished.
    CCriticalSection::CScope scope(clientLock);
    client = newClient;
    // Still the initial 0 if the connector has not registered yet.
    return clientId;
}

int CAudioInterfaceClientConnector::queuedCount()
{
    CCriticalSection::CScope scope(queueLock);
    return queue != nullptr ? queue->count() : 0;
}

void CAudioInterfaceClientConnector::beginOwnCommand()
{
    // fetch_add returns the old value, so only the outermost command (0 to 1) records the thread
    // and installs the hook. A nested send goes from 1 to 2 and leaves both as they are.
    if (m_ownCommandDepth.fetch_add(1, std::memory_order_relaxed) != 0)
        return;
    m_ownCommandThread.store(platform::currentThreadId(), std::memory_order_relaxed);
    CHostCallScope::beforeEachCall(&CAudioInterfaceClientConnector::processBeforeHostCall, this);
}

void CAudioInterfaceClientConnector::endOwnCommand()
{
    // The old value 1 marks the outermost command, whose hook goes before the queue is run.
    if (m_ownCommandDepth.fetch_sub(1, std::memory_order_relaxed) == 1)
        CHostCallScope::forgetBeforeEachCall(this);
    // Runs at each nesting level, so a nested send also sees its answers before it returns. After
    // the outermost command the depth is already 0, so an update that a handler causes directly
    // during this pass announces itself as usual.
    logAndDelete(onProcessBaseData());
}

void CAudioInterfaceClientConnector::processBeforeHostCall(void* context)
{
    // The context is the pointer that beginOwnCommand registered, of exactly this type. There is
    // no caller to hand an error to, so it is logged here.
    logAndDelete(static_cast<CAudioInterfaceClientConnector*>(context)->onProcessBaseData());
}

CErrorTrace* CAudioInterfaceClientConnector::onProcessBaseData()
{
    CByteBufferQueue* taken = nullptr;
    {
        // Detaching the queue keeps this lock short: producers start a new queue while the batch
        // runs, and a nested call finds only what arrived since.
        CCriticalSection::CScope scope(queueLock);
        taken = queue;
        queue = nullptr;
    }
    if (taken == nullptr)
        return nullptr;
    // Owns the batch from here on, so the early return without a client frees it too.
    std::unique_ptr<CByteBufferQueue> batch(taken);
    CCriticalSection::CScope scope(clientLock);
    if (client == nullptr)
        return appendError(nullptr, QOR_HERE, fullName, kNoClientObject);
    // A handler may send a command whose answers are dispatched at once, inside this loop (the
    // reader of the buffer being run is put back afterwards), or end the client there (the rest of
    // the batch is dropped).
    const CMemoryReader outer = reader;
    // The client is tested again before each buffer, because the previous handler may have cleared
    // it.
    for (int i = 0; i < batch->count() && client != nullptr; ++i) {
        const CByteBuffer& buffer = *batch->at(i);
        reader = CMemoryReader(buffer.data(), buffer.size());
        CString name;
        CErrorTrace* chain = reader.readString(name);
        // The handler carries on reading right after the name. For a parameter update that is the
        // listener id, then the change itself.
        if (chain == nullptr)
            chain = runEvent(name);
        if (chain == nullptr)
            continue;
        const CString* args[] = {&name, &chain->line(0)};
        // The text is formatted before the chain is deleted, because args points at the chain's
        // first line.
        logLine(kUpdateDropped.format(args, 2));
        delete chain;
    }
    reader = outer;
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::readInts(int32_t* values, int count)
{
    // Stops at the first failed read and leaves the remaining values untouched. Callers return on
    // an error without using them.
    for (int i = 0; i < count; ++i) {
        if (CErrorTrace* chain = reader.readInt32(values[i]))
            return chain;
    }
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::located(CErrorTrace* chain, int line) const
{
    // Adds this source path and the caller's line to the chain. Callers pass __LINE__, so the
    // entry shows which read failed.
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

// --- updates ---------------------------------------------------------------------------------
// Each runs inside onProcessBaseData, with the client set and the client lock held.

CErrorTrace* CAudioInterfaceClientConnector::onUpdateUndoHistory()
{
    client->onUpdateUndoHistory(reader);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateParamInfo()
{
    int32_t listenerId = 0;
    if (CErrorTrace* chain = readInts(&listenerId, 1))
        return located(chain, __LINE__);
    // The id has been consumed, so the client receives the reader at the start of the parameter
    // info.
    client->onUpdateParamInfo(listenerId, reader);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateParam()
{
    int32_t listenerId = 0;
    if (CErrorTrace* chain = readInts(&listenerId, 1))
        return located(chain, __LINE__);
    client->onUpdateParam(listenerId, reader);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateRegistry()
{
    int32_t listenerId = 0;
    if (CErrorTrace* chain = readInts(&listenerId, 1))
        return located(chain, __LINE__);
    client->onUpdateRegistry(listenerId, reader);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onClearClient()
{
    client->onClearClient();
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateInternalChannelCount()
{
    int32_t count = 0;
    if (CErrorTrace* chain = readInts(&count, 1))
        return located(chain, __LINE__);
    client->onUpdateInternalChannelCount(count);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateGroupCount()
{
    int32_t count = 0;
    if (CErrorTrace* chain = readInts(&count, 1))
        return located(chain, __LINE__);
    client->onUpdateGroupCount(count);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateIOChannelCounts()
{
    int32_t counts[3] = {};
    if (CErrorTrace* chain = readInts(counts, 3))
        return located(chain, __LINE__);
    // The wire order is inputs, outputs, apart inputs. All three must be read before the client is
    // told, so a short message changes nothing.
    client->onUpdateIOChannelCounts(counts[0], counts[1], counts[2]);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onUpdateSampleRate()
{
    double rate = 0.0;
    if (CErrorTrace* chain = reader.readDouble(rate))
        return located(chain, __LINE__);
    client->onUpdateSampleRate(rate);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onRegistryData()
{
    int32_t values[3] = {}; // listener id, request tag, kind
    if (CErrorTrace* chain = readInts(values, 3))
        return located(chain, __LINE__);
    // A nonzero kind means the payload is a preset, zero means a bank.
    client->onRegistryData(values[0], values[1], values[2] != 0, reader);
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onVizData()
{
    // Without a viz processor the message is skipped silently. An error from the processor is
    // logged here and not returned, so the batch loop does not report the update as dropped as
    // well.
    if (client->vizProcessor != nullptr)
        logAndDelete(client->vizProcessor->onVizData(reader));
    return nullptr;
}

CErrorTrace* CAudioInterfaceClientConnector::onExportSlotNames()
{
    if (client->vizProcessor != nullptr)
        logAndDelete(client->vizProcessor->onExportSlotNames(reader));
    return nullptr;
}

} // namespace qor
