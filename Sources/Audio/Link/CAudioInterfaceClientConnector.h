// CAudioInterfaceClientConnector: the editor-side transport of the link between one editor and the
// audio side of its instance (the editor tree's child "interface-client-connector"). The VST
// variant (CAudioInterfaceClientConnectorVST) attaches it to the instance's base connector and
// sends; this class receives.
//
// Receiving: the base connector hands every update for this client to enqueueBaseData, on the
// thread that produced it. The connector appends the bytes to its queue and raises its own
// notification "process-base-data-proxy", bound by init to its command "process-base-data", always
// through the editor tree's event bridge: the queue is worked through on the editor's thread when
// it next dispatches its messages, never inside the producer's locks. The one exception keeps the
// link synchronous for the editor's own commands: updates produced on the editor's thread while
// that thread runs one of this connector's own commands (send) are not announced; send works
// through the queue itself once the audio side has returned, so the answers and echoes of a
// command are handled before its send returns, with no audio-side lock held. The audio side may
// call the host while it runs the command (an edit's begin, its values, its end), and the host may
// run the editor there: the queue is worked through as each such call begins too
// (CHostCallScope::beforeEachCall), so the editor the host runs knows what the command did so far
// (the echo of a value, the step a submit made).
//
// Working through the queue (onProcessBaseData) takes the whole queue and runs each buffer, in
// arrival order, as the command its name gives: the update operations read their leading integers
// and call the interface client (CAudioInterfaceClient), which reads the rest. Without a client
// the whole batch is dropped ("No client object defined."); a buffer whose name or arguments
// cannot be read, or that names no update, is dropped with one debug-log line and the batch goes
// on.
//
// Threading: the queue lock is held only to append or take the queue; the client lock is held
// while the client pointer is set or cleared and for the dispatch of a whole batch. enqueueBaseData
// runs on any thread inside the base connector's client-map lock; everything else runs on the
// editor's thread.
#pragma once

#include "Core/CByteBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CObject.h"
#include "Core/COwnedPtrArray.h"
#include "Core/Platform/PlatformSync.h"

#include <atomic>
#include <cstdint>

namespace qor {

class CAudioInterfaceClient;
class CObjectClass;

class CAudioInterfaceClientConnector : public CObject {
public:
    using CByteBufferQueue = COwnedPtrArray<CByteBuffer>;

    // Enters "release-child-bridged", then "process-base-data" and the 12 updates in order.
    static void registerHandlers(CObjectClass* record);

    // Deletes the queue with every buffer not yet run.
    ~CAudioInterfaceClientConnector() override;

    // CObject::init, then binds "process-base-data-proxy" of this connector to its command
    // "process-base-data".
    CErrorTrace* init() override;

    // Runs message on the audio side at once; true when it ran without error.
    virtual bool send(const CByteBuffer& message) = 0;
    // Takes message's bytes over (the caller's buffer is empty afterwards), queues them and
    // announces them (see above). Any thread.
    void enqueueBaseData(CByteBuffer& message);
    // Sets (or clears, null) the client under the client lock; returns the client id.
    int32_t setClient(CAudioInterfaceClient* newClient);
    // Buffers waiting in the queue (for checks and diagnostics).
    int queuedCount();

    // --- the command operations, in registration order ------------------------------------------
    virtual CErrorTrace* onProcessBaseData();
    virtual CErrorTrace* onUpdateUndoHistory();
    virtual CErrorTrace* onUpdateParamInfo();
    virtual CErrorTrace* onUpdateParam();
    virtual CErrorTrace* onUpdateRegistry();
    virtual CErrorTrace* onClearClient();
    virtual CErrorTrace* onUpdateInternalChannelCount();
    virtual CErrorTrace* onUpdateGroupCount();
    virtual CErrorTrace* onUpdateIOChannelCounts();
    virtual CErrorTrace* onUpdateSampleRate();
    virtual CErrorTrace* onRegistryData();
    virtual CErrorTrace* onVizData();
    virtual CErrorTrace* onExportSlotNames();

    int32_t clientId = 0; // given by the base connector when the VST variant registers
    CCriticalSection clientLock;
    CAudioInterfaceClient* client = nullptr; // not owned; client lock
    CCriticalSection queueLock;
    CByteBufferQueue* queue = nullptr; // owned; queue lock; null when nothing waits
    CMemoryReader reader{nullptr, 0};  // the buffer being run

protected:
    CAudioInterfaceClientConnector() = default;

    // Brackets one of this connector's own commands on the calling (editor's) thread; the end
    // works through what the command queued.
    void beginOwnCommand();
    void endOwnCommand();
    static void processBeforeHostCall(void* connector);

private:
    // Reads count int32 arguments from the reader.
    CErrorTrace* readInts(int32_t* values, int count);
    CErrorTrace* located(CErrorTrace* chain, int line) const;

    std::atomic<int32_t> m_ownCommandDepth{0};
    std::atomic<uint32_t> m_ownCommandThread{0};
};

} // namespace qor
