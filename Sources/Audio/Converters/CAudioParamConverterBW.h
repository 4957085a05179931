// CAudioParamConverterBW: the converter of the factory tag "audio:cvt-bw", for bandwidths in
// octaves (the description's "bw", label "Oct").
//
// Value and display unit are the same. Texts follow the decimal grammar; a text that does not
// parse gives 0.001 unclamped (never 0, which is no bandwidth). The display text has two decimals
// in every style (1 shows as 1.00). The normalised mapping is the square law, which spreads the
// narrow bandwidths over more of the travel: on 0.01..7 the middle position is 1.7575.
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterBW : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-bw" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
    double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const override;
    double valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const override;

    // What textToValueUnclamped gives for a text that does not parse.
    static constexpr double kFallback = 0.001;
};

} // namespace qor
