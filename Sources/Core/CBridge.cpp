#include "CBridge.h"

#include "CBridgeBasePrivate.h"

namespace qor {

CBridge::~CBridge()
{
    CCriticalSection::CScope scope(m_lock);
    detachLocked();
}

void CBridge::connect(CBridgeBase* newBase, const void* argument)
{
    CCriticalSection::CScope scope(m_lock);
    detachLocked();
    if (newBase == nullptr)
        return;

    CBridgeRegistryBucket& bucket = bridgeRegistryBucket(newBase);
    CCriticalSection::CScope bucketScope(bucket.lock);
    if (bucket.bases.find(newBase) == nullptr)
        return; // not live: stays detached, key unchanged
    m_key = newBase->keyFor(argument);
    newBase->attachBridge(this, m_key);
    m_base.store(newBase, std::memory_order_release);
}

void CBridge::detachLocked()
{
    CBridgeBase* base = m_base.load(std::memory_order_acquire);
    if (base == nullptr)
        return;
    CBridgeRegistryBucket& bucket = bridgeRegistryBucket(base);
    CCriticalSection::CScope bucketScope(bucket.lock);
    // Under the bucket lock a pointer that is still set names a live base that holds this bridge: a
    // dying base clears the pointers of its bridges under this same lock before it goes away.
    if (m_base.load(std::memory_order_acquire) == base && bucket.bases.find(base) != nullptr)
        base->detachBridge(this, m_key);
    m_base.store(nullptr, std::memory_order_release);
}

} // namespace qor
