/*
 * Runs kernel calls on reference-counted buffer slots. Without workers, callKernel executes the
 * kernel at once on the owner's thread; with workers it submits a record that becomes ready when
 * the earlier calls it depends on have finished. Order is kept per slot by version counters, a
 * state word and a wait list, which together feed one ready queue. Workers and the owner, while
 * inside run, take calls from that queue under m_lock. Slot references and the record pool belong
 * to the owner's thread, so calls finished by workers go through the spent list for the owner to
 * release.
 */
#include "Audio/CQUELMContext.h"

#include "Audio/CQUELMContextWorker.h"
#include "Audio/CQUELMContextWorkspace.h"

#include <bit>
#include <cstdlib>

namespace qor {
namespace {

// Bit i of the mask stands for buffer i: a mask of 5 means that buffers 0 and 2 are written and
// the others are only read.
inline bool isWritten(const CQUELMKernelCall* call, int i)
{
    return (call->desc->writtenMask >> i) & 1;
}

inline uint64_t workspaceKey(int32_t id)
{
    // Going through uint32_t keeps the upper half of the key zero for negative ids: -1 becomes
    // 4294967295.
    return static_cast<uint32_t>(id);
}

} // namespace

CQUELMContext::CQUELMContext()
{
    // Every slot is free, in order 0, 1, 2 ...: their records are written as they are reached.
    uint32_t error = 0;
    // attachWorker refuses a context whose m_event is null, so such a context goes on executing
    // its calls at once.
    m_event = platform::createAutoResetEvent(error);
}

CQUELMContext::~CQUELMContext()
{
    destroy();
}

// Slots below m_linkedSlots hold valid records; those from there on are unwritten and must not be
// read directly. Each slot is initialised once, when an index at or above it is first reached.
void CQUELMContext::linkSlotsUpTo(int32_t index)
{
    for (; m_linkedSlots <= index; ++m_linkedSlots)
        m_slots[m_linkedSlots] = initialSlot(m_linkedSlots);
}

// Takes the head of the free list. While a slot is free, its refs field holds the index of the
// next free slot, and in use it holds the reference count. A slot that is large enough keeps its
// memory and whatever its last user left there, so callers must not expect zeros.
int32_t CQUELMContext::allocBuffer(int32_t bytes)
{
    const int32_t index = m_freeHead;
    if (index < 0)
        return kNoBuffer;
    CQUELMBufferSlot& s = linkedSlot(index);
    if (bytes > s.capacity) {
        // Grown memory starts zeroed, so no stale or undefined samples can reach an output.
        const int32_t grown = bytes > kMinSlotBytes ? bytes : kMinSlotBytes;
        std::free(s.data);
        s.data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(grown), 1));
        // The free head has not moved yet, so after a failure the slot is still first in the list,
        // with no memory and capacity 0, and a later call can try again.
        if (s.data == nullptr) {
            s.capacity = 0;
            return kNoBuffer;
        }
        s.capacity = grown;
    }
    m_freeHead = s.refs;
    s.refs = 1;
    s.waitHead = nullptr;
    s.waitTail = nullptr;
    return index;
}

// Gives the next count free slots their minimum memory ahead of time, so that later allocBuffer
// calls up to kMinSlotBytes need no heap work. Slots that are already large enough use up count
// too. The new block is obtained before the old one is freed, so a failure leaves the slot as it
// was.
void CQUELMContext::reserveFreeSlots(int32_t count)
{
    for (int32_t index = m_freeHead; index >= 0 && count > 0; index = m_slots[index].refs, --count) {
        CQUELMBufferSlot& s = linkedSlot(index);
        if (s.capacity >= kMinSlotBytes)
            continue;
        uint8_t* grown = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(kMinSlotBytes), 1));
        if (grown == nullptr)
            continue;
        std::free(s.data);
        s.data = grown;
        s.capacity = kMinSlotBytes;
    }
}

int32_t CQUELMContext::usedSlotCount() const
{
    int32_t free = 0;
    // Walks the free list without initialising slots. The bound on free ends the walk after
    // kSlotCount steps at the latest.
    for (int32_t index = m_freeHead; index >= 0 && free < kSlotCount; index = nextFreeSlot(index))
        ++free;
    return kSlotCount - free;
}

// Arms a one-shot notice: the next call to finish on this buffer, reading or writing it, sets both
// flags to 1. Either pointer may be null. A slot holds one pair, so arming again replaces the
// previous flags, which must stay valid until the notice is raised or disarmed.
void CQUELMContext::armNotify(int32_t handle, uint8_t* flagA, uint8_t* flagB)
{
    if (!isValidHandle(handle))
        return;
    CQUELMBufferSlot& s = linkedSlot(slotOf(handle));
    // Workers change the state word under the lock; without workers nobody else touches it.
    if (m_workerCount != 0)
        m_lock.enter();
    s.notifyA = flagA;
    s.notifyB = flagB;
    s.state |= kStateNotify;
    if (m_workerCount != 0)
        m_lock.leave();
}

void CQUELMContext::disarmNotify(int32_t handle)
{
    if (!isValidHandle(handle))
        return;
    CQUELMBufferSlot& s = linkedSlot(slotOf(handle));
    if (m_workerCount != 0)
        m_lock.enter();
    // finishCall raises notices under the same lock, so once this returns it no longer writes
    // through the old flag pointers.
    s.state &= ~kStateNotify;
    if (m_workerCount != 0)
        m_lock.leave();
}

void* CQUELMContext::address(int32_t handle) const
{
    if (!isValidHandle(handle))
        return nullptr;
    const int32_t index = slotOf(handle);
    if (index >= m_linkedSlots)
        return nullptr; // not reached yet: no memory
    const CQUELMBufferSlot& s = m_slots[index];
    return s.data ? s.data + offsetOf(handle) : nullptr;
}

void CQUELMContext::raiseNotify(CQUELMBufferSlot& s)
{
    if (!(s.state & kStateNotify))
        return;
    if (s.notifyA)
        *s.notifyA = 1;
    if (s.notifyB)
        *s.notifyB = 1;
    s.state &= ~kStateNotify;
}

// The back pointers in the wait entries are set once and stay right for the record's life, because
// records are reused rather than freed. The pool has no lock of its own: it is for the owner's
// thread.
CQUELMKernelCall* CQUELMContext::takeRecord()
{
    CQUELMKernelCall* call = m_recordPool;
    if (call != nullptr) {
        m_recordPool = call->next;
        return call;
    }
    call = new CQUELMKernelCall{};
    for (CQUELMWaitEntry& entry : call->wait)
        entry.call = call;
    return call;
}

void CQUELMContext::poolRecord(CQUELMKernelCall* call)
{
    // The next field serves the pool, the ready queue and the spent list in turn, so a record may
    // be on only one of them at a time.
    call->next = m_recordPool;
    m_recordPool = call;
}

// Handles are checked before anything is taken, so a bad one drops the call without a trace. The
// record then holds one reference per buffer, twice for a buffer passed twice, which keeps the
// slots off the free list and the stored pointers valid until the call is released.
void CQUELMContext::callKernel(const CQUELMKernelDesc& desc, int32_t frames, double constant, const int32_t* handles)
{
    const int32_t count = desc.bufferCount;
    if (count < 1 || count > kQUELMMaxBuffers)
        return;
    for (int32_t i = 0; i < count; ++i) {
        if (!isValidHandle(handles[i]))
            return;
    }
    if (m_callObserver != nullptr)
        m_callObserver(m_callObserverUser, desc, frames, constant, handles);

    CQUELMKernelCall* call = takeRecord();
    // Only the address is kept. With workers the descriptor is read again after this method
    // returns, up to releaseSpent, so it must outlive the call.
    call->desc = &desc;
    call->frames = frames;
    call->constant = constant;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = slotOf(handles[i]);
        CQUELMBufferSlot& s = linkedSlot(index);
        s.refs += 1;
        call->slot[i] = index;
        call->ptr[i] = s.data ? s.data + offsetOf(handles[i]) : nullptr;
    }
    if (m_workerCount != 0) {
        submit(call);
        return;
    }

    desc.function(*call);

    for (int32_t i = count - 1; i >= 0; --i) {
        raiseNotify(m_slots[call->slot[i]]);
        releaseSlot(call->slot[i]);
    }
    poolRecord(call);
}

CQUELMContextWorkspace* CQUELMContext::findWorkspace(int32_t id)
{
    auto* node = m_workspaces.find(workspaceKey(id));
    return node ? node->value.get() : nullptr;
}

// Takes ownership of workspace; null removes the entry. The old workspace is destroyed before the
// new one is stored, so the same pointer must not be passed twice for one id.
void CQUELMContext::setWorkspace(int32_t id, CQUELMContextWorkspace* workspace)
{
    if (workspace == nullptr) {
        if (auto* node = m_workspaces.find(workspaceKey(id)))
            m_workspaces.erase(node);
        return;
    }
    auto* node = m_workspaces.findOrInsert(workspaceKey(id));
    node->value.reset();
    node->value.reset(workspace);
}

void CQUELMContext::destroy()
{
    if (m_destroyed)
        return;
    // Finishes the submitted calls first. After run returns no kernel is using slot memory and the
    // spent records are back in the pool, which makes the frees below possible.
    run();
    m_destroyed = true;
    m_workspaces.clear();
    for (int32_t i = 0; i < m_linkedSlots; ++i) {
        CQUELMBufferSlot& s = m_slots[i];
        std::free(s.data);
        s.data = nullptr;
        s.capacity = 0;
    }
    while (m_recordPool != nullptr) {
        CQUELMKernelCall* call = m_recordPool;
        m_recordPool = call->next;
        delete call;
    }
    // The workers go before the event, because they signal it in wakeThreads.
    for (int32_t i = 0; i < m_workerCount; ++i) {
        delete m_workers[i];
        m_workers[i] = nullptr;
    }
    m_workerCount = 0;
    platform::closeEvent(m_event);
    m_event = nullptr;
}

// ---- Deferred mode -------------------------------------------------------------------------

bool CQUELMContext::attachWorker(CQUELMContextWorker* worker)
{
    if (worker == nullptr || !worker->isValid() || m_event == nullptr || m_destroyed)
        return false;
    CCriticalSection::CScope scope(m_lock);
    // The owner's thread index and wake bit are m_workerCount itself, so the count must not change
    // while calls are in flight. On success the context owns the worker and deletes it in destroy;
    // on failure the caller keeps it.
    if (m_workerCount >= kMaxWorkers || m_readyOrRunning != 0)
        return false;
    worker->m_current = nullptr;
    m_workers[m_workerCount++] = worker;
    return true;
}

// Waiting calls are not counted. Zero still means that everything has finished, since a waiting
// call always has an earlier one ready or running before it.
int32_t CQUELMContext::readyOrRunning()
{
    CCriticalSection::CScope scope(m_lock);
    return m_readyOrRunning;
}

// A call may run when no writer of any of its buffers is ready or running, every earlier writer
// has finished, and, for a buffer it writes, no reader is ready or running and no call submitted
// before it waits for that buffer.
bool CQUELMContext::isReadyLocked(const CQUELMKernelCall* call, bool atSubmit) const
{
    const int32_t count = call->desc->bufferCount;
    for (int32_t i = 0; i < count; ++i) {
        const CQUELMBufferSlot* s = call->slotRef[i];
        if (s->state & kStateWriter)
            return false;
        // The version is the number of writes submitted before this call. A call that took version
        // 3 waits until three writes to the buffer have completed, so a reader cannot overtake a
        // writer that was submitted earlier.
        if (s->completedVersion != call->version[i])
            return false;
        if (!isWritten(call, i))
            continue;
        if (s->state & kStateReaders)
            return false;
        // Versions alone do not order a writer after earlier readers. If W1 runs while reader R
        // and then writer W2 wait, both hold the same version, and W2 must let R go first. At
        // submit the call is on no list yet, so the list has to be empty; later the call has to be
        // at its head.
        if (atSubmit ? s->waitHead != nullptr : (s->waitHead == nullptr || s->waitHead->call != call))
            return false;
    }
    return true;
}

// Claims the buffers already when the call is queued, not when it starts, so that a conflicting
// call cannot become ready in between. The low part of the state word counts readers. finishCall
// undoes these marks.
void CQUELMContext::makeReadyLocked(CQUELMKernelCall* call)
{
    const int32_t count = call->desc->bufferCount;
    for (int32_t i = 0; i < count; ++i) {
        CQUELMBufferSlot* s = call->slotRef[i];
        if (isWritten(call, i))
            s->state |= kStateWriter;
        else
            s->state += 1;
    }
    m_readyOrRunning += 1;
    call->next = nullptr;
    if (m_readyTail)
        m_readyTail->next = call;
    else
        m_readyHead = call;
    m_readyTail = call;
}

// The call must be on the wait lists of all its buffers: a null prev or next is taken to mean the
// head or tail of the list.
void CQUELMContext::unlinkWaitsLocked(CQUELMKernelCall* call)
{
    const int32_t count = call->desc->bufferCount;
    for (int32_t i = 0; i < count; ++i) {
        CQUELMBufferSlot* s = call->slotRef[i];
        CQUELMWaitEntry& e = call->wait[i];
        if (e.prev)
            e.prev->next = e.next;
        else
            s->waitHead = e.next;
        if (e.next)
            e.next->prev = e.prev;
        else
            s->waitTail = e.prev;
        e.prev = nullptr;
        e.next = nullptr;
    }
}

// Counts the call as running at once, so the caller must store it as some thread's current call
// within the same lock scope.
CQUELMKernelCall* CQUELMContext::popReadyLocked()
{
    CQUELMKernelCall* call = m_readyHead;
    if (call == nullptr)
        return nullptr;
    m_readyHead = call->next;
    if (m_readyHead == nullptr)
        m_readyTail = nullptr;
    call->next = nullptr;
    m_running += 1;
    return call;
}

// The wake rule: wake one more thread only while fewer are busy than the ready work warrants.
bool CQUELMContext::mayWakeOneMoreLocked() const
{
    int32_t busy = (m_ownerInRun && m_ownerCurrent != nullptr) ? 1 : 0;
    for (int32_t i = 0; i < m_workerCount; ++i) {
        if (m_workers[i]->m_current != nullptr)
            busy += 1;
    }
    // The bracket equals ready minus running calls. With one thread busy, one call running and
    // three ready, want is 1 + (4 - 2) / 2 = 2, so a second thread is woken; with two ready it is
    // 1 + (3 - 2) / 2 = 1 and none is. The lower limit of 1 gets a single ready call started when
    // nobody is busy.
    const int32_t want = busy + (m_readyOrRunning - 2 * m_running) / 2;
    int32_t limit = 1;
    if (want > 0) {
        const int32_t threads = m_workerCount + (m_ownerInRun ? 1 : 0);
        limit = want < threads ? want : threads;
    }
    return busy < limit;
}

CQUELMKernelCall* CQUELMContext::takeSpentLocked()
{
    CQUELMKernelCall* list = m_spent;
    m_spent = nullptr;
    return list;
}

// Owner thread: gives back the buffer references of calls that workers finished.
void CQUELMContext::releaseSpent(CQUELMKernelCall* list)
{
    while (list != nullptr) {
        CQUELMKernelCall* call = list;
        // Read before poolRecord, which overwrites next.
        list = call->next;
        const int32_t count = call->desc->bufferCount;
        for (int32_t i = 0; i < count; ++i)
            releaseSlot(call->slot[i]);
        poolRecord(call);
    }
}

void CQUELMContext::submit(CQUELMKernelCall* call)
{
    const int32_t count = call->desc->bufferCount;
    // Every buffer's version is taken before any written one is counted, so a call that reads and
    // writes one buffer (an in-place call) waits for the writers before it, not for itself.
    for (int32_t i = 0; i < count; ++i) {
        CQUELMBufferSlot* s = &m_slots[call->slot[i]];
        call->slotRef[i] = s;
        // For an in-place call at submittedVersion 4, both uses take 4 and the counter then
        // becomes 5, so the next reader waits for this call's write. The counter is handled by the
        // owner's thread outside the lock.
        call->version[i] = s->submittedVersion;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (isWritten(call, i))
            call->slotRef[i]->submittedVersion += 1;
    }

    uint32_t wake = 0;
    CQUELMKernelCall* spent;
    {
        CCriticalSection::CScope scope(m_lock);
        if (isReadyLocked(call, true)) {
            makeReadyLocked(call);
        } else {
            for (int32_t i = 0; i < count; ++i) {
                CQUELMBufferSlot* s = call->slotRef[i];
                CQUELMWaitEntry& e = call->wait[i];
                e.next = nullptr;
                e.prev = s->waitTail;
                if (s->waitTail)
                    s->waitTail->next = &e;
                else
                    s->waitHead = &e;
                s->waitTail = &e;
            }
        }
        // Checked even if the new call has to wait, because older calls may still be queued. The
        // worker is given its call before it is signalled and finds it in m_current.
        if (m_readyHead != nullptr && mayWakeOneMoreLocked()) {
            for (int32_t i = 0; i < m_workerCount; ++i) {
                if (m_workers[i]->m_current != nullptr)
                    continue;
                m_workers[i]->m_current = popReadyLocked();
                wake |= 1u << i;
                break;
            }
        }
        spent = takeSpentLocked();
    }
    wakeThreads(wake);
    releaseSpent(spent);
}

// Retires a finished call, readies the calls it was blocking, and returns the next call for the
// same thread, or null. Bits are added to wakeMask for threads that were given work or must look
// again; the caller signals them after the lock is released. A worker must not touch the old
// record afterwards, since the owner may already have reused it.
CQUELMKernelCall* CQUELMContext::finishCall(CQUELMKernelCall* call, int32_t threadIndex, uint32_t& wakeMask)
{
    CCriticalSection::CScope scope(m_lock);
    const bool byOwner = threadIndex == m_workerCount;
    const int32_t count = call->desc->bufferCount;
    m_readyOrRunning -= 1;
    m_running -= 1;

    for (int32_t i = 0; i < count; ++i) {
        CQUELMBufferSlot* s = call->slotRef[i];
        if (isWritten(call, i)) {
            s->state &= ~kStateWriter;
            s->completedVersion += 1;
        } else {
            s->state -= 1;
        }
        raiseNotify(*s);
        if (!byOwner)
            continue;
        // Read before the release, because the refs field of a freed slot becomes its free-list
        // link. A last reference also means that no call waits on the slot, since waiting calls
        // hold references; -1 lets the next loop skip it.
        const bool last = s->refs == 1;
        releaseSlot(call->slot[i]);
        if (last)
            call->slot[i] = -1;
    }

    // A separate pass, so that a call waiting on several of these buffers is judged after all of
    // them have been updated.
    for (int32_t i = 0; i < count; ++i) {
        if (call->slot[i] == -1)
            continue;
        CQUELMWaitEntry* e = call->slotRef[i]->waitHead;
        while (e != nullptr) {
            CQUELMKernelCall* waiting = e->call;
            // A call's entries on one list are adjacent (it appends them all at once).
            CQUELMWaitEntry* next = e->next;
            // unlinkWaitsLocked clears the links of all entries of the call, so the walk must
            // already stand on an entry of another call.
            while (next != nullptr && next->call == waiting)
                next = next->next;
            if (isReadyLocked(waiting, false)) {
                unlinkWaitsLocked(waiting);
                makeReadyLocked(waiting);
            }
            e = next;
        }
    }

    if (byOwner) {
        poolRecord(call);
    } else {
        call->next = m_spent;
        m_spent = call;
    }

    CQUELMKernelCall* next = popReadyLocked();
    if (byOwner)
        m_ownerCurrent = next;
    else
        m_workers[threadIndex]->m_current = next;

    const uint32_t ownerBit = 1u << m_workerCount;
    if (m_readyHead == nullptr) {
        // The last call is done and the owner sleeps in run, so it is woken to find that out and
        // return.
        if (!byOwner && m_readyOrRunning == 0 && m_ownerWaiting)
            wakeMask |= ownerBit;
        return next;
    }
    if (!mayWakeOneMoreLocked())
        return next;
    // An owner waiting inside run gets the spare call ahead of an idle worker.
    if (m_ownerInRun && m_ownerCurrent == nullptr && !byOwner) {
        m_ownerCurrent = popReadyLocked();
        wakeMask |= ownerBit;
        return next;
    }
    for (int32_t i = 0; i < m_workerCount; ++i) {
        if (i == threadIndex || m_workers[i]->m_current != nullptr)
            continue;
        m_workers[i]->m_current = popReadyLocked();
        wakeMask |= 1u << i;
        break;
    }
    return next;
}

void CQUELMContext::wakeThreads(uint32_t wakeMask)
{
    // Nothing of the context is touched after the last signal: the signalled thread may finish
    // the last call, and the owner may destroy the context, at once.
    const int32_t ownerIndex = m_workerCount;
    // Bits go out from the lowest up, so the owner comes last: with two workers, mask 5 signals
    // worker 0 and then the owner at bit 2.
    while (wakeMask != 0) {
        const int32_t i = std::countr_zero(wakeMask);
        wakeMask &= wakeMask - 1;
        platform::signalEvent(i == ownerIndex ? m_event : m_workers[i]->wakeEvent());
    }
}

// The waking thread has already put the first call into m_current. The worker then goes from call
// to call without sleeping until finishCall has none left for it.
void CQUELMContext::runWorkerCalls(int32_t index)
{
    if (index < 0 || index >= m_workerCount)
        return;
    CQUELMKernelCall* call;
    {
        CCriticalSection::CScope scope(m_lock);
        call = m_workers[index]->m_current;
    }
    while (call != nullptr) {
        call->desc->function(*call);
        uint32_t wake = 0;
        call = finishCall(call, index, wake);
        wakeThreads(wake);
    }
}

// Makes the owner's thread work alongside the workers and returns when no submitted call is left.
// Without workers there is nothing to do, as callKernel has executed each call already.
void CQUELMContext::run()
{
    if (m_workerCount == 0)
        return;
    for (;;) {
        uint32_t wake = 0;
        CQUELMKernelCall* current;
        CQUELMKernelCall* spent;
        bool waiting;
        {
            CCriticalSection::CScope scope(m_lock);
            m_ownerInRun = true;
            // A call set here was executed at the end of the previous pass, so it is finished now,
            // and finishCall supplies the next one in the same lock scope.
            if (m_ownerCurrent != nullptr) {
                current = finishCall(m_ownerCurrent, m_workerCount, wake);
            } else {
                current = popReadyLocked();
                m_ownerCurrent = current;
            }
            waiting = current == nullptr && m_readyOrRunning != 0;
            m_ownerWaiting = waiting;
            // While the owner waits, the flag stays set, so that finishCall can hand it a call and
            // counts it as an available thread.
            if (current == nullptr && !waiting)
                m_ownerInRun = false;
            spent = takeSpentLocked();
        }
        wakeThreads(wake);
        releaseSpent(spent);

        if (current == nullptr) {
            if (!waiting)
                return;
            platform::waitForEvent(m_event, platform::kWaitForever);
            // A worker may have handed the owner a call while it waited.
            CCriticalSection::CScope scope(m_lock);
            current = m_ownerCurrent;
        }
        if (current != nullptr)
            current->desc->function(*current);
    }
}

} // namespace qor
