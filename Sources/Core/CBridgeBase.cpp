#include "CBridgeBase.h"

#include "CBridge.h"
#include "CBridgeBasePrivate.h"

namespace qor {

namespace {

constexpr int kBucketCount = 64;

struct CBridgeBaseRegistry {
    CBridgeRegistryBucket buckets[kBucketCount];
};

// Made by the first base that is constructed and destroyed after the last static one.
CBridgeBaseRegistry& bridgeBaseRegistry()
{
    static CBridgeBaseRegistry registry;
    return registry;
}

using CBridgeSetMap = CMap<CBridge*, uint8_t>;

// The set's first bridge above after in address order (the first one when after is null), or
// null. Searched afresh each time so that the set may change between two calls.
CBridgeSetMap::CNode* firstBridgeAbove(CBridgeSetMap& set, const CBridge* after)
{
    const auto limit = reinterpret_cast<uintptr_t>(after);
    CBridgeSetMap::CNode* best = nullptr;
    for (CBridgeSetMap::CNode* at = set.root(); at != nullptr;) {
        if (after == nullptr || reinterpret_cast<uintptr_t>(at->key) > limit) {
            best = at;
            at = set.left(at);
        } else {
            at = set.right(at);
        }
    }
    return best;
}

} // namespace

CBridgeRegistryBucket& bridgeRegistryBucket(const CBridgeBase* base)
{
    const auto p = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(base));
    const uint64_t index = ((p >> 4) ^ (p >> 12) ^ (p >> 20) ^ (p >> 28)) & (kBucketCount - 1);
    return bridgeBaseRegistry().buckets[index];
}

CBridgeBase::CBridgeBase()
{
    CBridgeRegistryBucket& bucket = bridgeRegistryBucket(this);
    CCriticalSection::CScope bucketScope(bucket.lock);
    bucket.bases.findOrInsert(this);
}

CBridgeBase::~CBridgeBase()
{
    // The bucket lock stays held while the bridges are cut loose: a bridge re-checks its base
    // pointer under this lock before it touches the base, so once a bridge's pointer is cleared here
    // it never follows it again, and a bridge being deleted meanwhile is either already out of the
    // set (it detached first) or waits for this lock (and then finds its pointer cleared).
    CBridgeRegistryBucket& bucket = bridgeRegistryBucket(this);
    CCriticalSection::CScope bucketScope(bucket.lock);
    if (auto* node = bucket.bases.find(this))
        bucket.bases.erase(node);

    CCriticalSection::CScope scope(m_lock);
    for (auto& entry : m_bridges) {
        for (auto& bridge : entry.value.bridges)
            bridge.key->m_base.store(nullptr, std::memory_order_release);
    }
    m_bridges.clear();
}

int64_t CBridgeBase::keyFor(const void* argument)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(argument));
}

void CBridgeBase::notifyBridges(const CBridgeNotification* record)
{
    const int64_t key = record != nullptr ? record->key : 0;
    CCriticalSection::CScope scope(m_lock);
    // An onNotify may detach or delete bridges of this key (re-entrantly, on this thread), so the
    // next bridge is looked up again after every call instead of walking a node that may be gone.
    const CBridge* last = nullptr;
    for (;;) {
        auto* entry = m_bridges.find(key);
        if (entry == nullptr)
            return;
        auto* node = firstBridgeAbove(entry->value.bridges, last);
        if (node == nullptr)
            return;
        last = node->key;
        node->key->onNotify(record);
    }
}

int CBridgeBase::detachBridge(CBridge* bridge, int64_t key)
{
    CCriticalSection::CScope scope(m_lock);
    auto* entry = m_bridges.find(key);
    if (entry == nullptr)
        return 0;
    if (auto* node = entry->value.bridges.find(bridge))
        entry->value.bridges.erase(node);
    const int count = entry->value.bridges.count();
    if (count == 0)
        m_bridges.erase(entry);
    return count;
}

void CBridgeBase::attachBridge(CBridge* bridge, int64_t key)
{
    CCriticalSection::CScope scope(m_lock);
    m_bridges.findOrInsert(key)->value.bridges.findOrInsert(bridge);
}

int CBridgeBase::bridgeCount(int64_t key)
{
    CCriticalSection::CScope scope(m_lock);
    const auto* entry = m_bridges.find(key);
    return entry != nullptr ? entry->value.bridges.count() : 0;
}

int CBridgeBase::keyCount()
{
    CCriticalSection::CScope scope(m_lock);
    return m_bridges.count();
}

bool CBridgeBase::isLive(const CBridgeBase* base)
{
    CBridgeRegistryBucket& bucket = bridgeRegistryBucket(base);
    CCriticalSection::CScope bucketScope(bucket.lock);
    return bucket.bases.find(base) != nullptr;
}

} // namespace qor
