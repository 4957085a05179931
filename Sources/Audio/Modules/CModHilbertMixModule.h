// CModHilbertMixModule ("audio:modHilbertMix"): turns the phase of each channel by b degrees
// (-90 to +90) and optionally inverts its polarity. Input port 0 carries the channel itself (the
// direct signal), input port 1 its Hilbert transform; the output is
//   direct * F + hilbert * G,   F = cos b, G = -sin b   (both negated with inversion)
// by one QUELM_mix2 per entry and sub-block, the two weights travelling in a context buffer of
// their own (mixGains) that is never rewritten: a new setting takes a fresh buffer.
//
// Keys: 0 "phase" (degrees, clamped to -90..90; unbound 0), 1 "phaseinv" (on at 0.5 and above;
// unbound 0). Pass-through (no kernel, the port-0 buffer is the output): when no port-1 channel
// matches, or when |G| <= 1e-10 and F > 0.5 (phase 0 without inversion). Each entry finds its own
// port-1 channel (same key and group); an entry without one passes port 0 through.
#pragma once

#include "CAudioModule.h"
#include "CAudioProcessTerminal.h"

#include <cstdint>

namespace qor {

class CModHilbertMixModule : public CAudioModule {
public:
    static constexpr double kPassThroughWeight = 1e-10;

    // Releases mixGains when held.
    ~CModHilbertMixModule() override;
    void bindParams() override;
    void update();
    void processSubBlock();

    // The weights (F, G) for a phase in degrees and an inversion value, as update computes them.
    static void mixWeights(double phase, double inversion, double& direct, double& hilbert);

    CAudioModuleParam phaseParam;
    CAudioModuleParam phaseInvParam;
    CQUELMContext* gainsContext = nullptr;
    int32_t mixGains = CQUELMContext::kNoBuffer;
    uint8_t isPassThrough = 0;
    CAudioModulePort hilbertPorts[kMaxPorts];
};

using CModHilbertMix = CAudioProcessTerminal<CModHilbertMixModule>;
using CModHilbertMixDef = CAudioModuleDef<CModHilbertMix>;

} // namespace qor
