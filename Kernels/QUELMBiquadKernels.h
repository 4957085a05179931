// Biquad (second-order recursive) filter kernels with a smooth change of coefficients.
//
// Transfer function (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2), direct form II, double
// precision. A coefficient change crosses the output from the old filter to the new one along a
// raised cosine over L = round(0.025 * sample rate) samples (at least one), both filters running
// side by side; a change that arrives during a crossfade waits (the latest one wins) and starts
// the next crossfade when the running one ends. The state carries everything, so a block split
// anywhere gives the same samples as one block.
//
//   QUELM_fltbiqi      b0 state, b1 coefficients (b0 b1 b2 a1 a2); constant: sample rate.
//                      Loads the coefficients, clears the delay values, cancels any crossfade.
//   QUELM_fltbiqu      b0 state, b1 coefficients: hands the filter new coefficients.
//   QUELM_fltbiqcommon b0 output, b1 state, b2 input, n frames: y = b0 w + b1 w1 + b2 w2
//   QUELM_fltbiqlp     the same for b1 = 2 b0, b2 = b0:    y = b0 (w + 2 w1 + w2)
//   QUELM_fltbiqhp     the same for b1 = -2 b0, b2 = b0:   y = b0 (w - 2 w1 + w2)
//   QUELM_fltbiqbp     the same for b1 = 0, b2 = -b0:      y = b0 (w - w2)
//   QUELM_fltbiqnotch  the same for b2 = b0:               y = b0 (w + w2) + b1 w1
// with w = x + na1 w1 + na2 w2 (na = -a). Output and input may be the same vector.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

#include <cstdint>

namespace qor {

// Five coefficients with the feedback pair negated (na1 = -a1, na2 = -a2).
struct CQUELMBiquadCoeffs {
    double b0, b1, b2, na1, na2;
};

// The filter's state; it lives in a context buffer of kQUELMBiquadStateBytes bytes.
struct CQUELMBiquadState {
    CQUELMBiquadCoeffs cur;  // coefficients in use
    double w1, w2;           // delay values of the filter
    double o1, o2;           // delay values of the outgoing filter during a crossfade
    CQUELMBiquadCoeffs in;   // incoming coefficients of the running crossfade
    double m, mPrev, k;      // weight term 0.5 cos(j pi / L), its previous value, 2 cos(pi / L)
    int32_t remaining;       // samples left in the running crossfade; 0 when none runs
    CQUELMBiquadCoeffs pend; // coefficients received during a crossfade
    uint8_t pending;         // pend is waiting
    int32_t L;               // crossfade length in samples, at least 1 after set-up
};

inline constexpr int kQUELMBiquadStateBytes = 200;
static_assert(sizeof(CQUELMBiquadState) <= kQUELMBiquadStateBytes);

// Crossfade length for a sample rate: 25 ms rounded half away from zero, never below one sample
// (a rate of 0, below 0 or not a number gives 1, so a crossfade always ends).
int32_t quelmBiquadFadeLength(double sampleRate);

extern const CQUELMKernelDesc QUELM_fltbiqi;
extern const CQUELMKernelDesc QUELM_fltbiqu;
extern const CQUELMKernelDesc QUELM_fltbiqcommon;
extern const CQUELMKernelDesc QUELM_fltbiqlp;
extern const CQUELMKernelDesc QUELM_fltbiqhp;
extern const CQUELMKernelDesc QUELM_fltbiqbp;
extern const CQUELMKernelDesc QUELM_fltbiqnotch;

} // namespace qor
