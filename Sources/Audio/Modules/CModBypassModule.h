// CModBypassModule ("audio:modBypass"): per channel passes on the processed signal (input port 0),
// the dry signal (input port 1: the channel of the same id and group, else the last one of the
// same group) or, in place of silence, tiny noise (QUELM_denormn, +-1e-11 per sample). No
// arithmetic on the signals: the chosen input buffer is the output. With a smooth definition (the
// product's) every switch is cross-faded by the framework over "xfade-length".
//
// Keys: 0 "enable" (bypass on at 0.5 and above, NaN off; read for group 0 whatever the module's
// group, so every channel follows one switch; unbound off), 1 "group-solo" (a group row is soloed
// when it holds an element and its element 0 is 0.5 or above; the shared default row is not
// consulted; unbound: nothing soloed).
// Output: muted (noise) while some group is soloed and the module's own group is not, or while
// bypass is on and port 1 has no channel for the module; else dry while bypass is on; else
// processed. The module serves its first port only (kMaxEntries 1).
// The decisions are taken by update, never per sub-block: the dry channel is looked up when every
// value counts as changed (a full rebuild, a fresh module), the bypass state is read when "enable"
// changed, the mute state on every update. The output's latency is the process latency, the
// higher of both inputs'.
//
// The noise generator state (4 bytes in the context) is held exactly while muted, also while the
// module waits among the spares, seeded from the process-wide noise seed counter when taken.
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"
#include "CNoiseState.h"

#include <cstdint>

namespace qor {

class CModBypassModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 1;

    void bindParams() override;
    void update();
    void processSubBlock();

    // Whether a group-solo copy solos some group, and the given one.
    static bool isAnyGroupSoloed(const CAudioParamCopy* copy);
    static bool isGroupSoloed(const CAudioParamCopy* copy, int32_t group);

    CAudioModuleParam enable;
    CAudioModuleParam groupSolo;
    uint8_t isEnabled = 0;
    uint8_t isMuted = 0;
    CNoiseState noise;
    CAudioModulePort dryPort; // input port 1's channel for this module; invalid when none
};

using CModBypass = CAudioProcessTerminal<CModBypassModule>;
using CModBypassDef = CAudioModuleDef<CModBypass>;

} // namespace qor
