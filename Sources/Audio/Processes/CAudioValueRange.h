// CAudioValueRange: a range of parameter values counted in steps, written in the audio description
// as "[lo;hi]" or "[lo;hi;step]": "[" or "(" makes the lower bound inclusive or exclusive, "]" or
// ")" the upper one; a bound is "*" (unbounded) or a number; the step is 0.01 unless given.
// "[0.5;*)" holds for 0.5 and above (counted in steps: 50 steps or more); "(*;0.5)" below it.
//
// Numbers: an optional "-" as the first character, decimal digits (possibly none), optionally "."
// or "," followed by decimal digits (possibly none), nothing else; an empty number reads 0. Blanks
// (space, tab, CR, LF) around a bound or the step are ignored; the text as a whole is not trimmed.
// Parsing is independent of the locale.
//
// A bound is kept as the number of steps, the number divided by the step rounded half away from
// zero. A value x lies in the range when its step count, x / step rounded half away from zero
// (held to the int32 range, NaN counting 0), lies between the bounds.
//
// A plain record; no allocation, no lock.
#pragma once

#include <cstdint>

namespace qor {

class CString;

struct CAudioValueRange {
    static constexpr double kDefaultStep = 0.01;

    // Fills the record from text; true when the text is a valid range. Invalid: fewer than 5
    // characters, a first character other than "[" or "(", a last one other than "]" or ")", other
    // than 2 or 3 non-empty pieces between the brackets when split at ";", a bound or step that is
    // not "*" or a number as above ("*" is not a step), a step of 0 or less, a bound whose step count
    // lies outside the int32 range, an upper bound below the lower one. A failed parse leaves the
    // record not valid (its other fields are then meaningless).
    bool parse(const CString& text);
    // Whether x lies in the range (the record must be valid).
    bool contains(double x) const;

    bool valid = false;
    int32_t lower = 0;
    bool lowerUnbounded = false;
    bool lowerInclusive = false;
    int32_t upper = 0;
    bool upperUnbounded = false;
    bool upperInclusive = false;
    double step = kDefaultStep;
};

} // namespace qor
