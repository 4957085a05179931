#include "Audio/CQUELMContext.h"

#include "Audio/CQUELMContextWorkspace.h"
#include "Kernels/QUELMVectorKernels.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qor {
namespace {

// What a probe kernel saw: its record, frames, constant and buffer addresses.
struct ProbeLog {
    int calls = 0;
    const CQUELMKernelCall* record = nullptr;
    int32_t frames = 0;
    double constant = 0;
    void* ptr[kQUELMMaxBuffers] = {};
};
ProbeLog g_probe;

void probeKernel(const CQUELMKernelCall& call)
{
    g_probe.calls += 1;
    g_probe.record = &call;
    g_probe.frames = call.frames;
    g_probe.constant = call.constant;
    for (int i = 0; i < call.desc->bufferCount; ++i)
        g_probe.ptr[i] = call.ptr[i];
}

const CQUELMKernelDesc kProbe1 = {probeKernel, 1, 1, "QUELM_probe1"};
const CQUELMKernelDesc kProbe2 = {probeKernel, 2, 1, "QUELM_probe2"};

class ContextTest : public testing::Test {
protected:
    void SetUp() override { g_probe = ProbeLog{}; }
    std::unique_ptr<CQUELMContext> ctx = std::make_unique<CQUELMContext>();
};

TEST_F(ContextTest, SlotsAreReusedLastInFirstOut)
{
    EXPECT_EQ(ctx->allocBuffer(64), 0);
    EXPECT_EQ(ctx->allocBuffer(64), 1);
    EXPECT_EQ(ctx->allocBuffer(64), 2);
    ctx->releaseBuffer(1);
    EXPECT_EQ(ctx->allocBuffer(64), 1);
    ctx->releaseBuffer(0);
    ctx->releaseBuffer(2);
    EXPECT_EQ(ctx->allocBuffer(8), 2);
    EXPECT_EQ(ctx->allocBuffer(8), 0);
    EXPECT_EQ(ctx->allocBuffer(8), 3);
}

// The slot table is written as slots are reached, yet reads as if init had written it whole: every
// slot free in order 0, 1, 2 ..., without memory. The context is built over bytes that are not
// zero, so a slot read before it is reached would show.
TEST(ContextSlotTable, ReadsAsWrittenWholeWhereverTheContextLives)
{
    alignas(CQUELMContext) static unsigned char storage[sizeof(CQUELMContext)];
    std::memset(storage, 0x5A, sizeof(storage));
    CQUELMContext* fresh = new (storage) CQUELMContext();

    auto freeList = [&] {
        std::vector<int32_t> slots;
        for (int32_t s = fresh->freeHead(); s != -1 && slots.size() <= CQUELMContext::kSlotCount;
             s = fresh->slot(s).refs)
            slots.push_back(s);
        return slots;
    };
    EXPECT_EQ(0, fresh->usedSlotCount());
    std::vector<int32_t> expected(CQUELMContext::kSlotCount);
    for (int32_t i = 0; i < CQUELMContext::kSlotCount; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(expected, freeList());
    for (int32_t i : {0, 1, 2000, CQUELMContext::kSlotCount - 1}) {
        const CQUELMBufferSlot s = fresh->slot(i);
        EXPECT_EQ(nullptr, s.data) << i;
        EXPECT_EQ(0, s.capacity) << i;
        EXPECT_EQ(0, s.state) << i;
        EXPECT_EQ(nullptr, s.waitHead) << i;
        EXPECT_EQ(nullptr, s.notifyA) << i;
        EXPECT_EQ(nullptr, fresh->address(i)) << i;
    }

    // Three buffers, the middle one given back: it heads the list, then the slots never reached.
    ASSERT_EQ(0, fresh->allocBuffer(64));
    ASSERT_EQ(1, fresh->allocBuffer(64));
    ASSERT_EQ(2, fresh->allocBuffer(64));
    fresh->releaseBuffer(1);
    expected.erase(expected.begin(), expected.begin() + 3);
    expected.insert(expected.begin(), 1);
    EXPECT_EQ(expected, freeList());
    EXPECT_EQ(2, fresh->usedSlotCount());

    // Memory reserved ahead reaches the free slots in the order allocBuffer takes them.
    fresh->reserveFreeSlots(3);
    EXPECT_EQ(CQUELMContext::kMinSlotBytes, fresh->slot(1).capacity);
    EXPECT_EQ(CQUELMContext::kMinSlotBytes, fresh->slot(3).capacity);
    EXPECT_EQ(CQUELMContext::kMinSlotBytes, fresh->slot(4).capacity);
    EXPECT_EQ(0, fresh->slot(5).capacity);
    EXPECT_EQ(expected, freeList());

    // A slot far ahead that a caller names before it was allocated is reached in order.
    fresh->retainBuffer(10, 1);
    EXPECT_EQ(12, fresh->slot(10).refs);
    EXPECT_EQ(10, fresh->slot(9).refs);
    fresh->releaseBuffer(10);
    EXPECT_EQ(expected, freeList());
    fresh->~CQUELMContext();
}

TEST_F(ContextTest, ReferencesKeepBufferInUse)
{
    const int32_t h = ctx->allocBuffer(16);
    ctx->retainBuffer(h, 2);
    EXPECT_EQ(ctx->slot(h).refs, 3);
    ctx->releaseBuffer(h);
    ctx->releaseBuffer(h);
    EXPECT_EQ(ctx->slot(h).refs, 1);
    EXPECT_NE(ctx->allocBuffer(16), h);
    ctx->releaseBuffer(h);
    EXPECT_EQ(ctx->freeHead(), h);
    EXPECT_EQ(ctx->allocBuffer(16), h);
}

TEST_F(ContextTest, MemoryIsKeptAcrossReuseAndGrownZeroed)
{
    const int32_t h = ctx->allocBuffer(32);
    auto* data = static_cast<uint8_t*>(ctx->address(h));
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(data[i], 0) << "new memory must start zeroed";
    std::memset(data, 0x7E, 32);
    ctx->releaseBuffer(h);

    // No larger than the capacity: same memory, previous bytes.
    ASSERT_EQ(ctx->allocBuffer(16), h);
    EXPECT_EQ(ctx->address(h), data);
    EXPECT_EQ(ctx->slot(h).capacity, CQUELMContext::kMinSlotBytes);
    EXPECT_EQ(data[31], 0x7E);
    ctx->releaseBuffer(h);

    // Larger: new memory, new capacity, zeroed.
    const int32_t larger = CQUELMContext::kMinSlotBytes + 4000;
    ASSERT_EQ(ctx->allocBuffer(larger), h);
    EXPECT_EQ(ctx->slot(h).capacity, larger);
    auto* grown = static_cast<uint8_t*>(ctx->address(h));
    for (int i = 0; i < larger; ++i)
        ASSERT_EQ(grown[i], 0) << i;
}

// Buffers of every size share the free list: a slot that first held a small buffer must take a
// whole sub-block later without going to the heap, or processing allocates whenever the sizes mix.
TEST_F(ContextTest, SlotGrownBySmallBufferServesWholeSubBlock)
{
    const int32_t h = ctx->allocBuffer(64 * 8);
    ctx->releaseBuffer(h);
    test::CAllocationCounter counter;
    ASSERT_EQ(ctx->allocBuffer(512 * 8), h);
    EXPECT_EQ(0, counter.count());
}

// Reserved slots: the next free slots in allocation order get memory, so a new peak of buffers in
// use allocates nothing; slots already holding memory keep it (and their bytes).
TEST_F(ContextTest, ReservedFreeSlotsServeANewPeakWithoutAllocating)
{
    const int32_t held = ctx->allocBuffer(512 * 8);
    static_cast<uint8_t*>(ctx->address(held))[0] = 7;
    ctx->releaseBuffer(held);
    ctx->reserveFreeSlots(3);
    EXPECT_EQ(static_cast<uint8_t*>(ctx->address(held))[0], 7);
    int32_t taken[3];
    {
        test::CAllocationCounter counter;
        for (int32_t& h : taken)
            h = ctx->allocBuffer(512 * 8);
        EXPECT_EQ(0, counter.count());
    }
    EXPECT_EQ(taken[0], held);
    for (int32_t h : taken)
        EXPECT_GE(ctx->slot(h).capacity, CQUELMContext::kMinSlotBytes);
    // Slots are handed out in order from a fresh context: the one after the reserved three has
    // no memory yet.
    EXPECT_EQ(ctx->slot(3).capacity, 0);
    const int32_t fourth = ctx->allocBuffer(8);
    EXPECT_EQ(fourth, 3);
    for (int32_t h : taken)
        ctx->releaseBuffer(h);
    ctx->releaseBuffer(fourth);
}

TEST_F(ContextTest, HandleOffsetAddressesInsideTheBuffer)
{
    const int32_t h = ctx->allocBuffer(256);
    auto* data = static_cast<uint8_t*>(ctx->address(h));
    const int32_t inner = CQUELMContext::makeHandle(h, 40);
    EXPECT_EQ(CQUELMContext::slotOf(inner), h);
    EXPECT_EQ(CQUELMContext::offsetOf(inner), 40);
    EXPECT_EQ(CQUELMContext::offsetOf(CQUELMContext::advanceFrames(h, 3)), 24);
    EXPECT_EQ(CQUELMContext::offsetOf(CQUELMContext::makeHandle(7, -16)), -16);
    EXPECT_EQ(CQUELMContext::slotOf(CQUELMContext::makeHandle(7, -16)), 7);

    ctx->callKernel(kProbe1, 5, 0.5, inner);
    EXPECT_EQ(g_probe.ptr[0], data + 40);
    EXPECT_EQ(g_probe.frames, 5);
    EXPECT_EQ(g_probe.constant, 0.5);

    ctx->releaseBuffer(inner);
    EXPECT_EQ(ctx->freeHead(), h);
}

TEST_F(ContextTest, CallRunsAtOnceAndGivesBackItsReferences)
{
    const int32_t a = ctx->allocBuffer(8 * 8);
    const int32_t b = ctx->allocBuffer(8 * 8);
    auto* pa = static_cast<double*>(ctx->address(a));
    auto* pb = static_cast<double*>(ctx->address(b));
    for (int i = 0; i < 8; ++i)
        pb[i] = i;
    ctx->callKernel(QUELM_copy, 8, 0, a, b);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pa[i], i);
    EXPECT_EQ(ctx->slot(a).refs, 1);
    EXPECT_EQ(ctx->slot(b).refs, 1);
    ctx->run(); // no worker: nothing to do
    EXPECT_EQ(ctx->readyOrRunning(), 0);
}

TEST_F(ContextTest, CallRecordsArePooled)
{
    const int32_t h = ctx->allocBuffer(8);
    ctx->callKernel(kProbe1, 1, 0, h);
    const CQUELMKernelCall* first = g_probe.record;
    for (int i = 0; i < 10; ++i)
        ctx->callKernel(kProbe1, 1, 0, h);
    EXPECT_EQ(g_probe.record, first);
}

TEST_F(ContextTest, ArmedBufferNotifiesOnce)
{
    const int32_t h = ctx->allocBuffer(8);
    const int32_t other = ctx->allocBuffer(8);
    uint8_t flagA = 0, flagB = 0;
    ctx->armNotify(h, &flagA, &flagB);
    ctx->callKernel(kProbe1, 1, 0, other);
    EXPECT_EQ(flagA, 0);
    ctx->callKernel(kProbe2, 1, 0, other, h);
    EXPECT_EQ(flagA, 1);
    EXPECT_EQ(flagB, 1);
    EXPECT_EQ(ctx->slot(h).state & CQUELMContext::kStateNotify, 0);
    flagA = flagB = 0;
    ctx->callKernel(kProbe1, 1, 0, h);
    EXPECT_EQ(flagA, 0);
    EXPECT_EQ(flagB, 0);

    ctx->armNotify(h, &flagA, &flagB);
    ctx->disarmNotify(h);
    ctx->callKernel(kProbe1, 1, 0, h);
    EXPECT_EQ(flagA, 0);
}

// With every slot taken, allocation reports "no buffer"; calls and releases with it do nothing.
TEST_F(ContextTest, ExhaustedSlotsGiveNoBuffer)
{
    for (int32_t i = 0; i < CQUELMContext::kSlotCount; ++i)
        ASSERT_EQ(ctx->allocBuffer(0), i);
    EXPECT_EQ(ctx->allocBuffer(8), CQUELMContext::kNoBuffer);
    EXPECT_EQ(ctx->freeHead(), -1);

    ctx->releaseBuffer(CQUELMContext::kNoBuffer);
    ctx->retainBuffer(CQUELMContext::kNoBuffer, 3);
    EXPECT_EQ(ctx->freeHead(), -1);
    EXPECT_EQ(ctx->address(CQUELMContext::kNoBuffer), nullptr);

    ctx->callKernel(kProbe2, 4, 0, 0, CQUELMContext::kNoBuffer);
    ctx->callKernel(kProbe1, 4, 0, 4095);
    ctx->callKernel(kProbe1, 4, 0, 4000);
    EXPECT_EQ(g_probe.calls, 0);
    EXPECT_EQ(ctx->slot(0).refs, 1);

    ctx->releaseBuffer(3999);
    EXPECT_EQ(ctx->allocBuffer(8), 3999);
}

// The observer sees the calls the context accepts, with their arguments as passed; the slot count in
// use follows allocation and the last release.
TEST_F(ContextTest, CallObserverAndSlotsInUse)
{
    struct Seen {
        std::vector<std::string> names;
        std::vector<int32_t> frames;
        std::vector<int32_t> lastHandles;
    } seen;
    ctx->setCallObserver(
        [](void* user, const CQUELMKernelDesc& desc, int32_t frames, double, const int32_t* handles) {
            auto* s = static_cast<Seen*>(user);
            s->names.push_back(desc.name);
            s->frames.push_back(frames);
            s->lastHandles.assign(handles, handles + desc.bufferCount);
        },
        &seen);
    EXPECT_EQ(0, ctx->usedSlotCount());
    const int32_t a = ctx->allocBuffer(64);
    const int32_t b = ctx->allocBuffer(64);
    EXPECT_EQ(2, ctx->usedSlotCount());
    ctx->callKernel(kProbe2, 3, 0, a, CQUELMContext::advanceFrames(b, 2));
    ctx->callKernel(kProbe2, 3, 0, a, CQUELMContext::kNoBuffer);
    EXPECT_EQ((std::vector<std::string>{"QUELM_probe2"}), seen.names);
    EXPECT_EQ((std::vector<int32_t>{3}), seen.frames);
    EXPECT_EQ((std::vector<int32_t>{a, CQUELMContext::advanceFrames(b, 2)}), seen.lastHandles);
    ctx->setCallObserver(nullptr, nullptr);
    ctx->callKernel(kProbe1, 1, 0, a);
    EXPECT_EQ(1u, seen.names.size());

    ctx->retainBuffer(a, 1);
    ctx->releaseBuffer(a);
    ctx->releaseBuffer(b);
    EXPECT_EQ(1, ctx->usedSlotCount());
    ctx->releaseBuffer(a);
    EXPECT_EQ(0, ctx->usedSlotCount());
}

TEST_F(ContextTest, DestroyWithoutBuffers)
{
    ctx->destroy();
    ctx->destroy();
    SUCCEED();
}

// Counts its deletions; may hold a context buffer that it gives back when deleted.
class TestWorkspace : public CQUELMContextWorkspace {
public:
    TestWorkspace(int* deleted, CQUELMContext* ctx = nullptr, int32_t handle = -1)
        : m_deleted(deleted), m_ctx(ctx), m_handle(handle)
    {}
    ~TestWorkspace() override
    {
        *m_deleted += 1;
        if (m_ctx)
            m_ctx->releaseBuffer(m_handle);
    }

private:
    int* m_deleted;
    CQUELMContext* m_ctx;
    int32_t m_handle;
};

TEST_F(ContextTest, WorkspacesAreOwnedById)
{
    int deletedA = 0, deletedB = 0, deletedC = 0;
    EXPECT_EQ(ctx->findWorkspace(CQUELMContextWorkspace::kFilterDesignId), nullptr);
    auto* a = new TestWorkspace(&deletedA);
    ctx->setWorkspace(CQUELMContextWorkspace::kFilterDesignId, a);
    EXPECT_EQ(ctx->findWorkspace(CQUELMContextWorkspace::kFilterDesignId), a);
    EXPECT_EQ(ctx->findWorkspace(CQUELMContextWorkspace::kRealDFTId), nullptr);

    auto* b = new TestWorkspace(&deletedB);
    ctx->setWorkspace(CQUELMContextWorkspace::kFilterDesignId, b);
    EXPECT_EQ(deletedA, 1);
    EXPECT_EQ(ctx->findWorkspace(CQUELMContextWorkspace::kFilterDesignId), b);

    // A workspace releases its buffer while the context is being destroyed.
    const int32_t h = ctx->allocBuffer(1024);
    ctx->setWorkspace(CQUELMContextWorkspace::kRealDFTId, new TestWorkspace(&deletedC, ctx.get(), h));
    ctx.reset();
    EXPECT_EQ(deletedB, 1);
    EXPECT_EQ(deletedC, 1);
}

} // namespace
} // namespace qor
