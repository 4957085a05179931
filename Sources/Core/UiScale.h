// The process-wide user-interface scale factor. The plug-in instance and the window, layout and
// view code multiply sizes and positions given in description units by it.
//
// Threading: written once on the loading thread at start-up (readUiScale), read-only afterwards.
#pragma once

namespace qor {

class CString;

// 1.0 until start-up has read the local setting "ui-scale".
extern double uiScale;

// The factor a "ui-scale" text gives. The text, 8-bit or UTF-16 alike, is an optional "-" as its
// very first character, decimal digits, then optionally one "." or "," followed by decimal digits,
// and nothing else; the factor is the integral digits plus the fraction digits over ten to the
// power of their count, negated after the "-". Returns false (out untouched) for any other text,
// and for integral digits that do not fit 63 bits; fraction digits after the 18th are ignored.
// The empty text, "-", "." and "0" parse to 0.
bool parseUiScale(const CString& text, double& out);

// Reads the "dstr" value "ui-scale" from the local settings store (the text "1.0" when none is
// stored; an unreadable value is logged and reads as the empty text) and parses it. A text that
// does not parse, or a factor of 0 or below, gives 1.0: a window cannot be drawn at such a scale.
void readUiScale(double& out);

} // namespace qor
