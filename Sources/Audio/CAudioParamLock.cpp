/*
 * Opens and releases nested scopes on one parameter lock. Only the outermost scope enters and
 * leaves it; host calls gathered there run after it is left, or go to the caller.
 */
#include "CAudioParamLock.h"

#include "CDeferredCallList.h"

namespace qor {

void CAudioParamLock::open(CCriticalSection& lock, CAudioParamLock* outer)
{
    deferred = nullptr;
    section = &lock;
    if (outer != nullptr) {
        // outer may be nested itself, so owner is set straight to the scope that entered the lock.
        owner = outer->outermost();
        return;
    }
    owner = nullptr;
    lock.enter();
}

void CAudioParamLock::release()
{
    if (section == nullptr)
        return;
    CCriticalSection* held = section;
    // Cleared before leaving, so a second release finds nothing to do.
    section = nullptr;
    CDeferredCallList* calls = deferred;
    deferred = nullptr;
    if (owner != nullptr) {
        owner = nullptr;
        if (calls != nullptr)
            calls->destroyAndDelete();
        return;
    }
    held->leave();
    if (calls == nullptr)
        return;
    calls->run();
    calls->destroyAndDelete();
}

CDeferredCallList* CAudioParamLock::releaseKeepingCalls()
{
    if (section == nullptr || owner != nullptr) {
        release();
        return nullptr;
    }
    // Detached first, so release leaves the lock but runs no calls.
    CDeferredCallList* calls = deferred;
    deferred = nullptr;
    release();
    return calls;
}

void CAudioParamLock::addDeferredCall(CAudioExtParamHostBridge* target, int32_t index, double value)
{
    CAudioParamLock* top = outermost();
    if (top->deferred == nullptr)
        top->deferred = new CDeferredCallList();
    top->deferred->add(target, index, value);
}

} // namespace qor
