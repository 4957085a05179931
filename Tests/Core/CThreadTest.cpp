/*
 * Runs a small worker thread through start, stop, restart and destruction, and checks the table
 * that maps thread ids to names as well as the floating-point state a thread works with. The
 * worker loops on two events, one to stop and one to count an update, and publishes what it saw
 * through atomics. The tests poll those atomics before asserting, because starting a thread does
 * not mean that its work has begun.
 */
#include "Core/CThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Core/CFloatGuard.h"
#include "Core/Platform/PlatformFloat.h"
#include "StreamTestSupport.h"

using qor::CString;
using streamtest::takeMessage;

namespace {

constexpr uint32_t kRoundTowardsZero = 0x300;

// Counts update signals until the stop event arrives; notes the control word it ran with.
class CountingThread : public qor::CThread {
public:
    explicit CountingThread(const CString& name) : CThread(name) {}
    // The stop belongs in this destructor: by the time the base destructor runs, the counters that
    // run() writes are already gone.
    ~CountingThread() override { stopThread(); }

    std::atomic<int> updates{0};
    std::atomic<int> runs{0};
    std::atomic<uint32_t> controlWord{0};
    std::atomic<uint32_t> ownId{0};

protected:
    qor::CErrorTrace* run() override
    {
        // A zero mask changes no bits, so this only reads the current control word.
        controlWord = qor::platform::controlFloatingPoint(0, 0);
        ownId = qor::platform::currentThreadId();
        // Raised after the control word and the id are stored, so a test that sees the new count
        // can rely on both.
        ++runs;
        for (;;) {
            // The stop event first, so a stop is never missed behind updates.
            if (qor::platform::waitForEvent(stopEvent(), 0) == qor::platform::WaitResult::Signalled)
                return nullptr;
            // The wait is limited to 5 ms so that the loop soon returns to the stop event even
            // when no updates come.
            if (qor::platform::waitForEvent(updateEvent(), 5) == qor::platform::WaitResult::Signalled)
                ++updates;
        }
    }
};

// Polls up to 1000 times, 5 ms apart, so it gives up after roughly five seconds; the final call
// decides the result.
bool waitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

} // namespace

TEST(Thread, StartStopRestartAndTheNameTable)
{
    CountingThread thread(CString("qor-worker"));
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(thread.runThread(false), nullptr);
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(takeMessage(thread.runThread(false)), "Thread is already running.");

    ASSERT_TRUE(waitUntil([&] { return thread.runs == 1; }));
    EXPECT_EQ(thread.ownId, thread.threadId());
    CString name;
    ASSERT_TRUE(qor::findThreadName(thread.threadId(), name));
    EXPECT_EQ(name, CString("qor-worker"));

    ASSERT_TRUE(qor::platform::signalEvent(thread.updateEvent()));
    ASSERT_TRUE(waitUntil([&] { return thread.updates == 1; }));

    qor::platform::EventHandle update = thread.updateEvent();
    qor::platform::EventHandle stop = thread.stopEvent();
    // Copied before the stop, so that the check below asks for the id of the run that has ended.
    uint32_t firstId = thread.threadId();
    thread.stopThread();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(qor::findThreadName(firstId, name));

    // A restart runs the work again with the same events.
    ASSERT_EQ(thread.runThread(true), nullptr);
    ASSERT_TRUE(waitUntil([&] { return thread.runs == 2; }));
    EXPECT_EQ(thread.updateEvent(), update);
    EXPECT_EQ(thread.stopEvent(), stop);
    EXPECT_TRUE(qor::findThreadName(thread.threadId(), name));
    thread.stopThread();
    EXPECT_FALSE(qor::findThreadName(thread.threadId(), name));
}

TEST(Thread, UnnamedThreadsStayOutOfTheNameTable)
{
    // Braces are needed: with parentheses, CString() would be read as a parameter and the line
    // would declare a function.
    CountingThread thread{CString()};
    ASSERT_EQ(thread.runThread(false), nullptr);
    ASSERT_TRUE(waitUntil([&] { return thread.runs == 1; }));
    CString name;
    EXPECT_FALSE(qor::findThreadName(thread.threadId(), name));
}

TEST(Thread, NeverStartedObjectHasNothingToStop)
{
    CountingThread thread(CString("idle"));
    thread.stopThread();
    // The events are created no earlier than the first start, so stopThread has to cope with
    // having neither.
    EXPECT_EQ(thread.updateEvent(), nullptr);
    EXPECT_EQ(thread.stopEvent(), nullptr);
}

TEST(Thread, DestructionStopsARunningThread)
{
    uint32_t id = 0;
    {
        CountingThread thread(CString("short-lived"));
        ASSERT_EQ(thread.runThread(false), nullptr);
        id = thread.threadId();
    }
    CString name;
    EXPECT_FALSE(qor::findThreadName(id, name));
}

TEST(Thread, NameTableEntries)
{
    CString name;
    qor::registerThreadName(999001, CString("a"));
    // Registering an id again replaces its name, and removing an id that is no longer there does
    // nothing.
    qor::registerThreadName(999001, CString("b"));
    ASSERT_TRUE(qor::findThreadName(999001, name));
    EXPECT_EQ(name, CString("b"));
    qor::unregisterThreadName(999001);
    qor::unregisterThreadName(999001);
    EXPECT_FALSE(qor::findThreadName(999001, name));
}

TEST(FloatGuard, WorkRunsMaskedAndToNearestAndTheCallerGetsItsWordBack)
{
    const uint32_t original = qor::platform::controlFloatingPoint(0, 0);
    // Round towards zero on this thread (new threads may inherit it).
    qor::platform::controlFloatingPoint(kRoundTowardsZero, 0x300);
    const uint32_t changed = qor::platform::controlFloatingPoint(0, 0);
    ASSERT_EQ(changed & 0x300, kRoundTowardsZero);
    {
        qor::CFloatGuard guard;
        EXPECT_EQ(qor::platform::controlFloatingPoint(0, 0) & qor::CFloatGuard::kGuardedMask,
                  qor::CFloatGuard::kGuardedWord);
    }
    // Leaving the scope brings back the caller's own word, including the rounding towards zero,
    // and not some default.
    EXPECT_EQ(qor::platform::controlFloatingPoint(0, 0), changed);

    // Started while this thread still rounds towards zero, so the worker sees the guarded word
    // only if CThread sets it before calling run().
    CountingThread thread(CString("guarded"));
    ASSERT_EQ(thread.runThread(false), nullptr);
    ASSERT_TRUE(waitUntil([&] { return thread.runs == 1; }));
    EXPECT_EQ(thread.controlWord & qor::CFloatGuard::kGuardedMask, qor::CFloatGuard::kGuardedWord);
    thread.stopThread();

    // The control word belongs to the thread, which other tests may share, so the first value is
    // put back.
    qor::platform::controlFloatingPoint(original, qor::CFloatGuard::kGuardedMask);
}
