// CModMeterCorrModule ("audio:modMeterCorr"): the correlation meter. It correlates its first
// channel (A) with its second (B; the first again when it has one channel only) and posts, per
// reading, a Meter record holding r in both values: r = E[ab] / sqrt(E[a^2] E[b^2] + 1e-30), each
// mean a one-pole average with cut-off f = 1 / "avgtime" (QUELM_metercorr, QUELM_metercorrsub;
// a step settles to 99 % in 0.733 x avgtime). Equal channels read 1, opposite ones -1, silence on
// either 0. In the product each band of the multi-band correlation process has one such meter,
// whose records carry the band number as their position.
//
// Key 0 "avgtime" (seconds; unbound 0.15). Every change of it restarts the measurement (means and
// r back to 0, readings not yet posted dropped, schedule re-based); a time of 0 gives an unsmoothed
// meter (k = 1), never NaN.
#pragma once

#include "CAudioProcessTerminal.h"
#include "CModStatsModule.h"

#include <cstdint>

namespace qor {

class CModMeterCorrModule : public CModStatsModule {
public:
    static constexpr double kDefaultAverageTime = 0.15;

    // Gives back the state block.
    ~CModMeterCorrModule() override;
    void bindParams() override;
    // Entry and refresh rate (the environment's).
    void configure();
    void update();

    void resetState() override;
    void meterSpan(bool report) override;
    CAudioVizData* createVizRecord(const double* values) override;
    int32_t readingSize() const override { return 1; }

    CAudioModuleParam averageTime;
    int32_t state = CQUELMContext::kNoBuffer;
};

using CModMeterCorr = CAudioProcessTerminal<CModMeterCorrModule>;
using CModMeterCorrDef = CAudioModuleDef<CModMeterCorr>;

} // namespace qor
