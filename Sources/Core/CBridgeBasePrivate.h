// The registry of live bridge bases, shared by CBridgeBase.cpp and CBridge.cpp only.
#pragma once

#include <cstdint>

#include "CMap.h"
#include "Platform/PlatformSync.h"

namespace qor {

class CBridgeBase;

// One of the registry's 64 buckets: a lock and the ordered set of live bases whose address hashes
// to it (the map's values are unused).
struct CBridgeRegistryBucket {
    CCriticalSection lock;
    CMap<const CBridgeBase*, uint8_t> bases;
};

// The bucket of a base address: ((p >> 4) xor (p >> 12) xor (p >> 20) xor (p >> 28)) and 63.
// The registry is made on first use (at the latest by the first base, which may be a static
// object) and therefore outlives every base of the process.
CBridgeRegistryBucket& bridgeRegistryBucket(const CBridgeBase* base);

} // namespace qor
