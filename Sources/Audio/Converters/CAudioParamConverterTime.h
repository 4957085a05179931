// CAudioParamConverterTime: the converter of the factory tag "audio:cvt-time", for times kept in
// value units (seconds in this product) and shown in display units of "scale" value units each
// (the description's "time" and "time-exact" with "scale" 0.001, milliseconds; "time-sec" with
// "scale" 1.0).
//
// Texts are display numbers in the decimal grammar: v = number x scale ("5,25" gives 0.00525 with
// scale 0.001); a text that does not parse gives 0 unclamped. With d = v / scale and r = |d|
// rounded half away from zero, the display text is
//   short style:  one decimal below r 10, none below 100, else v x 0.001 / scale with one decimal
//                 followed by "*" (a thousand display units show as 1.0*);
//   other styles: extraDecimals + 2 decimals when isExact or r < 10, extraDecimals + 1 below 100,
//                 else extraDecimals ("time": 1.23, 12.3, 123; "time-exact": 5.250, -20.000).
// Normalised mapping: logarithmic with "is-log" (which takes precedence), linear with "is-exact",
// else the square law.
//
// Attributes, read once in init: "scale" (real, must be above 0 and finite; absent reads 0 and
// fails init with "Invalid scale %1 specified.", %1 with 4 decimals), "is-log", "is-exact",
// "is-precise" (one more decimal in the full display text).
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterTime : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-time" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
    double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const override;
    double valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const override;

    bool isLog = false;
    double scale = 0.0; // value units per display unit
    bool isExact = false;
    int32_t extraDecimals = 0; // 1 with "is-precise"
};

} // namespace qor
