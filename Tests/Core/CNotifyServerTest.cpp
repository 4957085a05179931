// Delivery of notifications: direct calls on the bridge thread, queued calls from other threads or
// when asked, queued calls whose listener is gone, withdrawal and nesting during a delivery,
// notification by server id, and the registry lock never being held while a delivery waits.
#include "EventTestSupport.h"

#include "Core/CNotifyServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace qor::test {
namespace {

// Raises events on the notify server of root and compares what the test listeners did with what
// was expected. A test registers listeners with listenObject, raises through raise, a sender's
// notify or notifyById, and then reads two shared places: objectLog(), where the listeners'
// commands leave a line, and the bridge's queue, which holds posted records until pump runs them.
// Both outlive a single call, so tests that raise repeatedly clear the log in between. A null
// return means that the delivery succeeded; otherwise takeChain turns the returned chain into
// lines.
class CNotifyServerTest : public EventTreeTest {
protected:
    // args is the caller's own record: the server writes its names into it, so a test can look at
    // it after the call. The result is the error chain, null on success.
    [[nodiscard]] CErrorTrace* raise(const char* sender, const char* event, CAttrMap& args, bool alwaysQueue = false)
    {
        return root->notifyServer->notify(CString(sender), CString(event), args, alwaysQueue);
    }
    // Uses a record of its own that is dropped on return, for tests that look only at the log or
    // the queue. A nested raise therefore never shares a record with the outer one.
    [[nodiscard]] CErrorTrace* raise(const char* sender, const char* event)
    {
        CAttrMap args;
        return raise(sender, event, args);
    }
    // Listeners made under ui, ordered as the server walks them (by address).
    std::vector<CTestListener*> walkOrdered(int count)
    {
        std::vector<CTestListener*> made;
        for (int i = 0; i < count; ++i)
            made.push_back(listener(ui, ("l" + std::to_string(i)).c_str()));
        // After sorting, index i is the position in the walk, but no longer the number in the
        // name: element 0 may be l1. Tests must go by index or by fullName, not by a literal name.
        std::sort(made.begin(), made.end());
        return made;
    }
};

TEST_F(CNotifyServerTest, NothingListeningLeavesTheRecordAloneAnUnknownSenderOnlyGetsItsNames)
{
    CAttrMap args;
    EXPECT_EQ(nullptr, raise("ui.s", "changed", args));
    // With no registration at all the server returns before it writes even the sender into the
    // record.
    EXPECT_EQ(0, args.count());

    CTestListener* l = listener(ui, "l");
    l->listenObject("ui.s", "changed", "on-event");
    // One registration now exists, but for ui.s. The server fills in sender and event-name, finds
    // no match for ui.other and so never adds the listener fields.
    EXPECT_EQ(nullptr, raise("ui.other", "changed", args));
    EXPECT_EQ("ui.other", recordText(args, "sender"));
    EXPECT_EQ("changed", recordText(args, "event-name"));
    EXPECT_EQ("<absent>", recordText(args, "listener"));
    EXPECT_TRUE(objectLog().empty());
}

TEST_F(CNotifyServerTest, DirectOnTheBridgeThreadQueuedFromAnotherThreadOrWhenAsked)
{
    struct Case {
        const char* what;
        bool alwaysQueue;
        bool otherThread;
        bool direct;
    };
    // Only the row with both flags false is direct: either flag alone is enough to queue the call.
    const Case cases[] = {
        {"bridge thread", false, false, true},
        {"bridge thread, always queue", true, false, false},
        {"another thread", false, true, false},
        {"another thread, always queue", true, true, false},
    };
    CTestListener* l = listener(ui, "l");
    l->listenObject("ui.s", "changed", "on-event");
    const uint32_t testThread = platform::currentThreadId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        objectLog().clear();
        // The listener serves all four rows, so the thread id left by the previous row must be
        // wiped, or the check after pump could pass on an old value.
        l->lastThread = 0;
        CErrorTrace* error = nullptr;
        CAttrMap args;
        // The thread writes error and args by reference; joining it at once makes both readable
        // below without a lock.
        if (c.otherThread)
            std::thread([&] { error = raise("ui.s", "changed", args, c.alwaysQueue); }).join();
        else
            error = raise("ui.s", "changed", args, c.alwaysQueue);
        EXPECT_EQ(nullptr, error);
        if (c.direct) {
            EXPECT_EQ(std::vector<std::string>{"ui.l on-event changed"}, objectLog());
            EXPECT_EQ(0, bridge->queued());
            // After a direct call the caller's record no longer shows, or never showed, the
            // listener fields. In the queued rows they are read from the posted record instead.
            EXPECT_EQ("<absent>", recordText(args, "listener"));
            continue;
        }
        EXPECT_TRUE(objectLog().empty()) << "a queued call never runs before notify returns";
        ASSERT_EQ(1, bridge->queued());
        auto queued = bridge->snapshot();
        EXPECT_EQ("ui.l", recordText(*queued[0], "listener"));
        // The id travels beside the full name because a name can be taken over by a later object,
        // while the id tells the two apart.
        EXPECT_EQ(std::to_string(l->listenerId), recordText(*queued[0], "listener-id"));
        EXPECT_EQ("on-event", recordText(*queued[0], "listener-proc"));
        EXPECT_EQ("ui.s", recordText(*queued[0], "sender"));
        EXPECT_EQ("changed", recordText(*queued[0], "event-name"));
        // An empty result only says that no error came back; a dropped call gives the same result.
        // That the command ran is shown by the log on the next line.
        EXPECT_TRUE(bridge->pump().empty());
        EXPECT_EQ(std::vector<std::string>{"ui.l on-event changed"}, objectLog());
        EXPECT_EQ(testThread, l->lastThread) << "queued calls run on the bridge thread";
    }
}

TEST_F(CNotifyServerTest, OnlyListenersUnderABridgeOwnerReceive)
{
    // Both listeners register for the same sender and event and differ only in their place in the
    // tree, so a missing line for the second can only come from that place.
    CTestListener* inside = listener(ui, "in");
    CTestListener* outside = listener(elsewhere, "out");
    inside->listenObject("elsewhere", "changed", "on-plain");
    outside->listenObject("elsewhere", "changed", "on-plain");
    EXPECT_EQ(nullptr, elsewhere->notify("changed", false));
    EXPECT_EQ(std::vector<std::string>{"ui.in on-plain"}, objectLog());
}

TEST_F(CNotifyServerTest, QueuedCallOfAListenerThatWentIsDropped)
{
    // The listener is destroyed after its call was queued; it is either gone, or another object
    // now bears its full name with another listener id.
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced under the same full name" : "gone");
        objectLog().clear();
        CTestListener* l = listener(ui, "l");
        l->listenObject("ui.s", "changed", "on-event");
        // Raising from another thread forces the call into the queue, so it is still pending when
        // the listener is destroyed.
        std::thread([&] { EXPECT_EQ(nullptr, raise("ui.s", "changed")); }).join();
        ASSERT_EQ(1, bridge->queued());
        // Copied now because l dangles once destroyTree has run.
        const int32_t oldId = l->listenerId;
        CObject::destroyTree(l);
        // Made after the destruction, when the name l is free again; beside a living l it would
        // not get the same full name.
        CTestListener* successor = replaced ? listener(ui, "l") : nullptr;
        if (successor != nullptr) {
            ASSERT_EQ("ui.l", text8(successor->fullName));
            ASSERT_NE(oldId, successor->listenerId);
        }
        // In the replaced round a lookup by name alone would find the successor and run its
        // command; the differing listener id is what makes the call drop.
        EXPECT_TRUE(bridge->pump().empty());
        EXPECT_TRUE(objectLog().empty());
        if (successor != nullptr)
            CObject::destroyTree(successor);
    }
}

TEST_F(CNotifyServerTest, RemovedListenersAreWithdrawnFromTheRunningDelivery)
{
    // Three direct listeners in walk order; what the first or the second does to the others.
    struct Case {
        const char* what;
        int actor;  // whose command acts
        int target; // on whose registration
        bool destroy;
        std::vector<std::string> expected;
    };
    // The first two rows act on a listener still to come, which must be skipped. The last two act
    // on one already called or now running, and there the walk must go on without skipping or
    // repeating anyone. Only the second row destroys, and its target is never the listener whose
    // command is running.
    const Case cases[] = {
        {"first unlistens third", 0, 2, false, {"first", "second"}},
        {"first destroys third", 0, 2, true, {"first", "second"}},
        {"second unlistens first (already run)", 1, 0, false, {"first", "second", "third"}},
        {"first unlistens itself", 0, 0, false, {"first", "second", "third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CTestListener*> l = walkOrdered(3);
        const char* names[] = {"first", "second", "third"};
        std::vector<std::string> called;
        for (int i = 0; i < 3; ++i) {
            l[i]->listenObject("ui.s", "changed", "on-event");
            // i is captured by value because the loop is over when the action runs; the rest is
            // captured by reference and lives until the end of the round.
            l[i]->action = [&, i](CAttrMap&) {
                called.push_back(names[i]);
                if (i != c.actor)
                    return;
                if (c.destroy)
                    CObject::destroyTree(l[c.target]);
                else
                    l[c.target]->unlistenObject("ui.s", "changed");
            };
        }
        EXPECT_EQ(nullptr, raise("ui.s", "changed"));
        EXPECT_EQ(c.expected, called);
        // The target of a destroying row is already gone, and its pointer in l must not be used
        // again.
        for (int i = 0; i < 3; ++i)
            if (!(c.destroy && i == c.target))
                CObject::destroyTree(l[i]);
        // Registrations must vanish with their listeners, otherwise the next row would start with
        // leftovers.
        EXPECT_EQ(0, root->notifyServer->listenerCount());
    }
}

TEST_F(CNotifyServerTest, NestedDeliveryOfTheSameEventRunsToItsEndFirst)
{
    std::vector<CTestListener*> l = walkOrdered(2);
    std::vector<std::string> calls;
    int depth = 0;
    // Trace: A0 raises again, A1 returns at once because depth is 1, B1 unregisters itself, and
    // the outer walk then finds B withdrawn, so there is no B0. Without the depth test the action
    // would raise without end.
    l[0]->action = [&](CAttrMap&) {
        calls.push_back("A" + std::to_string(depth));
        if (depth > 0)
            return;
        ++depth;
        EXPECT_EQ(nullptr, raise("ui.s", "changed"));
        --depth;
    };
    l[1]->action = [&](CAttrMap&) {
        calls.push_back("B" + std::to_string(depth));
        // Removed inside the inner delivery: the outer one must not call it any more.
        if (depth > 0)
            l[1]->unlistenObject("ui.s", "changed");
    };
    l[0]->listenObject("ui.s", "changed", "on-event");
    l[1]->listenObject("ui.s", "changed", "on-event");
    EXPECT_EQ(nullptr, raise("ui.s", "changed"));
    EXPECT_EQ((std::vector<std::string>{"A0", "A1", "B1"}), calls);

    // The removal made in the inner delivery is lasting, so a new raise reaches only the first
    // listener, once per level.
    calls.clear();
    EXPECT_EQ(nullptr, raise("ui.s", "changed"));
    EXPECT_EQ((std::vector<std::string>{"A0", "A1"}), calls);
}

TEST_F(CNotifyServerTest, FailingCallEndsTheDeliveryWithItsChain)
{
    std::vector<CTestListener*> l = walkOrdered(2);
    // The failing command sits first in the walk, so a line from the second listener would show
    // that the delivery went on after the error.
    l[0]->listenObject("ui.s", "changed", "fail");
    l[1]->listenObject("ui.s", "changed", "on-plain");
    CObject* sender = plainLeaf(ui, "s");
    const std::vector<std::string> lines = takeChain(sender->notify("changed", false));
    // The command's own two lines, its generated handler's, the server's, the sender's.
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("Command failed.", lines[0]);
    // A find result of 0 means that the line begins with this text. The server's line carries no
    // object name after a double slash, while the sender's ends with ui.s.
    EXPECT_EQ(0u, lines[2].find("Tests/Core/CTestListener( "));
    EXPECT_EQ(0u, lines[3].find("Sources/Core/CNotifyServer( "));
    EXPECT_EQ(std::string::npos, lines[3].find("//"));
    EXPECT_EQ(0u, lines[4].find("Sources/Core/CObject( "));
    EXPECT_NE(std::string::npos, lines[4].find(" ) // ui.s"));
    EXPECT_EQ(std::vector<std::string>{text8(l[0]->fullName) + " fail"}, objectLog());

    // The record lock was released and the delivery popped: the same event works again.
    l[0]->listenObject("ui.s", "changed", "on-plain");
    objectLog().clear();
    EXPECT_EQ(nullptr, sender->notify("changed", false));
    // Both listeners are reached this time, one log line each.
    EXPECT_EQ(2u, objectLog().size());
}

TEST_F(CNotifyServerTest, FailingPostEndsTheDeliveryBeforeAnyDirectCall)
{
    std::vector<CTestListener*> l = walkOrdered(2);
    l[0]->listenObject("ui.s", "changed", "on-plain");
    l[1]->listenObject("ui.s", "changed", "on-plain");
    bridge->failNextPost = true;
    CAttrMap args;
    // Queueing is forced, so the first listener's post is the one that fails; a walk that carried
    // on would try to post for the second.
    const std::vector<std::string> lines = takeChain(raise("ui.s", "changed", args, true));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("Post message error 5.", lines[0]);
    EXPECT_EQ(0u, lines[2].find("Sources/Core/CNotifyServer( "));
    EXPECT_EQ(0, bridge->queued()) << "the listeners after the failing post receive nothing";
}

TEST_F(CNotifyServerTest, RegisteringAPairAgainReplacesTheCommand)
{
    CTestListener* l = listener(ui, "l");
    l->listenObject("ui.s", "changed", "on-event");
    l->listenObject("ui.s", "changed", "on-plain");
    EXPECT_EQ(1, root->notifyServer->listenerCount());
    EXPECT_EQ(nullptr, raise("ui.s", "changed"));
    EXPECT_EQ(std::vector<std::string>{"ui.l on-plain"}, objectLog());
    // One call is enough to remove the registration, as the second listenObject replaced the first
    // instead of stacking on it.
    l->unlistenObject("ui.s", "changed");
    EXPECT_EQ(0, root->notifyServer->listenerCount());
    objectLog().clear();
    EXPECT_EQ(nullptr, raise("ui.s", "changed"));
    EXPECT_TRUE(objectLog().empty());
}

TEST_F(CNotifyServerTest, UninitWithdrawsEveryRegistration)
{
    CTestListener* l = listener(ui, "l");
    // Two senders and two events, so the withdrawal has to cover the listener as a whole and not
    // just one sender or one event.
    l->listenObject("ui.a", "changed", "on-plain");
    l->listenObject("ui.b", "changed", "on-plain");
    l->listenObject("ui.a", "moved", "on-plain");
    EXPECT_EQ(3, root->notifyServer->listenerCount());
    CObject::destroyTree(l);
    EXPECT_EQ(0, root->notifyServer->listenerCount());
    EXPECT_EQ(nullptr, raise("ui.a", "changed"));
    EXPECT_TRUE(objectLog().empty());
}

TEST_F(CNotifyServerTest, NotifyByIdAlwaysQueuesAndIgnoresIdsThatAreGone)
{
    CTestListener* l = listener(ui, "l");
    // The sender is matched as plain text; no object named dialog is made here.
    l->listenObject("dialog", "file-chosen", "on-event");
    CAttrMap args;
    EXPECT_EQ(nullptr, CNotifyServer::notifyById(root->getNotifyServerId(), "dialog", "file-chosen", args));
    EXPECT_TRUE(objectLog().empty()) << "queued even on the bridge thread";
    EXPECT_EQ(1, bridge->queued());
    EXPECT_TRUE(bridge->pump().empty());
    EXPECT_EQ(std::vector<std::string>{"ui.l on-event file-chosen"}, objectLog());

    CObject* other = makeRoot(0);
    // Read before the tree is destroyed, as the id must be one that was valid once.
    const int32_t goneId = other->getNotifyServerId();
    EXPECT_GT(goneId, root->getNotifyServerId()) << "ids are handed out in order";
    CObject::destroyTree(other);
    CAttrMap untouched;
    // An id that is gone counts as success, not as an error, and the record is left without even
    // the sender's name.
    EXPECT_EQ(nullptr, CNotifyServer::notifyById(goneId, "dialog", "file-chosen", untouched));
    EXPECT_EQ(0, untouched.count());
}

TEST_F(CNotifyServerTest, TreesMayBeMadeAndDestroyedInsideADeliveryWhileNotifyByIdWaits)
{
    // A direct call holds the event's record lock; meanwhile another thread notifies the same
    // event by server id and must wait for that lock. The direct call then makes and destroys a
    // whole tree, which enters the server registry: the waiting thread must not be holding it.
    CTestListener* l = listener(ui, "l");
    l->listenObject("ui.s", "changed", "on-event");
    const int32_t serverId = root->getNotifyServerId();
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // Declared outside the action because it can be joined only after raise has returned: joining
    // inside would wait for a thread that itself waits for the lock held by the running delivery.
    std::thread other;
    // Never reset, so the queued call that pump runs at the end returns at once instead of
    // starting a second thread that nobody joins.
    bool inner = false;
    l->action = [&](CAttrMap&) {
        if (inner)
            return;
        inner = true;
        other = std::thread([&] {
            started = true;
            CAttrMap args;
            EXPECT_EQ(nullptr, CNotifyServer::notifyById(serverId, "ui.s", "changed", args));
            finished = true;
        });
        while (!started)
            std::this_thread::yield();
        // started only shows that the thread is running; the pause gives it time to reach the
        // lock. Too short a pause cannot make the test fail, it only exercises less.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(finished) << "the other thread waits for the record lock";
        CObject* tree = makeRoot(0);
        leaf(tree, "child");
        CObject::destroyTree(tree);
    };
    EXPECT_EQ(nullptr, raise("ui.s", "changed"));
    other.join();
    EXPECT_TRUE(finished);
    // Once the direct call ended, the waiting thread got the lock and queued its own call.
    EXPECT_EQ(1, bridge->queued());
    bridge->pump();
}

} // namespace
} // namespace qor::test
