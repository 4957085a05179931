// CModMSModModule ("audio:modMSMod"): mid/side processing of a stereo pair. By its mode it encodes
// left and right into mid and side, decodes mid and side into left and right, or does both in one
// step ("Inline", the result is left and right again). On the way it applies a gain, a polarity
// flip and a mute to the mid and the side part, the side-mix law that trades mid against side
// with one control, a pan that attenuates one output, and a swap of the two inputs.
//
// Keys (stored values: a gain of 0 dB is 1.0, 100 % is 1.0):
//   0 "mode"      rounded half away from zero: 0 Encode, 1 Decode, any other Inline (unbound 0)
//   1 "midgain"   linear factor (unbound 1)      4 "sidegain"  linear factor (unbound 1)
//   2 "mid180"    flip at 0.5 and above          5 "side180"   flip at 0.5 and above
//   3 "midmute"   mute when it rounds to non-0   6 "sidemute"  mute when it rounds to non-0
//   7 "mix"       side mix m, 0 to 1 (unbound 0) 8 "pan"       -1 (left) to +1 (right) (unbound 0)
//   9 "swap"      the inputs swap at 0.5 and above
// Gains, with c = cos(pi m):
//   g0 = midgain x (2 - (1 - c)) x (m + 0.5), negated with mid180, 0 when mid-muted
//   g1 = sidegain x (1 - c), negated with side180, 0 when side-muted
// so m = 0.5 gives g0 = 1 and g1 = 1 (within 1e-16), m = 0 only mid, m = 1 only side (doubled).
// The kernels (A and B the first and second input after the swap):
//   Encode QUELM_msmodenc  out0 = (A + B) / 2 x g0, out1 = (A - B) / 2 x g1
//   Decode QUELM_msmoddec  out0 = A x g0 + B x g1, out1 = A x g0 - B x g1
//   Inline QUELM_msmodinl  out0 = M + S, out1 = M - S with M = (A + B) / 2 x g0, S = (A - B) / 2 x g1
// g0 and g1 travel in a 16-byte context buffer (msGains) that is never rewritten: every new
// setting takes a fresh one, so a queued call keeps the gains it was submitted with.
// Pan p (|p| at least 1e-4): the factor (1 + cos(|p| pi)) / 2 on output 0 for p > 0, on output 1
// for p < 0.
//
// Costs nothing where the result equals an input: in Inline mode with both gains within 1e-4 of 1
// no coding kernel runs and, without pan, the outputs are the input buffers themselves (swapped
// or not); with the pan alone one QUELM_mulc on one channel. Encode and Decode always run their
// kernel.
//
// Channels: two outputs from port entries 0 and 1 (a third and further channel is dropped). One
// channel: one output, the input x g0 by QUELM_mulc, or the input itself when g0 is within 1e-4 of
// 1 (mode, side, pan and swap then have no effect). No channel: no output.
// The product's definition is "is-terminal-whole" (one module for the pair) and smooth: every
// change renews the module with a raised-cosine cross-fade.
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"

#include <cstdint>

namespace qor {

struct CQUELMKernelDesc;

class CModMSModModule : public CAudioModule {
public:
    static constexpr int32_t kMaxEntries = 2;
    static constexpr double kUnityTolerance = 1e-4;

    // Releases msGains when held.
    ~CModMSModModule() override;
    void bindParams() override;
    void update();
    void processSubBlock();

    // The side-mix law: the mid and side factors for a side mix m (0 to 1), before gains.
    static void mixFactors(double m, double& mid, double& side);
    // The pan law: the factor of the attenuated output for a pan p.
    static double panFactor(double p);

    CAudioModuleParam modeParam;
    CAudioModuleParam midGainParam;
    CAudioModuleParam mid180Param;
    CAudioModuleParam midMuteParam;
    CAudioModuleParam sideGainParam;
    CAudioModuleParam side180Param;
    CAudioModuleParam sideMuteParam;
    CAudioModuleParam mixParam;
    CAudioModuleParam panParam;
    CAudioModuleParam swapParam;
    const CQUELMKernelDesc* msKernel = nullptr;
    uint8_t needsKernel = 0;
    double monoGain = 0.0; // g0
    double sideGain = 0.0; // g1
    CQUELMContext* gainsContext = nullptr;
    int32_t msGains = CQUELMContext::kNoBuffer;
    uint8_t isPanActive = 0;
    double panValue = 0.0;
    double panAttenuation = 0.0;
    int32_t channelA = 0;
    int32_t channelB = 1;
};

using CModMSMod = CAudioProcessTerminal<CModMSModModule>;
using CModMSModDef = CAudioModuleDef<CModMSMod>;

} // namespace qor
