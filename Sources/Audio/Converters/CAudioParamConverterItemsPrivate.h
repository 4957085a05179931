// What the enumeration and the preset converter share: values are whole-number indices into a list
// of names, item i belonging to the value min + i; texts read back are integers only.
#pragma once

#include "CAudioParamConverter.h"

#include "Audio/CAudioParamInfo.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/RoundHalfAway.h"

#include <cmath>
#include <cstdint>

namespace qor::converteritems {

// The integer grammar of CString::toInt: optional '-', then "0" alone, hexadecimal after "0x",
// "0X", '#' or '$', or decimal digits; nothing else ("On", "1.0" and "" fail). The number wraps
// in 32 bits.
inline bool parseIndexText(const CString& text, double& out)
{
    bool parsed = false;
    const int number = text.toInt(0, &parsed);
    if (parsed)
        out = static_cast<double>(number);
    return parsed;
}

inline double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok)
{
    double number = 0.0;
    const bool parsed = parseIndexText(text, number);
    CAudioParamConverter::report(ok, parsed);
    return parsed ? CAudioParamConverter::clampToRange(info, element, number) : 0.0;
}

inline double textToValueUnclamped(const CString& text, bool* ok)
{
    double number = 0.0;
    const bool parsed = parseIndexText(text, number);
    CAudioParamConverter::report(ok, parsed);
    return parsed ? number : 0.0;
}

// min + x (max - min), rounded half away from zero: positions always land on an item.
inline double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x)
{
    double min = 0.0;
    double max = 0.0;
    CAudioParamConverter::elementRange(info, element, min, max);
    return roundHalfAway(CAudioParamConverter::linearToValue(min, max, x));
}

// The item index of a value: the rounded value less the rounded minimum. Kept as a double so that
// no value, however far outside the range, overflows an integer.
inline double itemIndex(const CAudioParamInfo& info, int32_t element, double value)
{
    double min = 0.0;
    double max = 0.0;
    CAudioParamConverter::elementRange(info, element, min, max);
    return roundHalfAway(value) - roundHalfAway(min);
}

// The name of the item at index (the short name for the host's style), or "Reserve" for an index
// outside the list (and for a value that is not a number).
inline CString itemText(const CStringArray& itemNames, const CStringArray& shortItemNames, double index, int32_t style)
{
    if (!(index >= 0.0 && index < static_cast<double>(itemNames.count())))
        return CString("Reserve");
    const int i = static_cast<int>(index);
    const CStringArray& names =
        style == CAudioParamConverter::styleHost && i < shortItemNames.count() ? shortItemNames : itemNames;
    return names[i];
}

} // namespace qor::converteritems
