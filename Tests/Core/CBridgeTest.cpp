#include "Core/CBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "Core/CBridgeBase.h"
#include "Core/COwnedBridge.h"

using qor::CBridge;
using qor::CBridgeBase;
using qor::CBridgeNotification;

namespace {

// Records every notification it receives; an optional action runs inside onNotify.
class RecordingBridge : public CBridge {
public:
    // Stops notifications before the recorded data goes away.
    ~RecordingBridge() override { connect(nullptr, nullptr); }

    void onNotify(const CBridgeNotification* record) override
    {
        calls.emplace_back(record != nullptr ? record->sender : nullptr, record != nullptr ? record->key : -1);
        if (action)
            action();
    }

    std::vector<std::pair<void*, int64_t>> calls;
    std::function<void()> action;
};

// A base whose keys are small numbers passed as the argument, like the default, but by value.
class NumberedBase : public CBridgeBase {
public:
    int64_t keyFor(const void* argument) override { return *static_cast<const int*>(argument) * 10; }
};

const void* key(intptr_t k)
{
    return reinterpret_cast<const void*>(k);
}

CBridgeNotification record(int64_t k, void* sender = nullptr)
{
    CBridgeNotification r;
    r.sender = sender;
    r.key = k;
    return r;
}

} // namespace

TEST(Bridge, NotifyReachesExactlyTheBridgesOfTheKey)
{
    CBridgeBase base;
    RecordingBridge a, b, c, zero;
    a.connect(&base, key(1));
    b.connect(&base, key(1));
    c.connect(&base, key(2));
    zero.connect(&base, nullptr);
    EXPECT_EQ(base.bridgeCount(1), 2);
    EXPECT_EQ(base.keyCount(), 3);
    EXPECT_EQ(a.base(), &base);
    EXPECT_EQ(c.key(), 2);

    int sender = 0;
    CBridgeNotification one = record(1, &sender);
    base.notifyBridges(&one);
    using Calls = std::vector<std::pair<void*, int64_t>>;
    EXPECT_EQ(a.calls, (Calls{{&sender, 1}}));
    EXPECT_EQ(b.calls, (Calls{{&sender, 1}}));
    EXPECT_TRUE(c.calls.empty());
    EXPECT_TRUE(zero.calls.empty());

    // A null record is key 0; a key without bridges calls no one.
    base.notifyBridges(nullptr);
    EXPECT_EQ(zero.calls, (Calls{{nullptr, -1}}));
    CBridgeNotification none = record(7);
    base.notifyBridges(&none);
    EXPECT_EQ(a.calls.size() + b.calls.size() + c.calls.size() + zero.calls.size(), 3u);
}

TEST(Bridge, ConnectMovesReconnectsOnceAndDetaches)
{
    CBridgeBase first;
    NumberedBase second;
    RecordingBridge bridge;
    bridge.connect(&first, key(5));

    const int number = 3;
    bridge.connect(&second, &number);
    EXPECT_EQ(bridge.base(), &second);
    EXPECT_EQ(bridge.key(), 30);
    EXPECT_EQ(first.keyCount(), 0) << "the key's entry goes with its last bridge";
    EXPECT_EQ(second.bridgeCount(30), 1);

    bridge.connect(&second, &number);
    EXPECT_EQ(second.bridgeCount(30), 1);
    CBridgeNotification thirty = record(30);
    second.notifyBridges(&thirty);
    EXPECT_EQ(bridge.calls.size(), 1u);

    bridge.connect(nullptr, nullptr);
    EXPECT_EQ(bridge.base(), nullptr);
    EXPECT_EQ(second.keyCount(), 0);
    second.notifyBridges(&thirty);
    EXPECT_EQ(bridge.calls.size(), 1u);
}

TEST(Bridge, DeletingTheBaseCutsEveryBridgeLooseWithoutCallingIt)
{
    auto base = std::make_unique<CBridgeBase>();
    const CBridgeBase* address = base.get();
    auto a = std::make_unique<RecordingBridge>();
    auto b = std::make_unique<RecordingBridge>();
    RecordingBridge c;
    a->connect(base.get(), key(1));
    b->connect(base.get(), key(1));
    c.connect(base.get(), key(2));
    EXPECT_TRUE(CBridgeBase::isLive(address));

    base.reset();
    EXPECT_FALSE(CBridgeBase::isLive(address));
    for (CBridge* bridge : {static_cast<CBridge*>(a.get()), static_cast<CBridge*>(b.get()), static_cast<CBridge*>(&c)})
        EXPECT_EQ(bridge->base(), nullptr);
    EXPECT_EQ(c.key(), 2) << "the key of the last attachment stays";
    EXPECT_TRUE(a->calls.empty() && b->calls.empty() && c.calls.empty());

    // Deleting the loose bridges touches nothing of the freed base (the sanitizer build checks).
    a.reset();
    b.reset();

    // Connecting to a base that is gone leaves the bridge detached, key unchanged; a live one works.
    c.connect(const_cast<CBridgeBase*>(address), key(9));
    EXPECT_EQ(c.base(), nullptr);
    EXPECT_EQ(c.key(), 2);
    CBridgeBase other;
    c.connect(&other, key(4));
    EXPECT_EQ(c.base(), &other);
    EXPECT_EQ(other.bridgeCount(4), 1);
}

TEST(Bridge, DeletingABridgeFirstLeavesTheOthers)
{
    CBridgeBase base;
    auto a = std::make_unique<RecordingBridge>();
    RecordingBridge b;
    a->connect(&base, key(1));
    b.connect(&base, key(1));

    a.reset();
    CBridgeNotification one = record(1);
    base.notifyBridges(&one);
    EXPECT_EQ(b.calls.size(), 1u);
    EXPECT_EQ(base.bridgeCount(1), 1);

    b.connect(nullptr, nullptr);
    EXPECT_EQ(base.keyCount(), 0);
}

// An onNotify may detach, delete or connect bridges of the same base on the notifying thread: the
// call neither blocks nor walks a bridge that is gone, and a bridge removed before its turn is not
// called.
TEST(Bridge, OnNotifyMayChangeTheBridgesOfItsOwnBase)
{
    CBridgeBase base;
    std::vector<std::unique_ptr<RecordingBridge>> bridges;
    for (int i = 0; i < 4; ++i) {
        bridges.push_back(std::make_unique<RecordingBridge>());
        bridges.back()->connect(&base, key(1));
    }
    // Notification runs in ascending address order: the first one deletes all the others and
    // attaches a newcomer under the same key.
    std::vector<RecordingBridge*> byAddress;
    for (auto& bridge : bridges)
        byAddress.push_back(bridge.get());
    std::sort(byAddress.begin(), byAddress.end());
    RecordingBridge newcomer;
    byAddress[0]->action = [&] {
        for (auto& bridge : bridges) {
            if (bridge.get() != byAddress[0])
                bridge.reset();
        }
        newcomer.connect(&base, key(1));
    };

    CBridgeNotification one = record(1);
    base.notifyBridges(&one);
    EXPECT_EQ(byAddress[0]->calls.size(), 1u);
    // The newcomer is called in this round only when its address lies above the first bridge.
    EXPECT_EQ(newcomer.calls.size(), &newcomer > byAddress[0] ? 1u : 0u);
    EXPECT_EQ(base.bridgeCount(1), 2);

    // A bridge may also detach itself from inside its own notification.
    byAddress[0]->action = [&] { byAddress[0]->connect(nullptr, nullptr); };
    base.notifyBridges(&one);
    EXPECT_EQ(base.bridgeCount(1), 1);
}

TEST(Bridge, OwnedBridgeKeepsItsOwner)
{
    struct Owner;
    struct OwnedBridge : qor::COwnedBridge<Owner> {
        using COwnedBridge::COwnedBridge;
        void onNotify(const CBridgeNotification*) override {}
    };
    struct Owner {
        OwnedBridge bridge{this};
    } owner;
    EXPECT_EQ(owner.bridge.owner(), &owner);
    EXPECT_EQ(owner.bridge.base(), nullptr);
}

// Two sides deleted at the same moment on different threads, over and over: the base on one
// thread, its bridges (deleted or moved to a surviving base) on another, while a third thread
// keeps notifying the surviving base. Must finish without deadlock, with every moved bridge
// attached to the survivor; the sanitizer build catches any touch of freed memory.
TEST(Bridge, ConcurrentDeletionOfBothSides)
{
    constexpr int kRounds = 300;
    constexpr int kBridges = 8;
    CBridgeBase survivor;
    std::atomic<bool> stop{false};
    std::atomic<int> notified{0};
    std::thread notifier([&] {
        CBridgeNotification r = record(1);
        while (!stop.load()) {
            survivor.notifyBridges(&r);
            notified.fetch_add(1);
        }
    });

    for (int round = 0; round < kRounds; ++round) {
        auto* base = new CBridgeBase;
        std::vector<RecordingBridge*> bridges;
        for (int i = 0; i < kBridges; ++i) {
            bridges.push_back(new RecordingBridge);
            bridges.back()->connect(base, key(1 + i % 2));
        }
        std::atomic<int> ready{0};
        auto startTogether = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
        };
        std::thread baseSide([&] {
            startTogether();
            delete base;
        });
        std::thread bridgeSide([&] {
            startTogether();
            for (int i = 0; i < kBridges; ++i) {
                if ((i + round) % 2 == 0) {
                    delete bridges[i];
                    bridges[i] = nullptr;
                } else {
                    bridges[i]->connect(&survivor, key(1));
                }
            }
        });
        baseSide.join();
        bridgeSide.join();
        // Every moved bridge must still name the survivor and be in its set: a dying base that
        // clears a pointer its bridge has meanwhile set to another base leaves that bridge attached
        // but unaware, so its deletion would skip the detach and the notifier would call freed memory.
        int moved = 0;
        for (RecordingBridge* bridge : bridges) {
            if (bridge == nullptr)
                continue;
            ++moved;
            EXPECT_EQ(bridge->base(), &survivor) << "round " << round;
        }
        EXPECT_EQ(survivor.bridgeCount(1), moved) << "round " << round;
        for (RecordingBridge* bridge : bridges)
            delete bridge;
    }
    stop.store(true);
    notifier.join();
    EXPECT_GT(notified.load(), 0);
    EXPECT_EQ(survivor.keyCount(), 0);
}
