// CAudioParamConverterText: the converter of the factory tag "audio:cvt-text", for string
// parameters, whose values are ids of string items (the description's "text", "is-discrete" true).
//
// The display text is the string that the value container's item map holds under the value's id
// (rounded half away from zero); an id that names no string shows as the empty text. Typed texts
// are not read back: textToValue and textToValueUnclamped always succeed with 0. The normalised
// mapping is the base's linear one.
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterText : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-text" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
};

} // namespace qor
