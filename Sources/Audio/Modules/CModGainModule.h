// CModGainModule ("audio:modGain"): multiplies each channel by a gain factor, with its polarity
// flipped while "phaseinvert" is on, or replaces it by a tiny noise while "mute" is on (each value
// +1e-11 or -1e-11, QUELM_denormn, so a muted output is never exact zeros).
//
// Keys: 0 "gain" (linear factor, 1.0 = 0 dB; unbound 1.0), 1 "mute" (on at 0.5 and above; unbound
// 0), 2 "phaseinvert" (on at 0.5 and above; unbound 0). Every update reads all three.
// Unity (factor within 2^-52 of 1, not muted) runs no kernel: the input buffer is the output.
// Every entry is processed, so a whole-process definition scales all its channels.
//
// The noise generator state (4 bytes in the context) is held exactly while muted, seeded from the
// process-wide noise seed counter when taken; a module retired among the spares keeps it until its
// next update.
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"

#include <cstdint>

namespace qor {

class CModGainModule : public CAudioModule {
public:
    static constexpr double kUnityTolerance = 2.220446049250313e-16; // 2^-52

    // Releases the noise state when held.
    ~CModGainModule() override;
    void bindParams() override;
    void update();
    void processSubBlock();

    CAudioModuleParam gain;
    CAudioModuleParam mute;
    CAudioModuleParam phaseInvert;
    uint8_t isMuted = 0;
    uint8_t needsKernel = 0;
    double factor = 0.0;
    CQUELMContext* noiseContext = nullptr;
    int32_t noiseState = CQUELMContext::kNoBuffer;
};

using CModGain = CAudioProcessTerminal<CModGainModule>;
using CModGainDef = CAudioModuleDef<CModGain>;

} // namespace qor
