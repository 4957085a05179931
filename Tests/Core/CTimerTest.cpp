#include "EventBridgeTestSupport.h"

#include "Core/CHostCallScope.h"
#include "Core/CTimer.h"

namespace qor::test {
namespace {

// Every start and stop of a platform timer, as the platform layer reports it.
struct TimerEvent {
    platform::WindowHandle window;
    uint32_t elapseMs;
    bool started;
};

std::vector<TimerEvent>& timerEvents()
{
    static std::vector<TimerEvent> events;
    return events;
}

void recordTimerEvent(platform::WindowHandle window, uintptr_t, uint32_t elapseMs, bool started)
{
    timerEvents().push_back(TimerEvent{window, elapseMs, started});
}

class TimerTest : public EditorTreeTest {
protected:
    void SetUp() override
    {
        EditorTreeTest::SetUp();
        CTimer::registerHandlers(&timerClass);
        timerEvents().clear();
        platform::setWindowTimerHook(recordTimerEvent);
        listener = probe(ui, "listener");
    }

    void TearDown() override
    {
        EditorTreeTest::TearDown();
        platform::setWindowTimerHook(nullptr);
    }

    // A timer under "ui", made the way the description reader makes it: attributes stored with
    // their setters queued, init, postInit (the setters run), initChilds. The listener probes on
    // every "tick".
    CTimer* makeTimer(const char* name, const Attrs& attrs)
    {
        CObject* object = CTimer::create(&timerClass);
        EXPECT_EQ(nullptr, ui->linkChild(object, CString("core:timer"), CString(name), nullptr));
        for (const auto& [key, value] : attrs)
            EXPECT_EQ(nullptr, object->setAttributeText(CString(key), CString(value), false));
        EXPECT_EQ(nullptr, object->init());
        EXPECT_EQ(nullptr, object->postInit());
        EXPECT_EQ(nullptr, object->initChilds());
        listener->listenObject(object->fullName, CString("tick"), CString("probe"));
        return static_cast<CTimer*>(object);
    }

    static std::vector<uint32_t> startedElapses()
    {
        std::vector<uint32_t> out;
        for (const TimerEvent& event : timerEvents()) {
            if (event.started)
                out.push_back(event.elapseMs);
        }
        return out;
    }

    static int ticks() { return static_cast<int>(probeCalls().size()); }

public:
    CObjectClass timerClass;
    CTestProbe* listener = nullptr;
};

TEST_F(TimerTest, ThePeriodComesFromFpsOrInterval)
{
    struct Case {
        const char* attribute;
        const char* value;
        uint32_t elapseMs;
    };
    const Case cases[] = {
        {"fps", "60", 10},      {"fps", "40", 15},          {"fps", "30", 20},        {"fps", "25", 40},
        {"fps", "120", 8},      {"fps", "0", 20},           {"fps", "-1", 20},        {"fps", "0.0001", 20},
        {"fps", "1000", 1},     {"fps", "none", 20},        {"interval", "0.5", 500}, {"interval", "0", 33},
        {"interval", "-2", 33}, {"interval", "0.0125", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        timerEvents().clear();
        CTimer* timer = makeTimer("timer", {{c.attribute, c.value}});
        EXPECT_TRUE(timer->isRunning());
        ASSERT_EQ(1u, timerEvents().size());
        EXPECT_EQ(timer->window(), timerEvents()[0].window);
        EXPECT_EQ(c.elapseMs, timerEvents()[0].elapseMs);
        CObject::destroyTree(timer);
    }
}

TEST_F(TimerTest, TheSamePeriodAgainDoesNotRestart)
{
    CTimer* timer = makeTimer("timer", {{"fps", "30"}});
    ASSERT_EQ(std::vector<uint32_t>({20}), startedElapses());

    ASSERT_EQ(nullptr, timer->setAttrDouble(CString("fps"), 30.0, true));
    ASSERT_EQ(nullptr, timer->setAttributeText(CString("interval"), CString("0.02"), true));
    EXPECT_EQ(1u, timerEvents().size()) << "the period 20 ms stands: no stop, no start";

    ASSERT_EQ(nullptr, timer->setAttributeText(CString("fps"), CString("60"), true));
    ASSERT_EQ(3u, timerEvents().size());
    EXPECT_FALSE(timerEvents()[1].started);
    EXPECT_TRUE(timerEvents()[2].started);
    EXPECT_EQ(10u, timerEvents()[2].elapseMs);
}

TEST_F(TimerTest, ATimerWithoutPeriodNeverTicks)
{
    CTimer* timer = makeTimer("timer", {});
    EXPECT_FALSE(timer->isRunning());
    EXPECT_TRUE(timerEvents().empty());
    pumpFor(60);
    EXPECT_EQ(0, ticks());
}

TEST_F(TimerTest, TicksReachTheListenersOnTheTimersThread)
{
    makeTimer("timer", {{"fps", "100"}});
    ASSERT_TRUE(pumpUntil([] { return ticks() >= 2; }));
    EXPECT_EQ("ui.listener", probeCalls()[0].object);
    EXPECT_EQ(platform::currentThreadId(), probeCalls()[0].thread);
}

// A host that pumps the thread's messages inside a call to it: the ticks due then are skipped, and
// the timer ticks again once the call has returned.
TEST_F(TimerTest, NoTickInsideAnUnsettledCallToTheHost)
{
    makeTimer("timer", {{"fps", "100"}});
    {
        CHostCallScope call;
        pumpFor(80);
        EXPECT_EQ(0, ticks());
    }
    EXPECT_TRUE(pumpUntil([] { return ticks() >= 1; }));
    // A settled call (an edit leaving once the editor's code has returned) lets the ticks run.
    const int before = ticks();
    CHostCallScope::CSettled settled;
    CHostCallScope call;
    EXPECT_TRUE(pumpUntil([&] { return ticks() > before; }));
}

TEST_F(TimerTest, NoTickAfterUninitEvenWithTimerMessagesWaiting)
{
    CTimer* timer = makeTimer("timer", {{"fps", "100"}});
    ASSERT_TRUE(pumpUntil([] { return ticks() >= 1; }));
    // Let the next timer messages fall due, unpumped, then end the timer.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const platform::WindowHandle window = timer->window();
    CObject::destroyTree(timer);
    ASSERT_EQ(2u, timerEvents().size());
    EXPECT_FALSE(timerEvents()[1].started);
    EXPECT_EQ(window, timerEvents()[1].window);

    const int before = ticks();
    pumpFor(80);
    EXPECT_EQ(before, ticks());
}

// A timer runs only while something listens to its ticks: the first tick that finds nobody stops
// the platform timer, and a listener bound again starts it with the same period.
TEST_F(TimerTest, ATimerNobodyListensToSleepsUntilAListenerComes)
{
    CTimer* timer = makeTimer("timer", {{"fps", "100"}});
    ASSERT_TRUE(pumpUntil([] { return ticks() >= 1; }));
    listener->unlistenObject(timer->fullName, CString("tick"));
    timerEvents().clear();
    const int before = ticks();
    ASSERT_TRUE(pumpUntil([&] { return timer->isSleeping(); }));
    EXPECT_FALSE(timer->isRunning());
    ASSERT_EQ(1u, timerEvents().size());
    EXPECT_FALSE(timerEvents()[0].started);
    pumpFor(60);
    EXPECT_EQ(before, ticks());
    EXPECT_EQ(1u, timerEvents().size()) << "asleep: nothing starts it";

    listener->listenObject(timer->fullName, CString("tick"), CString("probe"));
    EXPECT_FALSE(timer->isSleeping());
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(std::vector<uint32_t>({10}), startedElapses());
    ASSERT_TRUE(pumpUntil([&] { return ticks() > before; }));
}

// An owner puts a timer it listens to to sleep while it has nothing to do; a period set meanwhile
// waits for the wake, and the prologue runs before each tick that is delivered.
TEST_F(TimerTest, ASleepingTimerKeepsItsPeriodAndWakesWithIt)
{
    static int prologues = 0;
    prologues = 0;
    CTimer::setTickPrologue([] { ++prologues; });
    CTimer* timer = makeTimer("timer", {{"fps", "100"}});
    timer->sleep();
    timer->wake();
    EXPECT_EQ(std::vector<uint32_t>({10, 10}), startedElapses()) << "the wake starts the period it slept with";
    timer->sleep();
    timer->sleep();
    // 25 fps (40 ms) against the 10 ms the timer slept with: the wake must take up the new period.
    ASSERT_EQ(nullptr, timer->setAttrDouble(CString("fps"), 25.0, true));
    EXPECT_TRUE(timer->isSleeping());
    EXPECT_FALSE(timer->isRunning());
    pumpFor(50);
    EXPECT_EQ(0, ticks());
    EXPECT_EQ(0, prologues);

    timer->wake();
    timer->wake();
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(std::vector<uint32_t>({10, 10, 40}), startedElapses()) << "the 100 fps starts, then the 25 fps wake";
    ASSERT_TRUE(pumpUntil([] { return ticks() >= 2; }));
    EXPECT_GE(prologues, ticks());
    CTimer::setTickPrologue(nullptr);
}

TEST_F(TimerTest, APeriodSetBeforeInitStartsWithTheWindow)
{
    CObject* object = CTimer::create(&timerClass);
    ASSERT_EQ(nullptr, ui->linkChild(object, CString("core:timer"), CString("early"), nullptr));
    CTimer* timer = static_cast<CTimer*>(object);
    ASSERT_EQ(nullptr, timer->setAttrDouble(CString("fps"), 25.0, true));
    EXPECT_FALSE(timer->isRunning()) << "no window yet: nothing is started";
    ASSERT_EQ(nullptr, timer->init());
    ASSERT_EQ(nullptr, timer->postInit());
    ASSERT_EQ(nullptr, timer->initChilds());
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(std::vector<uint32_t>({40}), startedElapses());
}

TEST_F(TimerTest, AWindowThatCannotBeMadeFailsInit)
{
    // Without its window class the timer cannot make its window.
    const CString className(CTimerClass::processClass().name());
    ASSERT_TRUE(platform::unregisterWindowClass(className));
    CObject* object = CTimer::create(&timerClass);
    ASSERT_EQ(nullptr, ui->linkChild(object, CString("core:timer"), CString("broken"), nullptr));
    const std::vector<std::string> lines = takeChain(object->init());
    ASSERT_EQ(nullptr, CTimerClass::processClass().init(CString("Test LYR-305 vst ")));
    ASSERT_EQ(2u, lines.size());
    // The system's code for a class that does not exist (Wine answers 1411 where Windows has 1407).
    EXPECT_TRUE(lines[0] == "Timer window creation error 1407." || lines[0] == "Timer window creation error 1411.")
        << lines[0];
    EXPECT_EQ(0u, lines[1].rfind("Sources/Core/CTimer.cpp( ", 0)) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(" // ui.broken")) << lines[1];
    CObject::destroyTree(object);
}

TEST(TimerClass, RegistersOnceAndReportsOtherFailures)
{
    CTimerClass first;
    ASSERT_EQ(nullptr, first.init(CString("Timer test ")));
    EXPECT_EQ("Timer test Timer", text8(first.name()));
    EXPECT_TRUE(first.name().isWide());
    EXPECT_TRUE(first.isRegistered());
    {
        CTimerClass second;
        ASSERT_EQ(nullptr, second.init(CString("Timer test "))) << "an existing class is no error";
        EXPECT_FALSE(second.isRegistered());
    }
    // The second holder left the class registered.
    CTimerClass third;
    ASSERT_EQ(nullptr, third.init(CString("Timer test ")));
    EXPECT_FALSE(third.isRegistered());

    platform::setWindowClassHook([](const CString&) -> uint32_t { return 8; });
    CTimerClass failing;
    const std::vector<std::string> lines = takeChain(failing.init(CString("Timer fail ")));
    platform::setWindowClassHook(nullptr);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Unable to register timer window class 'Timer fail Timer': error 8.", lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("Sources/Core/CTimerClass.cpp( ", 0)) << lines[1];
    EXPECT_EQ(std::string::npos, lines[1].find("//")) << "no object name";
    EXPECT_FALSE(failing.isRegistered());
}

} // namespace
} // namespace qor::test
