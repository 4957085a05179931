// CAudioParamRegistryNameBridge: follows changes of a registry's preset-name parameter, so that a
// name typed into it (group 0) renames the current program. Changes the registry makes itself, and
// changes of other groups, are ignored.
//
// It runs inside the parameter's change, holding the parameter's lock. To keep one lock order (the
// registry's lock before any parameter's lock), it never takes the registry's lock: it hands the
// new name to the registry (CAudioParamRegistry::postProgramName, a leaf lock), which stores it
// into the program that is current at the next operation under its lock.
#pragma once

#include "Core/COwnedBridge.h"

namespace qor {

class CAudioParamRegistry;

class CAudioParamRegistryNameBridge : public COwnedBridge<CAudioParamRegistry> {
public:
    ~CAudioParamRegistryNameBridge() override;
    void onNotify(const CBridgeNotification* record) override;
};

} // namespace qor
