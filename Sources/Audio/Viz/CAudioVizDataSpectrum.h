// CAudioVizDataSpectrum: the Spectrum record (kind 3): a list of 8-byte values and four scalars.
// Nothing in the system makes or reads one beyond carrying it; every field survives save, read and
// clone bit for bit (the 8-byte values are moved as their bytes, NaN payloads included).
//
// Body: the header (CAudioVizData), valueCount n (int32), n values of 8 bytes, realA (8 bytes),
// intA (int32), intB (int32), realB (8 bytes), little-endian: 52 + 8 x n bytes. Up to four values
// live inside the record; more take one heap block.
//
// Reading refuses a negative n, and an n whose values and tail do not fit in the bytes the stream
// has left, before anything is sized by it.
#pragma once

#include "CAudioVizData.h"

#include "Audio/CInlineArray.h"

namespace qor {

class CAudioVizDataSpectrum : public CAudioVizData {
public:
    static constexpr int kInlineValues = 4;
    // Bytes of the body without its values.
    static constexpr int32_t kFixedBodyBytes = kHeaderBytes + 28;

    // Kind 3, no values, zero scalars.
    CAudioVizDataSpectrum() : CAudioVizData(kKindSpectrum) {}

    CErrorTrace* save(COutputStream& out) const override;
    // Replaces the values (a heap block in use is freed first).
    CErrorTrace* read(CInputStream& in) override;
    CAudioVizData* clone() const override;

    CInlineArray<double, kInlineValues> values;
    double realA = 0.0;
    int32_t intA = 0;
    int32_t intB = 0;
    double realB = 0.0;
};

} // namespace qor
