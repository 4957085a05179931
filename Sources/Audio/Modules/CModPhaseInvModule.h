// CModPhaseInvModule ("audio:modPhaseInv"): multiplies each channel by -1 while "enable" (key 0,
// unbound 0) rounded half away from zero is not 0 (0.5 and -0.5 invert, 0.49 does not), and passes
// it through untouched otherwise (the input buffer is the output, no kernel). The value is read
// only when key 0 changed. With a smooth definition the framework fades between the polarities,
// through silence halfway. Every entry is processed.
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"

#include <cstdint>

namespace qor {

class CModPhaseInvModule : public CAudioModule {
public:
    void bindParams() override;
    void update();
    void processSubBlock();

    CAudioModuleParam enable;
    uint8_t isInverted = 0;
};

using CModPhaseInv = CAudioProcessTerminal<CModPhaseInvModule>;
using CModPhaseInvDef = CAudioModuleDef<CModPhaseInv>;

} // namespace qor
