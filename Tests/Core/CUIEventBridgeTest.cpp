#include "EventBridgeTestSupport.h"

#include "Core/CEntryScope.h"
#include "Core/CHostCallScope.h"
#include "Core/CSystem.h"
#include "Core/CUIEventBridge.h"

#include <thread>

namespace qor::test {
namespace {

class UIEventBridgeTest : public EditorTreeTest {
protected:
    CUIEventBridge* bridge() { return static_cast<CUIEventBridge*>(ui->eventBridge); }

    // The record of a queued call of "probe" on the listener.
    static void fillCall(CAttrMap& args, CObject* listener, int32_t value)
    {
        args[CString("listener")].setText(listener->fullName);
        args[CString("listener-id")].setInt(listener->listenerId);
        args[CString("listener-proc")].setText(CString("probe"));
        args[CString("value")].setInt(value);
    }
};

TEST_F(UIEventBridgeTest, CreateMakesTheCallingThreadTheBridgeThread)
{
    ASSERT_NE(nullptr, ui->eventBridge);
    EXPECT_FALSE(ui->noEventBridge);
    EXPECT_EQ(static_cast<int32_t>(platform::currentThreadId()), ui->bridgeThread);
    ASSERT_NE(nullptr, bridge()->window());
    EXPECT_EQ(bridge(), platform::windowUserData(bridge()->window()));
}

TEST_F(UIEventBridgeTest, CallsPostedFromAnotherThreadRunHereInOrderWhenPumped)
{
    CTestProbe* listener = probe(ui, "listener");
    std::vector<std::string> errors;
    std::thread poster([&] {
        for (int32_t value = 1; value <= 3; ++value) {
            CAttrMap args;
            fillCall(args, listener, value);
            CErrorTrace* error = bridge()->postEvent(args);
            if (error != nullptr)
                errors.push_back(takeChain(error).front());
            // The bridge keeps its own copy: changing the poster's record changes nothing.
            args[CString("value")].setInt(-value);
        }
    });
    poster.join();
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(probeCalls().empty()) << "nothing runs before this thread pumps";
    EXPECT_EQ(3, bridge()->queuedCount());

    ASSERT_TRUE(pumpUntil([] { return probeCalls().size() == 3; }));
    const uint32_t here = platform::currentThreadId();
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ("ui.listener", probeCalls()[i].object);
        EXPECT_EQ(i + 1, probeCalls()[i].value);
        EXPECT_EQ(here, probeCalls()[i].thread);
    }
    EXPECT_EQ(0, bridge()->queuedCount());
}

TEST_F(UIEventBridgeTest, APostOnTheBridgeThreadRunsOnlyWhenItsMessageIsDispatched)
{
    CTestProbe* listener = probe(ui, "listener");
    CAttrMap args;
    fillCall(args, listener, 7);
    ASSERT_EQ(nullptr, bridge()->postEvent(args));
    EXPECT_TRUE(probeCalls().empty());
    ASSERT_TRUE(pumpUntil([] { return probeCalls().size() == 1; }));
    EXPECT_EQ(7, probeCalls()[0].value);
}

TEST_F(UIEventBridgeTest, SequenceNumbersCountFromZeroAndEachIsDeliveredOnce)
{
    CTestProbe* listener = probe(ui, "listener");
    for (int32_t value : {10, 11}) {
        CAttrMap args;
        fillCall(args, listener, value);
        ASSERT_EQ(nullptr, bridge()->postEvent(args));
    }
    // Take the two messages out of the queue, so only this test delivers them.
    platform::PostedMessage message = {};
    for (intptr_t expected : {0, 1}) {
        ASSERT_TRUE(platform::takePostedMessage(bridge()->window(), &message));
        EXPECT_EQ(CUIEventBridge::kMessageQueuedEvent, message.message);
        EXPECT_EQ(0u, message.firstParam);
        EXPECT_EQ(expected, message.secondParam);
    }

    EXPECT_EQ(nullptr, bridge()->deliverEvent(1));
    EXPECT_EQ(nullptr, bridge()->deliverEvent(1)) << "a number already delivered does nothing";
    EXPECT_EQ(nullptr, bridge()->deliverEvent(12345));
    EXPECT_EQ(nullptr, bridge()->deliverEvent(0));
    ASSERT_EQ(2u, probeCalls().size());
    EXPECT_EQ(11, probeCalls()[0].value);
    EXPECT_EQ(10, probeCalls()[1].value);

    // A message whose number is not queued reaches the window procedure and does nothing.
    ASSERT_EQ(nullptr, CSystem::sendEvent(bridge()->window(), CUIEventBridge::kMessageQueuedEvent, 99));
    pumpFor(20);
    EXPECT_EQ(2u, probeCalls().size());
}

TEST_F(UIEventBridgeTest, ACallsChainComesBackThroughTheBridge)
{
    CTestProbe* listener = probe(ui, "listener");
    CAttrMap args;
    fillCall(args, listener, 1);
    args[CString("listener-proc")].setText(CString("no-such-command"));
    ASSERT_EQ(nullptr, bridge()->postEvent(args));
    platform::PostedMessage message = {};
    ASSERT_TRUE(platform::takePostedMessage(bridge()->window(), &message));
    const std::vector<std::string> lines = takeChain(bridge()->deliverEvent(static_cast<int32_t>(message.secondParam)));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("Unknown event 'no-such-command'.", lines.front());
    EXPECT_EQ(0u, lines.back().rfind("Sources/Core/CUIEventBridge.cpp( ", 0)) << lines.back();

    // Through the window procedure the chain is logged, not lost.
    CapturedLog log;
    ASSERT_EQ(nullptr, bridge()->postEvent(args));
    pumpFor(20);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ("Unknown event 'no-such-command'.", log.lines.front());
}

TEST_F(UIEventBridgeTest, AFailedPostReturnsTheChainAndKeepsTheCallQueued)
{
    CTestProbe* listener = probe(ui, "listener");
    // The window is gone (as after a failed creation): the post cannot reach any thread.
    platform::destroyWindow(bridge()->window());
    CAttrMap args;
    fillCall(args, listener, 1);
    const std::vector<std::string> lines = takeChain(bridge()->postEvent(args));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Post message error 1400.", lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("Sources/Core/CSystem.cpp( ", 0)) << lines[1];
    EXPECT_EQ(0u, lines[2].rfind("Sources/Core/CUIEventBridge.cpp( ", 0)) << lines[2];
    EXPECT_EQ(1, bridge()->queuedCount());
    pumpFor(20);
    EXPECT_TRUE(probeCalls().empty());
}

TEST_F(UIEventBridgeTest, ABridgeWithoutWindowRefusesEveryPost)
{
    // The bridge class cannot be registered, so the window cannot be made; posting must then not
    // fall back to a message for the posting thread.
    platform::setWindowClassHook(
        [](const CString& name) -> uint32_t { return name.equals("Test orphan Bridge") ? 5u : 0u; });
    delete CWindowClass::processClasses().init(CString("Test orphan "));
    platform::setWindowClassHook(nullptr);
    CUIEventBridge orphan(ui);
    ASSERT_EQ(nullptr, CWindowClass::processClasses().init(CString(kTestClassPrefix)));
    EXPECT_EQ(nullptr, orphan.window());

    CTestProbe* listener = probe(ui, "listener");
    CAttrMap args;
    fillCall(args, listener, 1);
    const std::vector<std::string> lines = takeChain(orphan.postEvent(args));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("Post message error 1400.", lines[0]);
    EXPECT_EQ(1, orphan.queuedCount());
    pumpFor(20);
    EXPECT_TRUE(probeCalls().empty());
}

// A host that pumps the thread's messages inside a call made by code of the editor's trees: the
// calls dispatched there wait, in order, until every call into the trees has returned; those of a
// bridge deleted meanwhile never run.
TEST_F(UIEventBridgeTest, CallsDispatchedInsideAHostCallWaitForTheCallersToReturn)
{
    CTestProbe* listener = probe(ui, "listener");
    {
        CEntryScope caller;
        {
            CHostCallScope call;
            for (int32_t value : {1, 2}) {
                CAttrMap args;
                fillCall(args, listener, value);
                ASSERT_EQ(nullptr, bridge()->postEvent(args));
            }
            pumpFor(20);
            EXPECT_TRUE(probeCalls().empty()) << "inside the host's call";
        }
        pumpFor(20);
        EXPECT_TRUE(probeCalls().empty()) << "the caller is still under way";
    }
    ASSERT_EQ(2u, probeCalls().size());
    EXPECT_EQ(1, probeCalls()[0].value);
    EXPECT_EQ(2, probeCalls()[1].value);

    probeCalls().clear();
    {
        CHostCallScope call;
        CAttrMap args;
        fillCall(args, listener, 3);
        ASSERT_EQ(nullptr, bridge()->postEvent(args));
        pumpFor(20);
        CObject::destroyTree(ui);
        ui = nullptr;
    }
    EXPECT_TRUE(probeCalls().empty());
}

// A host's call made by a window procedure nested in a loop of the editor's own (a file dialog's):
// the calls dispatched inside it run once that window procedure has returned, not when the loop
// ends. Inside a settled call (an edit leaving once the editor's code has returned) they run at once.
TEST_F(UIEventBridgeTest, CallsWaitForTheHostCallsCallerOnlyAndNotInsideASettledCall)
{
    CTestProbe* listener = probe(ui, "listener");
    const auto post = [&](int32_t value) {
        CAttrMap args;
        fillCall(args, listener, value);
        ASSERT_EQ(nullptr, bridge()->postEvent(args));
    };
    {
        CEntryScope loop;
        {
            CEntryScope caller;
            {
                CHostCallScope call;
                post(1);
                pumpFor(20);
            }
            EXPECT_TRUE(probeCalls().empty()) << "the caller is still under way";
        }
        ASSERT_EQ(1u, probeCalls().size()) << "the loop below still runs";

        CHostCallScope::CSettled settled;
        CHostCallScope call;
        post(2);
        pumpFor(20);
        ASSERT_EQ(2u, probeCalls().size()) << "inside a settled call";
        EXPECT_EQ(2, probeCalls()[1].value);
    }
}

TEST_F(UIEventBridgeTest, DeletingTheTreeDropsQueuedCallsUnrun)
{
    CTestProbe* listener = probe(ui, "listener");
    for (int32_t value : {1, 2}) {
        CAttrMap args;
        fillCall(args, listener, value);
        ASSERT_EQ(nullptr, bridge()->postEvent(args));
    }
    CObject::destroyTree(ui);
    ui = nullptr;
    pumpFor(20);
    EXPECT_TRUE(probeCalls().empty());
}

TEST_F(UIEventBridgeTest, QueuedNotificationsAndPostEventRunOnTheBridgeThread)
{
    CTestProbe* sender = probe(ui, "sender");
    CTestProbe* listener = probe(ui, "listener");
    listener->listenObject(sender->fullName, CString("changed"), CString("probe"));

    // A notification raised on another thread is queued, as is every postEvent.
    std::thread other([&] {
        CAttrMap args;
        args[CString("value")].setInt(5);
        delete sender->notifyWithArgs(CString("changed"), args, false);
    });
    other.join();
    CAttrMap args;
    args[CString("value")].setInt(6);
    listener->postEvent(CString("test"), CString("probe"), args);
    EXPECT_TRUE(probeCalls().empty());

    ASSERT_TRUE(pumpUntil([] { return probeCalls().size() == 2; }));
    EXPECT_EQ(5, probeCalls()[0].value);
    EXPECT_EQ(6, probeCalls()[1].value);
    EXPECT_EQ(platform::currentThreadId(), probeCalls()[0].thread);
}

} // namespace
} // namespace qor::test
