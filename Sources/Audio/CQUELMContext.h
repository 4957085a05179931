// The kernel context of a plug-in instance: 4000 numbered, reference-counted buffers and the
// kernel calls made over them.
//
// Buffers. A buffer handle is an int32: slot number in bits 0..11, a signed byte offset into the
// slot's memory above them (handle = offset * 4096 + slot). The address a handle designates is
// data + (handle >> 12). kNoBuffer (-1) stands for "no buffer". Free slots form a last-in
// first-out list (the slot released last is allocated next). A slot keeps its memory while it is
// free; allocating no more than its capacity hands back the same memory with the previous holder's
// bytes, allocating more replaces it with zeroed memory of at least kMinSlotBytes. Memory comes
// from the run-time heap and is given back only by destroy().
//
// The slot table is written lazily: a slot gets its initial record (no memory, refs = the next
// number, or -1 for the last) when it is first reached, and slot() shows that record for a slot
// not yet reached. A new context therefore touches none of its 256 KB of slot records beyond the
// few buffers an instance uses, which a host scanning or opening the plug-in in a fresh process
// would otherwise pay for page by page.
//
// Calls. callKernel resolves each handle to an address, takes a reference on each buffer for the
// duration of the call and runs the kernel at once on the calling thread (immediate mode), unless
// workers are attached (deferred mode: the call is queued, ordered behind earlier calls by the
// buffers it reads and writes, and run by run() or a worker). No worker is ever attached in the
// product, so there every call has finished when callKernel returns and run() returns at once.
//
// Failure: allocBuffer returns kNoBuffer when every slot is in use or the heap cannot supply the
// memory; callKernel skips a call that names no buffer (or a number beyond the slot table), so a
// caller whose allocation failed loses its work, never memory safety. Nothing else reports.
//
// Threading: in immediate mode every operation comes from one thread at a time (the processing
// thread while blocks run, the dispatcher thread while processing is stopped) and no lock is
// taken. In deferred mode the owner thread makes every call except runWorkerCalls; the lock guards
// what owner and workers share. Once the first blocks have run, no operation allocates: slots keep
// their memory and call records are pooled.
#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CMapTypes.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformThread.h"
#include "Kernels/CQUELMKernelCall.h"

#include <cstdint>

namespace qor {

class CQUELMContextWorker;
class CQUELMContextWorkspace;

struct CQUELMBufferSlot {
    uint8_t* data;             // null until the slot first gets memory
    int32_t capacity;          // bytes behind data
    int32_t refs;              // in use: references (1 or more); free: next free slot, -1 at the end
    int32_t state;             // deferred readers (bits 0..28), notify armed (29), deferred writer (30)
    int32_t submittedVersion;  // deferred writers submitted
    int32_t completedVersion;  // deferred writers finished
    CQUELMWaitEntry* waitHead; // deferred calls waiting for this buffer, in submission order
    CQUELMWaitEntry* waitTail;
    uint8_t* notifyA; // flags set to 1 when an armed buffer has been used by a call
    uint8_t* notifyB;
};

class CQUELMContext : public CCheckedObject {
public:
    static constexpr int32_t kSlotCount = 4000;
    static constexpr int32_t kNoBuffer = -1;
    // The least memory a slot grows to: a sub-block of the largest size the process graph runs
    // (512 frames of doubles). Buffers of every size pass through the same free list, so a slot
    // sized for the smallest request would grow again whenever a larger one reached it, and the
    // processing thread would allocate long after its first blocks.
    static constexpr int32_t kMinSlotBytes = 512 * 8;
    static constexpr int32_t kMaxWorkers = 4;
    static constexpr int32_t kStateReaders = 0x1FFFFFFF;
    static constexpr int32_t kStateNotify = 0x20000000;
    static constexpr int32_t kStateWriter = 0x40000000;

    // Every slot free (in order 0, 1, 2 ...), no memory, no worker, no workspace.
    CQUELMContext();
    // destroy().
    ~CQUELMContext();
    CQUELMContext(const CQUELMContext&) = delete;
    CQUELMContext& operator=(const CQUELMContext&) = delete;

    // Handle arithmetic.
    static int32_t slotOf(int32_t handle) { return handle & 4095; }
    static int32_t offsetOf(int32_t handle) { return handle >> 12; }
    static int32_t makeHandle(int32_t slot, int32_t byteOffset)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(byteOffset) * 4096u + static_cast<uint32_t>(slot));
    }
    // Byte offsets fill the 19 bits above the slot, signed: a handle reaches at most this many
    // 64-bit frames past its buffer's start (a kernel then reads on from there by address).
    static constexpr int32_t kMaxHandleFrames = ((1 << 19) - 1) / 8; // 65535
    // The handle n frames of 64-bit samples further into the same buffer (a result beyond
    // kMaxHandleFrames does not designate that frame).
    static int32_t advanceFrames(int32_t handle, int32_t frames)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(handle) + static_cast<uint32_t>(frames) * 0x8000u);
    }

    // A buffer of at least bytes bytes (below 0 counts as 0) with one reference, or kNoBuffer.
    int32_t allocBuffer(int32_t bytes);
    // Gives memory of kMinSlotBytes to each of the next count free slots (in the order allocBuffer
    // takes them) that has less, so that a later rise in the number of buffers in use (cross-fades
    // of several stages overlapping for the first time) finds memory there instead of asking the
    // heap on the processing thread. Slots whose memory the heap refuses stay as they were.
    void reserveFreeSlots(int32_t count);
    // Adds count references, for a buffer that several holders keep. kNoBuffer is ignored.
    void retainBuffer(int32_t handle, int32_t count)
    {
        if (isValidHandle(handle))
            linkedSlot(slotOf(handle)).refs += count;
    }
    // Drops one reference; the last one puts the slot at the head of the free list, memory kept.
    // kNoBuffer is ignored.
    void releaseBuffer(int32_t handle)
    {
        if (isValidHandle(handle))
            releaseSlot(slotOf(handle));
    }
    // Arms the buffer: the next call that finishes using it sets both flags to 1 and disarms it.
    // The holder clears the arming (disarm) before it releases the buffer for the last time.
    void armNotify(int32_t handle, uint8_t* flagA, uint8_t* flagB);
    void disarmNotify(int32_t handle);
    // The address the handle designates, or null for kNoBuffer or a slot without memory. In
    // deferred mode the contents are only settled after run().
    void* address(int32_t handle) const;

    // Runs one kernel over the buffers named by handles[0 .. desc.bufferCount - 1].
    void callKernel(const CQUELMKernelDesc& desc, int32_t frames, double constant, const int32_t* handles);
    template <class... Handles>
    void callKernel(const CQUELMKernelDesc& desc, int32_t frames, double constant, Handles... handles)
    {
        static_assert(sizeof...(Handles) >= 1 && sizeof...(Handles) <= kQUELMMaxBuffers);
        const int32_t list[] = {static_cast<int32_t>(handles)...};
        if (static_cast<int32_t>(sizeof...(Handles)) < desc.bufferCount)
            return;
        callKernel(desc, frames, constant, list);
    }

    // Deferred mode. attachWorker takes ownership of a valid worker (at most kMaxWorkers), before
    // any call is made; false when refused (the worker is then the caller's).
    bool attachWorker(CQUELMContextWorker* worker);
    int32_t workerCount() const { return m_workerCount; }
    // Queues a record filled by callKernel (owner thread).
    void submit(CQUELMKernelCall* call);
    // Owner thread: takes part in running the queued calls until none is ready or running.
    // Returns at once without workers.
    void run();
    // After a thread (workers 0..count-1, the owner: workerCount()) has run a call: updates the
    // buffers, makes waiting calls ready and chooses threads to wake (bit i: worker i, bit
    // workerCount(): the owner; the caller signals them with wakeThreads). Returns the finishing
    // thread's next call, or null.
    CQUELMKernelCall* finishCall(CQUELMKernelCall* call, int32_t threadIndex, uint32_t& wakeMask);
    void wakeThreads(uint32_t wakeMask);
    // Worker thread index: runs the worker's current call and every call handed to it after that.
    void runWorkerCalls(int32_t index);

    // Call observer, for tests and diagnostics: while one is set, callKernel reports every call it
    // accepts (descriptor, frames, constant, the handles as passed) before running or queueing it.
    // Set and called on the owner thread; null removes it.
    using CallObserver = void (*)(void* user, const CQUELMKernelDesc& desc, int32_t frames, double constant,
                                  const int32_t* handles);
    void setCallObserver(CallObserver observer, void* user)
    {
        m_callObserver = observer;
        m_callObserverUser = user;
    }

    // Workspaces by id; setWorkspace deletes a workspace already stored under the id, then stores
    // the new one (null leaves the id empty) and owns it.
    CQUELMContextWorkspace* findWorkspace(int32_t id);
    void setWorkspace(int32_t id, CQUELMContextWorkspace* workspace);

    // run(); then deletes the workspaces (while the slots are intact), frees the memory of every
    // slot, the pooled call records and the workers. The context is not used afterwards; a second
    // destroy does nothing.
    void destroy();

    // Inspection, for diagnostics and tests.
    // A copy of the slot's record (the initial one for a slot not yet reached).
    CQUELMBufferSlot slot(int32_t index) const { return index < m_linkedSlots ? m_slots[index] : initialSlot(index); }
    int32_t freeHead() const { return m_freeHead; }
    // Slots holding references (kSlotCount less the length of the free list).
    int32_t usedSlotCount() const;
    // Calls made ready and not yet finished (deferred mode).
    int32_t readyOrRunning();

private:
    bool isValidHandle(int32_t handle) const
    {
        return static_cast<uint32_t>(slotOf(handle)) < static_cast<uint32_t>(kSlotCount);
    }
    // The record of a never-reached slot: what a fully written table would hold for it.
    static CQUELMBufferSlot initialSlot(int32_t index)
    {
        CQUELMBufferSlot s{};
        s.refs = index + 1 < kSlotCount ? index + 1 : -1;
        return s;
    }
    // The slot of a number, writing the initial records up to it first when it has not been reached.
    CQUELMBufferSlot& linkedSlot(int32_t index)
    {
        if (index >= m_linkedSlots)
            linkSlotsUpTo(index);
        return m_slots[index];
    }
    void linkSlotsUpTo(int32_t index);
    // The next free slot after a free slot.
    int32_t nextFreeSlot(int32_t index) const
    {
        return index < m_linkedSlots ? m_slots[index].refs : initialSlot(index).refs;
    }
    void releaseSlot(int32_t index)
    {
        CQUELMBufferSlot& s = linkedSlot(index);
        if (s.refs != 1) {
            s.refs -= 1;
            return;
        }
        s.refs = m_freeHead;
        m_freeHead = index;
    }
    CQUELMKernelCall* takeRecord();
    void poolRecord(CQUELMKernelCall* call);
    void raiseNotify(CQUELMBufferSlot& s);

    // Deferred mode; the *Locked operations run under m_lock.
    bool isReadyLocked(const CQUELMKernelCall* call, bool atSubmit) const;
    void makeReadyLocked(CQUELMKernelCall* call);
    void unlinkWaitsLocked(CQUELMKernelCall* call);
    CQUELMKernelCall* popReadyLocked();
    bool mayWakeOneMoreLocked() const;
    CQUELMKernelCall* takeSpentLocked();
    void releaseSpent(CQUELMKernelCall* list);

    CQUELMBufferSlot m_slots[kSlotCount];
    int32_t m_linkedSlots = 0; // slots below this number hold their records; the others are initial
    int32_t m_freeHead = 0;
    CQUELMKernelCall* m_recordPool = nullptr;
    COwningMap<CQUELMContextWorkspace> m_workspaces;
    CCriticalSection m_lock;
    CQUELMContextWorker* m_workers[kMaxWorkers] = {};
    int32_t m_workerCount = 0;
    CQUELMKernelCall* m_readyHead = nullptr;
    CQUELMKernelCall* m_readyTail = nullptr;
    int32_t m_readyOrRunning = 0;
    int32_t m_running = 0;
    CQUELMKernelCall* m_spent = nullptr;
    bool m_ownerInRun = false;
    bool m_ownerWaiting = false;
    CQUELMKernelCall* m_ownerCurrent = nullptr;
    platform::EventHandle m_event = nullptr;
    bool m_destroyed = false;
    CallObserver m_callObserver = nullptr;
    void* m_callObserverUser = nullptr;
};

} // namespace qor
