// CAudioParamConverterPercent: the converter of the factory tag "audio:cvt-percent", for shares kept
// as 0..1 and shown in percent (the description's "percent", label "%").
//
// Texts are percent numbers in the decimal grammar (v = number x 0.01; "50" gives 0.5); a text
// that does not parse gives 0 unclamped. The display text is 100 v with one decimal, or none in
// the short style (0.5 shows as 50.0, short 50; a value that rounds to zero shows without a
// minus sign). The normalised mapping is the base's linear one.
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterPercent : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-percent" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
};

} // namespace qor
