// CModMeterModule ("audio:modMeter"): the level meter. Per reading it posts a Meter record whose
// firstValue is the level and secondValue the held peak times "peakgain" (see createVizRecord for
// the inverted form). Three kinds, chosen by the definition:
//   plain ("is-diff" and "is-compression" false): the level follower of the mean square, rising at
//       once and falling with the release time; the peak is the largest value over the last N
//       periods (QUELM_meter / QUELM_metersub; every quantity starts at 0);
//   compression ("is-compression"): the mirror image with minima (QUELM_meterc / QUELM_metersubc;
//       start 1);
//   difference ("is-diff", before "is-compression"): the root of the ratio of the mean squares of
//       the first channel and the second input (QUELM_meterd / QUELM_metersubd; start 1). The
//       second input is channel 0's match on input port 1, else the instance's second channel,
//       else the first channel again (ratio 1).
// "is-inverted": the record holds reciprocals. "fps": the refresh rate as text ("-", digits,
// optionally ',' or '.' and digits); empty or absent: the environment's "viz-fps"; any other text:
// 30.
//
// Keys (times in seconds, gains as factors; unbound defaults in brackets): 0 "peak-time" [1],
// 1 "rms-time" [0.15], 2 "gain" [1], 3 "bias-time" [1], 4 "use-bias" (on at 0.5) [0], 5 "release"
// [0], 6 "peakgain" [1], 7 "rms-time2" [0.15], 8 "release2" [0], 9 "use-time2" (at 0.5 keys 7 and 8
// replace 1 and 5) [0]. A change of "gain" or "peakgain" takes the new factor for the next reading;
// any other change restarts the measurement (state, peak ring and schedule; readings not yet
// posted are dropped).
//
// State (resetState): P = periodFrames() frames per period; N = round(peak-time x rate / P), held
// to 1 .. kMaxHoldPeriods; a fresh state block (CQUELMMeterState) and a peak ring of N doubles,
// both set up by QUELM_meteri with the sample rate.
//
// Silence: a plain meter reads 0 (an inverted one records +inf); a difference meter reads 1 while
// the second channel's mean square is 0 (an inverted one records +inf when only the first is 0).
// These values pass to the records as they are.
#pragma once

#include "CAudioProcessTerminal.h"
#include "CModStatsModule.h"

#include <cstdint>

namespace qor {

class CString;
struct CQUELMKernelDesc;

class CModMeterModule : public CModStatsModule {
public:
    enum class Kind : uint8_t { Plain, Compression, Difference };

    static constexpr int32_t kKeyCount = 10;
    static constexpr int32_t kMaxHoldPeriods = 65536;

    // Gives back the state block and the peak ring.
    ~CModMeterModule() override;
    void bindParams() override;
    // Entry, refresh rate, inversion and kind from the definition.
    void configure();
    void update();

    void resetState() override;
    void meterSpan(bool report) override;
    CAudioVizData* createVizRecord(const double* values) override;
    int32_t readingSize() const override { return 2; }

    // The refresh rate an "fps" text gives: its value when it has the form above, else 30.
    static double parseRefreshRate(const CString& text);

    CAudioModuleParam params[kKeyCount];
    uint8_t isInverted = 0;
    Kind kind = Kind::Plain;
    double gain = 1.0;
    double peakGain = 1.0;
    const CQUELMKernelDesc* blockKernel = nullptr;
    const CQUELMKernelDesc* readKernel = nullptr;
    double initialValue = 0.0;
    CAudioModulePort secondInput;
    int32_t state = CQUELMContext::kNoBuffer;
    int32_t ring = CQUELMContext::kNoBuffer;
    int32_t holdPeriods = 0;
};

using CModMeter = CAudioProcessTerminal<CModMeterModule>;
using CModMeterDef = CAudioModuleDef<CModMeter>;

} // namespace qor
