// CAudioParamFilterSlot: what one run of a parameter filter keeps per source and per destination
// parameter, on the stack (nine slots per side).
//
// lock is the scope handed to the parameter's setValues; when the run entered the parameter's lock
// for this slot (heldLock), lock is that outermost scope, so the notifications that setValues
// collects for the parameter (host automation) are sent when the run releases the slot, after it
// has left that lock. The slot of the source whose change started the run holds no lock: the
// caller holds it.
#pragma once

#include "CAudioParamLock.h"

namespace qor {

class CAudioParam;
class CAudioParamStorage;

struct CAudioParamFilterSlot {
    CAudioParam* param = nullptr;
    CAudioParamLock lock;
    const CAudioParamStorage* storage = nullptr; // the parameter's current values
    bool heldLock = false;
};

} // namespace qor
