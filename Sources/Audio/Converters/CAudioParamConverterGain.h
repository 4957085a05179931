// CAudioParamConverterGain: the converter of the factory tag "audio:cvt-gain", for gains kept as
// linear factors and shown in dB (the description's "gain": "decimals" 1, label "dB").
//
// Texts are dB numbers in the decimal grammar: v = exp(dB / 8.685889638065037) ("-6" gives
// 0.501187...); a text that does not parse gives 1.0 (0 dB) unclamped. The display text is
// 8.685889638065037 x ln(v) with "decimals" decimals, or none in the short style; a value at or
// below 0 (silence, or no gain at all) shows as "-inf". The normalised mapping is logarithmic.
//
// Attribute "decimals" (integer 0..10, default 0), read once in init; another number fails init.
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterGain : public CAudioParamConverter {
public:
    // dB per neper, 20 / ln 10 as stored (last digit 7).
    static constexpr double kDbPerNeper = 8.685889638065037;

    // The create and registration functions of "audio:cvt-gain" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then "decimals": below 0 or above 10 fails with
    // "Invalid decimals %1 specified." (%1 the attribute's text).
    [[nodiscard]] CErrorTrace* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
    double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const override;
    double valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const override;

    int32_t decimals = 0;
};

} // namespace qor
