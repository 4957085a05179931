// CAudioParamLock: one scope of holding a parameter's lock. A scope opened without an outer scope
// enters the lock (the outermost scope); a scope opened inside an outer one does not enter it again
// and refers to the outermost scope of the nesting. Host notifications caused while the lock is held
// are added to the outermost scope (addDeferredCall) and made when that scope is released, after the
// lock has been left, so the host's automate call never runs under this parameter's lock.
//
// Use: CAudioParamLock scope(param.lock, outer); ... the destructor releases it (release may also be
// called earlier; a second release does nothing). Not copyable. Threading: one thread per scope.
#pragma once

#include "Core/Platform/PlatformSync.h"

#include <cstdint>

namespace qor {

class CAudioExtParamHostBridge;
class CDeferredCallList;

class CAudioParamLock {
public:
    // A scope that holds nothing (open it later).
    CAudioParamLock() = default;
    CAudioParamLock(CCriticalSection& section, CAudioParamLock* outer) { open(section, outer); }
    ~CAudioParamLock() { release(); }
    CAudioParamLock(const CAudioParamLock&) = delete;
    CAudioParamLock& operator=(const CAudioParamLock&) = delete;

    // Opens the scope on section: inside outer (lock not entered) or, without outer, entering it.
    // The scope must not be open.
    void open(CCriticalSection& section, CAudioParamLock* outer);
    // Outermost scope: leaves the lock, then runs and frees the deferred calls. Nested scope: frees
    // a deferred list of its own without running it (calls always go to the outermost scope).
    void release();
    // Outermost scope: leaves the lock like release, but hands the host notifications collected
    // under it to the caller (null when there are none), who makes them (CDeferredCallList::run)
    // and frees them (destroyAndDelete) after calls of its own that the host must receive first.
    // Nested scope: as release, null.
    [[nodiscard]] CDeferredCallList* releaseKeepingCalls();
    // Adds a host notification to the outermost scope's deferred list (made on first use).
    void addDeferredCall(CAudioExtParamHostBridge* target, int32_t index, double value);

    bool isOpen() const { return section != nullptr; }
    // The scope that entered the lock: owner, or this scope itself.
    CAudioParamLock* outermost() { return owner != nullptr ? owner : this; }

    CAudioParamLock* owner = nullptr;      // null when this scope entered the lock
    CCriticalSection* section = nullptr;   // the parameter's lock while open
    CDeferredCallList* deferred = nullptr; // owned; null until a call is added
};

} // namespace qor
