// CAudioParamNotification: what the bridges of a parameter receive from CAudioParam::setValues,
// through the collector's bridge base (CBridgeBase::notifyBridges), under the changed parameter's
// lock. The bridges are attached under the parameter's address (connect(collector, param)).
//
//   sender  the originator of the change (the change's source)
//   key     the parameter's address, the key under which its bridges are attached
//   param   the changed parameter
//   change  the change as applied (a change of all groups, or a widened one)
//   lock    the lock scope of the change: a bridge adds host notifications to it
//           (CAudioParamLock::addDeferredCall); they are made after the outermost scope is left
//
// A bridge's onNotify returns nothing and must not wait for another thread.
#pragma once

#include "Core/CBridgeBase.h"

#include <cstdint>

namespace qor {

class CAudioParam;
class CAudioParamChange;
class CAudioParamLock;

struct CAudioParamNotification : CBridgeNotification {
    CAudioParam* param = nullptr;
    const CAudioParamChange* change = nullptr;
    CAudioParamLock* lock = nullptr;

    // The record a bridge attached under a parameter receives (the collector's base sends nothing
    // else under a parameter's key); null stays null.
    static const CAudioParamNotification* from(const CBridgeNotification* record)
    {
        return static_cast<const CAudioParamNotification*>(record);
    }
};

} // namespace qor
