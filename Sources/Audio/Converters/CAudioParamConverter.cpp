/*
 * Converts parameter values between the normalized 0..1 scale and an element's own range, and
 * parses typed decimal numbers. The two member conversions look up the element's bounds and apply
 * the linear pair; the square-law and logarithmic pairs take their bounds directly. In each pair
 * one function inverts the other for x in 0..1, provided the bounds suit the curve.
 */
#include "CAudioParamConverter.h"

#include "Audio/CAudioParamInfo.h"

#include "Core/CErrorTrace.h"

#include <cmath>
#include <cstdint>

namespace qor {

namespace {

constexpr int64_t kMaxWhole = INT64_MAX;
// The fraction keeps at most 18 digits: numerator and denominator then stay below 10^18.
constexpr int64_t kMaxDenominator = 1000000000000000000;

bool isDigit(unsigned code)
{
    return code >= '0' && code <= '9';
}

} // namespace

CErrorTrace* CAudioParamConverter::initChilds()
{
    CErrorTrace* error = CObject::initChilds();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    label = getAttr(CString("label"));
    isDiscrete = getAttrBool(CString("is-discrete"));
    return nullptr;
}

double CAudioParamConverter::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    return linearToValue(min, max, x);
}

double CAudioParamConverter::valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    return linearToNormalized(min, max, value);
}

// Reads an optional minus, whole digits and an optional fraction after a comma or point. Either
// digit group may be empty, so an empty text yields 0. On failure out is left untouched.
bool CAudioParamConverter::parseDecimal(const CString& text, double& out)
{
    const int length = text.length();
    int i = 0;
    bool negative = false;
    if (length > 0 && text.charAt(0) == '-') {
        negative = true;
        i = 1;
    }

    int64_t whole = 0;
    for (; i < length && isDigit(text.charAt(i)); ++i) {
        const int64_t digit = static_cast<int64_t>(text.charAt(i) - '0');
        // Tested before multiplying, so the sum cannot overflow: after 922337203685477580 a 7
        // still fits, an 8 is refused.
        if (whole > (kMaxWhole - digit) / 10)
            return false;
        whole = whole * 10 + digit;
    }

    int64_t numerator = 0;
    int64_t denominator = 1;
    if (i < length && (text.charAt(i) == ',' || text.charAt(i) == '.')) {
        for (++i; i < length; ++i) {
            const unsigned code = text.charAt(i);
            if (!isDigit(code))
                return false;
            // Digits after the 18th are still checked but no longer change the value.
            if (denominator < kMaxDenominator) {
                numerator = numerator * 10 + static_cast<int64_t>(code - '0');
                denominator *= 10;
            }
        }
    }
    // Catches a stray character after the whole part, as in "12a".
    if (i != length)
        return false;

    const double magnitude =
        static_cast<double>(whole) + static_cast<double>(numerator) / static_cast<double>(denominator);
    // The sign is applied last, so "-0,5" stays negative although its whole part is 0. For "-3,25"
    // the parts are 3 and 25/100.
    out = negative ? -magnitude : magnitude;
    return true;
}

void CAudioParamConverter::elementRange(const CAudioParamInfo& info, int32_t element, double& min, double& max)
{
    // An element without both bounds gets the range 0..1.
    if (element < 0 || element >= info.minValues.count() || element >= info.maxValues.count()) {
        min = 0.0;
        max = 1.0;
        return;
    }
    min = info.minValues.get(element);
    max = info.maxValues.get(element);
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, int32_t element, double value)
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    // A range may run downwards, so the bounds are sorted first.
    const double lo = min < max ? min : max;
    const double hi = min < max ? max : min;
    if (value < lo)
        return lo;
    if (value > hi)
        return hi;
    // Negative zero also compares equal to 0.0 and leaves here as positive zero.
    if (value == 0.0)
        return 0.0;
    return value;
}

double CAudioParamConverter::linearToValue(double min, double max, double x)
{
    return min + x * (max - min);
}

double CAudioParamConverter::linearToNormalized(double min, double max, double v)
{
    return (v - min) / (max - min);
}

double CAudioParamConverter::squareLawToValue(double min, double max, double x)
{
    // Over 0..100, x = 0.5 gives 25, leaving finer steps near min.
    return min + x * x * (max - min);
}

double CAudioParamConverter::squareLawToNormalized(double min, double max, double v)
{
    // The absolute value keeps the root real for v beyond min: over 0..100, both 25 and -25 give
    // 0.5.
    return std::sqrt(std::fabs((v - min) / (max - min)));
}

double CAudioParamConverter::logToValue(double min, double max, double x)
{
    // min x (max / min)^x: the same curve as exp(ln(min) + x ln(max / min)), but exact at x = 0
    // and defined for a range below zero as well.
    return min * std::exp(x * std::log(max / min));
}

double CAudioParamConverter::logToNormalized(double min, double max, double v)
{
    // For the same range, 200 gives ln 10 / ln 1000 = 1/3.
    return std::log(v / min) / std::log(max / min);
}

} // namespace qor
