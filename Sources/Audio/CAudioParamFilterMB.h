// CAudioParamFilterMB: the multi-band parameter filter. From a band selector (source 1) and
// optional frequency limits (sources 2 and 3; 20 and 20000 Hz when absent) it derives the band
// centre frequencies (destination 1), their common bandwidth in octaves (destination 2), a common
// linear gain (destination 3) and the number of bands (destination 4). Further sources and
// destinations are neither read nor written.
//
// Layouts (the definition's "is-iso"):
//   ISO: the selector, rounded half away from zero and held to 0..7, picks the spacing in octaves
//        (1/3, 1/2, 2/3, 3/4, 1, 1.5, 2, 2.5); bands run from 1000 Hz down while at or above the
//        lower limit, and (when the upper limit is at least 1000 Hz) from 1000 Hz up while at or
//        below the upper limit, in ascending order.
//   geometric: the selector, rounded, is the band count N; N >= 3 bands spaced evenly in log
//        frequency from the lower to the upper limit; fewer give one band at the lower limit.
// Equal limits widen the upper one to 1.1 times the value. One band (or none) gives bandwidth 1
// and gain 1; otherwise both follow fitted curves of the band ratio r. A band list never holds
// more values than one change can carry, and only positive frequencies.
//
// Every input is the first value of the change's group of each source (group 0 for a change of
// all groups); every output is a whole-group change of the change's group (all groups included)
// from element 0 with replace-rest. Threading: see CAudioParamFilter.
#pragma once

#include "CAudioParamFilter.h"
#include "CInlineArray.h"

#include <cstdint>

namespace qor {

class CAudioParamFilterMB : public CAudioParamFilter {
public:
    using CBandList = CInlineArray<double, 32>;

    // Default frequency limits in Hz when the sources do not give them.
    static constexpr double kDefaultLowLimit = 20.0;
    static constexpr double kDefaultHighLimit = 20000.0;

    CAudioParamFilterMB() = default;
    ~CAudioParamFilterMB() override = default;

    int32_t getMinSrcCount() const override;
    int32_t getMinDstCount() const override;
    void update(CAudioParamFilterSlot* srcSlots, CAudioParamFilterSlot* dstSlots, const CAudioParamChange& change,
                const CAudioParamChangeContext& context) override;

    // The computation itself: band list (ascending, in Hz), bandwidth (octaves) and gain (linear)
    // for a selector and two limits in either order.
    static void computeBands(double selector, double limitA, double limitB, bool iso, CBandList& bands,
                             double& bandwidth, double& gain);
    // Spacing of the ISO layout in octaves for a selector (rounded, held to 0..7).
    static double isoSpacing(double selector);
};

} // namespace qor
