// CAudioParamConverterEnum: the converter of the factory tag "audio:cvt-enum", for parameters whose
// values select one of a list of named states ("Off;On", "Msec;Meter;Foot", ...).
//
// Items: the attribute "state-names" holds the names separated by ';' (empty pieces dropped); a
// name may carry its short form after a '|' ("Lo-shelf|Lo-shlf"). The short name is the text after
// the '|', or the name itself, cut to 7 characters; the host shows it. Item i belongs to the value
// min + i.
//
// Conversions: the display text is the name of the item at the value's index (rounded half away
// from zero, less the rounded minimum), the short name in the host's style; an index outside the
// items shows as "Reserve", and without any items the index itself shows in decimal. Texts read
// back are integers only (decimal, or hexadecimal after "0x", '#' or '$'): item names and decimal
// points do not parse. The normalised mapping is linear, rounded to whole values one way.
//
// Threading: the item lists are rebuilt whenever "state-names" is set, which happens only while
// the shared tree is built; afterwards the converter is read-only (see CAudioParamConverter).
#pragma once

#include "CAudioParamConverter.h"

#include "Core/CStringArray.h"

namespace qor {

class CAudioParamConverterEnum : public CAudioParamConverter {
public:
    // Short names keep at most this many characters.
    static constexpr int kShortNameLength = 7;

    // The create and registration functions of "audio:cvt-enum": CObject's names and the attribute
    // "state-names".
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
    // min + x (max - min), rounded half away from zero; not clamped.
    double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const override;

    // Setter of "state-names": rebuilds both item lists from the value's text. Never fails.
    [[nodiscard]] virtual CErrorTrace* attrStateNames(CAttrValue& value);

    CStringArray itemNames;
    CStringArray shortItemNames; // same count and order as itemNames
};

} // namespace qor
