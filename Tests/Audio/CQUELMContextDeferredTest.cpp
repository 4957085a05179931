/*
 * Checks the order, results and bookkeeping of kernel calls on a context that has workers
 * attached. Each worker owns a thread that sleeps until woken and then runs calls for the context.
 * The tests submit calls with callKernel, drain them with run(), and only then read the buffers.
 * Test kernels make the timing visible through a shared event log and a shared arrival counter, so
 * tests must not run side by side in one process.
 */
#include "Audio/CQUELMContext.h"

#include "Audio/CQUELMContextWorker.h"
#include "Core/Platform/PlatformThread.h"
#include "Kernels/QUELMVectorKernels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace qor {
namespace {

// A worker with a thread of its own: waits on its wake event and runs what the context hands it.
class ThreadWorker : public CQUELMContextWorker {
public:
    // The thread starts in the constructor body, when the base and the members it uses are already
    // initialised. It does not read m_thread, which is assigned while it may already be running.
    ThreadWorker(CQUELMContext& ctx, int32_t index) : m_ctx(ctx), m_index(index)
    {
        uint32_t id = 0, error = 0;
        m_thread = platform::createThread(&ThreadWorker::main, this, id, error);
    }
    ~ThreadWorker() override
    {
        // The flag is set before the event. The other way round, the thread could wake, see false
        // and wait again forever, and the join would hang. The join belongs here, while m_stop and
        // the wake event still exist.
        m_stop.store(true);
        platform::signalEvent(wakeEvent());
        platform::joinThread(m_thread);
        platform::closeThread(m_thread);
    }

    // Attaches a new worker to the context, which owns it from then on.
    static void attach(CQUELMContext& ctx)
    {
        auto* w = new ThreadWorker(ctx, ctx.workerCount());
        ASSERT_NE(w->m_thread, nullptr);
        ASSERT_TRUE(ctx.attachWorker(w));
    }

private:
    static void main(void* self)
    {
        auto* w = static_cast<ThreadWorker*>(self);
        for (;;) {
            platform::waitForEvent(w->wakeEvent(), platform::kWaitForever);
            if (w->m_stop.load())
                return;
            w->m_ctx.runWorkerCalls(w->m_index);
        }
    }

    CQUELMContext& m_ctx;
    int32_t m_index;
    std::atomic<bool> m_stop{false};
    platform::ThreadHandle m_thread = nullptr;
};

// Test kernels that log when they start and end, in one global order.
struct EventLog {
    std::mutex lock;
    std::vector<std::pair<char, int>> events; // ('s' start | 'e' end, constant as id)
    void add(char what, int id)
    {
        std::lock_guard<std::mutex> g(lock);
        events.emplace_back(what, id);
    }
    // Gives the index of the first matching event, or -1 when there is none, so a test that
    // compares positions gives each call its own constant.
    int position(char what, int id)
    {
        std::lock_guard<std::mutex> g(lock);
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == std::make_pair(what, id))
                return static_cast<int>(i);
        return -1;
    }
};
EventLog g_log;
std::atomic<int> g_rendezvous{0};

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Writes its constant into b0[0] after a pause.
void slowWriter(const CQUELMKernelCall& call)
{
    g_log.add('s', static_cast<int>(call.constant));
    // The pause comes before the store, so a reader that failed to wait would copy the old value.
    // The end is logged after the store, so it marks the value as written.
    sleepMs(30);
    static_cast<double*>(call.ptr[0])[0] = call.constant;
    g_log.add('e', static_cast<int>(call.constant));
}

// Copies b1[0] to b0[0] after a pause (b1 is only read).
void slowReader(const CQUELMKernelCall& call)
{
    g_log.add('s', static_cast<int>(call.constant));
    sleepMs(call.frames); // frames: pause in milliseconds
    static_cast<double*>(call.ptr[0])[0] = static_cast<double*>(call.ptr[1])[0];
    g_log.add('e', static_cast<int>(call.constant));
}

// Waits (at most 5 s) until a second reader has arrived too: passes only when two run at once.
void meetingReader(const CQUELMKernelCall& call)
{
    // Two overlapping readers raise the counter to 2, which ends both loops, and both write 2.0.
    // Run one after the other, the first gives up after 5 s and writes 1.0, so the test fails
    // instead of hanging.
    g_rendezvous.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (g_rendezvous.load() < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    static_cast<double*>(call.ptr[0])[0] = g_rendezvous.load();
}

const CQUELMKernelDesc kSlowWriter = {slowWriter, 1, 1, "QUELM_testwrite"};
const CQUELMKernelDesc kSlowReader = {slowReader, 2, 1, "QUELM_testread"};
const CQUELMKernelDesc kMeetingReader = {meetingReader, 2, 1, "QUELM_testmeet"};

class DeferredTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive the fixture. A counter left at 2 would let a lone reader pass, and
        // position() would find events of an earlier test.
        std::lock_guard<std::mutex> g(g_log.lock);
        g_log.events.clear();
        g_rendezvous = 0;
    }
    double value(int32_t h) { return *static_cast<double*>(ctx->address(h)); }

    std::unique_ptr<CQUELMContext> ctx = std::make_unique<CQUELMContext>();
};

TEST_F(DeferredTest, ReaderWaitsForEarlierWriter)
{
    ThreadWorker::attach(*ctx);
    const int32_t shared = ctx->allocBuffer(8);
    const int32_t out = ctx->allocBuffer(8);
    // The constant is both the value written and the log id. The reader's 8 serves as an id alone,
    // so out must become 7.0.
    ctx->callKernel(kSlowWriter, 0, 7.0, shared);
    ctx->callKernel(kSlowReader, 0, 8.0, out, shared);
    ctx->run();
    EXPECT_EQ(ctx->readyOrRunning(), 0);
    EXPECT_EQ(value(out), 7.0);
    EXPECT_LT(g_log.position('e', 7), g_log.position('s', 8));
}

TEST_F(DeferredTest, WriterWaitsForEarlierReaders)
{
    ThreadWorker::attach(*ctx);
    const int32_t shared = ctx->allocBuffer(8);
    const int32_t out1 = ctx->allocBuffer(8);
    const int32_t out2 = ctx->allocBuffer(8);
    *static_cast<double*>(ctx->address(shared)) = 1.0;
    // The pauses of 40 and 20 ms make the readers end at different times, so a writer that waited
    // for just one of them would show in the log.
    ctx->callKernel(kSlowReader, 40, 1.0, out1, shared);
    ctx->callKernel(kSlowReader, 20, 2.0, out2, shared);
    ctx->callKernel(kSlowWriter, 0, 3.0, shared);
    ctx->run();
    EXPECT_EQ(value(out1), 1.0);
    EXPECT_EQ(value(out2), 1.0);
    EXPECT_EQ(value(shared), 3.0);
    EXPECT_LT(g_log.position('e', 1), g_log.position('s', 3));
    EXPECT_LT(g_log.position('e', 2), g_log.position('s', 3));
}

TEST_F(DeferredTest, ReadersOfOneVersionRunTogether)
{
    ThreadWorker::attach(*ctx);
    const int32_t shared = ctx->allocBuffer(8);
    const int32_t out1 = ctx->allocBuffer(8);
    const int32_t out2 = ctx->allocBuffer(8);
    // With one worker, the readers can overlap only if the thread that calls run() executes calls
    // as well. They share an input but write separate outputs, so nothing orders them.
    ctx->callKernel(kMeetingReader, 0, 0, out1, shared);
    ctx->callKernel(kMeetingReader, 0, 0, out2, shared);
    ctx->run();
    EXPECT_EQ(value(out1), 2.0);
    EXPECT_EQ(value(out2), 2.0);
}

// A call that reads and writes one buffer must not wait for itself.
TEST_F(DeferredTest, InPlaceCallRuns)
{
    ThreadWorker::attach(*ctx);
    const int32_t h = ctx->allocBuffer(4 * 8);
    auto* p = static_cast<double*>(ctx->address(h));
    for (int i = 0; i < 4; ++i)
        p[i] = i + 1;
    // For i = 2, the value 3 is doubled to 6 and then added to itself to give 12, which is 4 * 3.
    ctx->callKernel(QUELM_mulc, 4, 2.0, h, h);
    ctx->callKernel(QUELM_add2, 4, 0, h, h, h);
    ctx->run();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p[i], 4.0 * (i + 1));
    // The one reference left is the test's own from allocBuffer; whatever the calls took for their
    // repeated handles must be back.
    EXPECT_EQ(ctx->slot(h).refs, 1);
    EXPECT_EQ(ctx->slot(h).submittedVersion, ctx->slot(h).completedVersion);
}

// A random program of kernel calls over a few buffers gives, with workers, the very results of
// immediate mode, and every reference taken by a call is given back.
TEST_F(DeferredTest, RandomProgramMatchesImmediateMode)
{
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        auto immediatePtr = std::make_unique<CQUELMContext>(); // 4000 slots: too large for a stack
        CQUELMContext& immediate = *immediatePtr;
        auto deferred = std::make_unique<CQUELMContext>();
        for (int i = 0; i < workers; ++i)
            ThreadWorker::attach(*deferred);

        const int buffers = 6;
        const int n = 64;
        std::vector<int32_t> hi, hd;
        for (int b = 0; b < buffers; ++b) {
            hi.push_back(immediate.allocBuffer(n * 8));
            hd.push_back(deferred->allocBuffer(n * 8));
            for (int i = 0; i < n; ++i) {
                static_cast<double*>(immediate.address(hi[b]))[i] = b + i * 0.01;
                static_cast<double*>(deferred->address(hd[b]))[i] = b + i * 0.01;
            }
        }
        std::mt19937 rng(workers);
        std::uniform_int_distribution<int> pick(0, buffers - 1), op(0, 4);
        for (int round = 0; round < 20; ++round) {
            for (int k = 0; k < 50; ++k) {
                // Drawn independently, so a call can name the same buffer as input and output, or
                // twice as input.
                const int a = pick(rng), b = pick(rng), c = pick(rng);
                const double g = 0.5 + 0.01 * k;
                switch (op(rng)) {
                case 0:
                    immediate.callKernel(QUELM_copy, n, 0, hi[a], hi[b]);
                    deferred->callKernel(QUELM_copy, n, 0, hd[a], hd[b]);
                    break;
                case 1:
                    immediate.callKernel(QUELM_add2, n, 0, hi[a], hi[b], hi[c]);
                    deferred->callKernel(QUELM_add2, n, 0, hd[a], hd[b], hd[c]);
                    break;
                case 2:
                    immediate.callKernel(QUELM_mulc, n, g, hi[a], hi[b]);
                    deferred->callKernel(QUELM_mulc, n, g, hd[a], hd[b]);
                    break;
                case 3:
                    immediate.callKernel(QUELM_mulci, n, g, hi[a]);
                    deferred->callKernel(QUELM_mulci, n, g, hd[a]);
                    break;
                default:
                    immediate.callKernel(QUELM_mix, n, g, hi[a], hi[b], hi[c]);
                    deferred->callKernel(QUELM_mix, n, g, hd[a], hd[b], hd[c]);
                    break;
                }
            }
            // True after rounds 3, 7, 11, 15 and 19, so up to 200 calls over the same six buffers
            // can be pending at once.
            if (round % 4 == 3)
                deferred->run(); // otherwise calls pile up across rounds
        }
        deferred->run();
        EXPECT_EQ(deferred->readyOrRunning(), 0);
        for (int b = 0; b < buffers; ++b) {
            EXPECT_EQ(deferred->slot(hd[b]).refs, 1) << "buffer " << b;
            // Exact equality is right here: both contexts use the same kernels, so an order that
            // respects the dependencies gives the same bits.
            const auto* x = static_cast<const double*>(immediate.address(hi[b]));
            const auto* y = static_cast<const double*>(deferred->address(hd[b]));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(x[i], y[i]) << "buffer " << b << " element " << i;
        }
    }
}

TEST_F(DeferredTest, ReleasedBuffersReturnAfterTheirCalls)
{
    ThreadWorker::attach(*ctx);
    const int32_t a = ctx->allocBuffer(8);
    const int32_t b = ctx->allocBuffer(8);
    ctx->callKernel(kSlowWriter, 0, 1.0, a);
    ctx->callKernel(kSlowReader, 0, 2.0, b, a);
    ctx->releaseBuffer(a); // the calls still hold it
    EXPECT_NE(ctx->freeHead(), a);
    ctx->run();
    // The last reference given back puts the slot at the head of the free list. The test still
    // holds b, so b cannot take that place.
    EXPECT_EQ(ctx->freeHead(), a);
    EXPECT_EQ(value(b), 1.0);
}

TEST_F(DeferredTest, ArmedBufferNotifies)
{
    ThreadWorker::attach(*ctx);
    const int32_t h = ctx->allocBuffer(8);
    uint8_t flagA = 0, flagB = 0;
    ctx->armNotify(h, &flagA, &flagB);
    ctx->callKernel(kSlowWriter, 0, 4.0, h);
    ctx->run();
    EXPECT_EQ(flagA, 1);
    EXPECT_EQ(flagB, 1);
    // The notify bit is cleared once it has fired, so the buffer has to be armed again for another
    // notice.
    EXPECT_EQ(ctx->slot(h).state & CQUELMContext::kStateNotify, 0);
}

TEST_F(DeferredTest, WorkersAreLimited)
{
    for (int i = 0; i < CQUELMContext::kMaxWorkers; ++i)
        ThreadWorker::attach(*ctx);
    // Its index is one past the last valid one. The context does not take over a refused worker,
    // so the test deletes it, which also ends its thread.
    auto* extra = new ThreadWorker(*ctx, CQUELMContext::kMaxWorkers);
    EXPECT_FALSE(ctx->attachWorker(extra));
    delete extra;
    EXPECT_EQ(ctx->workerCount(), CQUELMContext::kMaxWorkers);
}

} // namespace
} // namespace qor
