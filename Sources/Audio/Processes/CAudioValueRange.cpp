/*
 * Turns range text into whole step counts and tests values against them. parse checks the
 * brackets, splits the inside at semicolons, reads the step before the bounds because both are
 * divided by it, and sets valid only as its last act. contains divides a value by the same step
 * and rounds it the same way, so bounds and values meet as integers and not as inexact doubles.
 */
#include "CAudioValueRange.h"

#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/RoundHalfAway.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace qor {

namespace {

bool isDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

// A number of the range syntax (see the header) in text, already trimmed.
bool parseNumber(const CString& text, double& out)
{
    const int length = text.length();
    int at = 0;
    std::string normal;
    if (at < length && text.charAt(at) == '-') {
        normal.push_back('-');
        ++at;
    }
    // Remembers where the digits start, so a missing integral part becomes 0 even behind a sign:
    // "-,5" is rebuilt as "-0.5" and an empty text as "0".
    const size_t integralStart = normal.size();
    while (at < length && isDigit(text.charAt(at)))
        normal.push_back(static_cast<char>(text.charAt(at++)));
    if (normal.size() == integralStart)
        normal.push_back('0');
    if (at < length && (text.charAt(at) == '.' || text.charAt(at) == ',')) {
        ++at;
        normal.push_back('.');
        while (at < length && isDigit(text.charAt(at)))
            normal.push_back(static_cast<char>(text.charAt(at++)));
        if (normal.back() == '.')
            normal.pop_back();
    }
    if (at != length)
        return false;
    const char* end = normal.data() + normal.size();
    const auto result = std::from_chars(normal.data(), end, out, std::chars_format::fixed);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

// A bound: "*" or a number, as a count of steps within the int32 range.
bool parseBound(const CString& piece, double step, int32_t& bound, bool& unbounded)
{
    const CString text = piece.trimmed();
    unbounded = text == "*";
    if (unbounded) {
        bound = 0;
        return true;
    }
    double number = 0.0;
    if (!parseNumber(text, number))
        return false;
    const double steps = roundHalfAway(number / step);
    // Checked before the cast, which is undefined for a value outside int32; a very small step can
    // make the quotient that large.
    if (!(steps >= static_cast<double>(INT32_MIN) && steps <= static_cast<double>(INT32_MAX)))
        return false;
    bound = static_cast<int32_t>(steps);
    return true;
}

} // namespace

bool CAudioValueRange::parse(const CString& text)
{
    valid = false;
    const int length = text.length();
    if (length < 5)
        return false;
    const unsigned open = text.charAt(0);
    const unsigned close = text.charAt(length - 1);
    if ((open != '[' && open != '(') || (close != ']' && close != ')'))
        return false;
    lowerInclusive = open == '[';
    upperInclusive = close == ']';

    CStringArray pieces;
    text.mid(1, length - 2).split(pieces, ';', true);
    if (pieces.count() != 2 && pieces.count() != 3)
        return false;
    step = kDefaultStep;
    if (pieces.count() == 3 && (!parseNumber(pieces[2].trimmed(), step) || !(step > 0.0)))
        return false;
    if (!parseBound(pieces[0], step, lower, lowerUnbounded) || !parseBound(pieces[1], step, upper, upperUnbounded))
        return false;
    // Equal bounds pass even when exclusive: "(0.5;0.5)" is valid but holds nothing, as no n is
    // both above and below 50.
    if (!lowerUnbounded && !upperUnbounded && upper < lower)
        return false;
    valid = true;
    return true;
}

bool CAudioValueRange::contains(double x) const
{
    // With the step 0.01, 0.496 gives 49.6 and so 50 steps, which "[0.5;*)" accepts.
    const int32_t n = roundHalfAwayToInt32(x / step);
    const bool aboveLower = lowerUnbounded || (lowerInclusive ? n >= lower : n > lower);
    const bool belowUpper = upperUnbounded || (upperInclusive ? n <= upper : n < upper);
    return aboveLower && belowUpper;
}

} // namespace qor
