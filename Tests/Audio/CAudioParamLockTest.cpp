/*
 * Checks that calls to a host bridge which are announced inside nested lock scopes wait for the
 * end of the outermost scope and then run with the lock free. The logging bridge notes each call
 * and the state of the lock at that moment. A second test fills the list of waiting calls
 * directly.
 */
#include "Audio/CAudioParamLock.h"

#include "Audio/CDeferredCallList.h"
#include "AudioParamTestSupport.h"

#include <gtest/gtest.h>

namespace qor::test {
namespace {

struct HostLog : CAudioExtParamHostBridge {
    explicit HostLog(CCriticalSection& watched) : lock(watched) {}
    void notifyHostParamChange(int32_t index, double value) override
    {
        calls.push_back({index, value});
        // Has to be probed during the call, since after the scopes have ended the lock is free
        // anyway.
        lockFree.push_back(lockIsFree(lock));
    }
    CCriticalSection& lock;
    std::vector<std::pair<int32_t, double>> calls;
    std::vector<bool> lockFree;
};

TEST(CAudioParamLockTest, NestedScopesDeferToTheOutermost)
{
    CCriticalSection section;
    HostLog host(section);
    HostLog other(section);
    {
        CAudioParamLock outer(section, nullptr);
        {
            CAudioParamLock middle(section, &outer);
            CAudioParamLock inner(section, &middle);
            EXPECT_EQ(&outer, inner.owner) << "the outermost scope, not the one in between";
            inner.addDeferredCall(&host, 1, 0.1);
            middle.addDeferredCall(&other, 1, 0.2);
            inner.addDeferredCall(&host, 2, 0.3);
            inner.addDeferredCall(&host, 1, 0.4);
            inner.release();
            inner.release();
        }
        EXPECT_TRUE(host.calls.empty());
        ASSERT_NE(nullptr, outer.deferred);
        // Four announcements leave three entries: index 1 of host is updated from 0.1 to 0.4 in
        // place, while index 1 of the other bridge counts separately. The second release above
        // must not give up the lock that outer still holds.
        EXPECT_EQ(3, outer.deferred->count());
        EXPECT_FALSE(lockIsFree(section));
    }
    EXPECT_EQ((std::vector<std::pair<int32_t, double>>{{1, 0.4}, {2, 0.3}}), host.calls)
        << "one call per host parameter, its last value, at the place of its first announcement";
    EXPECT_EQ((std::vector<bool>{true, true}), host.lockFree);
    EXPECT_EQ(1u, other.calls.size());
    EXPECT_TRUE(lockIsFree(section));
}

TEST(CAudioParamLockTest, DeferredListGrowsPastItsInlineRoom)
{
    CCriticalSection section;
    HostLog host(section);
    auto* list = new CDeferredCallList();
    for (int i = 0; i < 20; ++i)
        list->add(&host, i, i * 0.5);
    // Index 3 is already waiting with 1.5, so its value is replaced and the count stays 20.
    list->add(&host, 3, 9.0);
    EXPECT_EQ(20, list->count());
    list->run();
    EXPECT_EQ(9.0, host.calls[3].second);
    list->destroyAndDelete();
}

} // namespace
} // namespace qor::test
