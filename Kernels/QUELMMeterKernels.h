// Level and correlation meter kernels.
//
// A level meter keeps a smoothed power, a level with its own release, and the extreme of the last
// N blocks of blockLength samples: the maximum for the peak meter, the minimum for the floor and
// the normalised ratio meters. A correlation meter keeps smoothed powers of two signals and their
// normalised cross product. The whole state lives in context buffers; the read-out variants write
// small output buffers (even when n is 0) that a meter module may arm for notification.
//
// Level meters, b0 history (N doubles), b1 state:
//   QUELM_meteri     (b0, b1; constant: sample rate)              set-up
//   QUELM_meter      (b0, b1, b2 input; n)                        peak step
//   QUELM_metersub   (b0, b1, b2 out[2], b3 input; n, gain)       peak step, out = sqrt(level) g,
//                                                                 sqrt(max(blockExtreme, peak)) g
//   QUELM_meterc     (b0, b1, b2 input; n)                        floor step
//   QUELM_metersubc  (b0, b1, b2 out[2], b3 input; n, gain)       floor step, min in place of max
//   QUELM_meterd     (b0, b1, b2 input A, b3 input B; n)          ratio step (A over B)
//   QUELM_metersubd  (b0, b1, b2 out[2], b3 A, b4 B; n)           ratio step with read-out
// Correlation, b0 state:
//   QUELM_metercorri (b0; constant: sample rate)                  set-up
//   QUELM_metercorr  (b0, b1 input A, b2 input B; n)              step
//   QUELM_metercorrsub (b0, b1 out[1], b2 A, b3 B; n)             step, out = correlation
//
// Smoothing factor for a cut-off w in radians per sample:
//   onePole(w) = 1 - (2 - cos w) + sqrt((2 - cos w)^2 - 1); a value that is not finite gives 1
//   (no smoothing), so a sample rate or a time of 0 never puts NaN into a meter.
// In the normalised modes a quotient by a norm of exactly 0 counts as 1, as the ratio does when
// the power of input B is exactly 0, so the state never holds NaN.
#pragma once

#include "Kernels/CQUELMKernelCall.h"

#include <cstdint>

namespace qor {

// Level-meter state. The module fills the fields up to `normalised` before the set-up kernel;
// the set-up fills the rest (and raises N and blockLength to at least 1).
struct CQUELMMeterState {
    double initial;      // starting value of every power, level and history entry
    int32_t N;           // window length in blocks
    int32_t blockLength; // samples per block
    double T1;           // integration time, seconds
    double T2;           // release time, seconds (below 0.0001: instant)
    double T3;           // normalisation time, seconds
    uint8_t normalised;  // mode flag of the floor and ratio meters
    double ms1;          // smoothed power of the (first) input
    double ms2;          // smoothed power of the second input (ratio meter)
    double level;        // power with its release
    double norm;         // slow mean of the normalised modes
    double peak;         // extreme of the last N blocks, refreshed at each block end
    double k1, k2, k3;   // smoothing factors of T1, T2, T3
    double blockExtreme; // extreme of the block in progress
    int32_t blockLeft;   // samples left in the block in progress
    double held;         // extreme the window currently holds
    int32_t hold;        // block ends for which held stays in the window
    int32_t writeIndex;  // next history position (the ring is written at decreasing positions)
    int32_t last;        // N - 1
};

// Correlation-meter state; the module sets freq (smoothing cut-off in Hz) before the set-up.
struct CQUELMCorrState {
    double freq;
    double k;
    double msA;
    double msB;
    double cross;
    double corr;
};

double quelmOnePole(double w);

extern const CQUELMKernelDesc QUELM_meteri;
extern const CQUELMKernelDesc QUELM_meter;
extern const CQUELMKernelDesc QUELM_metersub;
extern const CQUELMKernelDesc QUELM_meterc;
extern const CQUELMKernelDesc QUELM_metersubc;
extern const CQUELMKernelDesc QUELM_meterd;
extern const CQUELMKernelDesc QUELM_metersubd;
extern const CQUELMKernelDesc QUELM_metercorri;
extern const CQUELMKernelDesc QUELM_metercorr;
extern const CQUELMKernelDesc QUELM_metercorrsub;

} // namespace qor
