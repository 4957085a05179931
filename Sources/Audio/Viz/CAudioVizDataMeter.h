// CAudioVizDataMeter: the Meter record (kind 0), the one the meters of this system make. Its two
// values take their meaning from the writer: the level meter stores level and peak (or their
// reciprocals, or a channel ratio), the correlation meter its coefficient in both.
//
// Body: the header (CAudioVizData), then firstValue and secondValue as 8-byte IEEE 754 binary64,
// little-endian: 40 bytes, a 48-byte typed frame.
#pragma once

#include "CAudioVizData.h"

namespace qor {

class CAudioVizDataMeter : public CAudioVizData {
public:
    static constexpr int32_t kBodyBytes = kHeaderBytes + 16;

    CAudioVizDataMeter() : CAudioVizData(kKindMeter) {}

    CErrorTrace* save(COutputStream& out) const override;
    CErrorTrace* read(CInputStream& in) override;
    CAudioVizData* clone() const override;

    double firstValue = 0.0;
    double secondValue = 0.0;
};

} // namespace qor
