// CAudioParamConverterFreq: the converter of the factory tag "audio:cvt-freq", for frequencies in
// Hz (the description's "freq", label "Hz").
//
// Texts follow the decimal grammar with one extension: a last character 'k' or 'K' multiplies the
// number before it by 1000 ("1.5k" 1500, "2K" 2000, "k" 0; "1.5kHz" and "1.5 k" fail). A text
// that does not parse gives 0 unclamped. The normalised mapping is logarithmic (the range must lie
// on one side of zero).
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterFreq : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-freq" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    // formatFrequency of the value and style.
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
    double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const override;
    double valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const override;

    // The frequency display text of v Hz, without unit. The size classes are chosen on rounded
    // magnitudes, so a value never shows with one digit too many (99.96 shows as 100, 999.6 as
    // 1.00k). R is rounding half away from zero.
    //   full form (any style but styleShort):
    //     R(10 v) < 1000      one decimal          20.0, 99.9 (and every negative value)
    //     R(v) < 1000         no decimals          100, 999
    //     R(0.1 v) < 1000     kHz, two decimals    1.00k, 9.99k
    //     otherwise           kHz, one decimal     10.0k, 21.0k
    //   short form (styleShort):
    //     R(10 v) < 10000     no decimals          20, 999, 1000
    //     R(10 v) < 100000    kHz, one decimal     1.5k
    //     otherwise           kHz, no decimals     21k
    static CString formatFrequency(double value, int32_t style);
};

} // namespace qor
