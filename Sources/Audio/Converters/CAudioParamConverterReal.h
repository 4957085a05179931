// CAudioParamConverterReal: the converter of the factory tag "audio:cvt-real", for plain numbers
// whose value and display unit are the same (the description's "real" with "decimals" 2 and
// "phase" with "decimals" 1).
//
// Texts follow the decimal grammar; a text that does not parse gives 0 unclamped. The display text
// has "decimals" decimals, or none in the short style. The normalised mapping is the base's linear
// one.
//
// Attribute "decimals" (integer 0..10, default 0), read once in init; another number fails init.
//
// Threading: see CAudioParamConverter.
#pragma once

#include "CAudioParamConverter.h"

namespace qor {

class CAudioParamConverterReal : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-real" (CObject's names only).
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

    int32_t decimals = 0;
};

} // namespace qor
