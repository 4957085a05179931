// CAudioParamConverter: the value converter of one element of a parameter, an object of the shared
// tree. A parameter definition names one converter per element by object path; the definition data
// (CAudioParamInfo) resolves those paths with a run-time class check against this class and keeps
// the converters as shared, unowned pointers.
//
// A converter translates between four forms of an element's value:
//   - the value itself, in internal units (a gain as a linear factor, a time in seconds, a share
//     as 0..1);
//   - the display text that users and hosts read and type (without the unit label);
//   - the normalised position that hosts and controls move (0..1 spans the element's range;
//     positions outside it extrapolate);
//   - the range of the element: its minimum and maximum in internal units, read from the info
//     passed to every operation. min != max is guaranteed by the definition; min > max (a
//     reversed range) is allowed and handled by every operation.
//
// Number texts are read and written without any locale: "." is written as the decimal point, with
// no exponent and no digit grouping; "," or "." is accepted as the separator (parseDecimal).
//
// Abstract: only the derived classes are made. This base reads the attributes "label" and
// "is-discrete" in initChilds and provides the linear pair of normalised mappings.
//
// Threading: converters belong to the shared tree, which is read-only once built; all operations
// are const, keep no state and may run on any thread at once (under the caller's locks).
#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioParamData;
class CAudioParamInfo;

class CAudioParamConverter : public CObject {
public:
    // The style argument of valueToText.
    enum TextStyle : int32_t {
        styleDisplay = 0, // the ordinary display text
        styleShort = 1,   // the short form of scale labels (rulers, the filter-band graph)
        styleHost = 2,    // the host's display (enumerations give their short names)
    };

    CAudioParamConverter() = default;
    ~CAudioParamConverter() override = default;

    // Runs CObject::initChilds, then reads "label" as text (keeping its width) and "is-discrete" as
    // a flag. Attributes set later have no effect on either.
    [[nodiscard]] CErrorTrace* initChilds() override;

    // --- conversions (virtual, in this order) ----------------------------------------------
    // The value of a display text, clamped into the element's range. ok (optional) receives
    // whether the text parsed; after a failure the result carries no meaning.
    virtual double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const = 0;
    // The same parse without the range (info and element unused); a text that does not parse, or
    // whose value would not be finite, gives the converter's fixed fallback and ok false. Used for
    // the description's minimum, maximum and default texts.
    virtual double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                        bool* ok) const = 0;
    // The display text of a value, without the unit label. items is the item map of the container
    // that holds the value (read only by the text converter); style is a TextStyle.
    virtual CString valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                const CAudioParamData& items, int32_t style) const = 0;
    // The value at normalised position x (not clamped). Base: linear over the element's range.
    virtual double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const;
    // The normalised position of a value (not clamped). Base: linear over the element's range.
    virtual double valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const;

    // --- helpers shared by the converters ----------------------------------------------------
    // The decimal grammar of every numeric converter, by character code on either width: an
    // optional '-' as the very first character, digits, at most one ',' or '.' followed only by
    // digits, nothing else (no blanks, '+', exponent or unit). "" gives 0, "-" gives -0, "12."
    // gives 12, ",5" gives 0.5. The whole part may hold up to 18 digits exactly (an integer part
    // beyond the 64-bit range fails); fraction digits beyond the 18th are checked but ignored.
    // Returns false (out unchanged) when the text does not follow the grammar.
    static bool parseDecimal(const CString& text, double& out);
    // The element's minimum and maximum from the info. An element the info does not hold reads as
    // the range 0..1, so a caller's wrong index never reads outside the arrays.
    static void elementRange(const CAudioParamInfo& info, int32_t element, double& min, double& max);
    // value clamped between the smaller and the larger of the element's minimum and maximum. A zero
    // comes back as +0: a typed "-" or "-0.0" parses as -0, which compares equal to the stored +0,
    // so an edit would write it without an undo step and change the stored state's bytes.
    static double clampToRange(const CAudioParamInfo& info, int32_t element, double value);

    // The three normalised mappings; x the position, v the value.
    // linear:      v = min + x (max - min)             x = (v - min) / (max - min)
    // square law:  v = min + x^2 (max - min)           x = sqrt(|(v - min) / (max - min)|)
    // logarithmic: v = min (max / min)^x               x = ln(v / min) / ln(max / min)
    // The logarithmic mapping needs min and max of one sign and not zero; it gives min exactly
    // at x = 0.
    static double linearToValue(double min, double max, double x);
    static double linearToNormalized(double min, double max, double v);
    static double squareLawToValue(double min, double max, double x);
    static double squareLawToNormalized(double min, double max, double v);
    static double logToValue(double min, double max, double x);
    static double logToNormalized(double min, double max, double v);

    // Stores result into *ok when ok is given.
    static void report(bool* ok, bool result)
    {
        if (ok != nullptr)
            *ok = result;
    }

    CString label;           // the unit label; handed to the host, not part of the display text
    bool isDiscrete = false; // reported to editors per element; never read by the converter
};

} // namespace qor
