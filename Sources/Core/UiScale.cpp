/*
 * Parses the scale text by hand, taking "." or "," as the decimal mark whatever the locale;
 * readUiScale puts 1.0 in place of a result it cannot use.
 */
#include "UiScale.h"

#include "CApplicationData.h"
#include "CString.h"

#include <cstdint>

namespace qor {

double uiScale = 1.0;

namespace {

constexpr int kMaxFractionDigits = 18;

bool isDigit(unsigned c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool parseUiScale(const CString& text, double& out)
{
    const int length = text.length();
    int at = 0;
    const bool negative = length > 0 && text.charAt(0) == '-';
    if (negative)
        ++at;

    uint64_t whole = 0;
    for (; at < length && isDigit(text.charAt(at)); ++at) {
        const uint64_t digit = text.charAt(at) - '0';
        // Tested before multiplying, so whole never passes INT64_MAX: after 922337203685477580 a 7
        // is taken and an 8 refused.
        if (whole > (static_cast<uint64_t>(INT64_MAX) - digit) / 10)
            return false;
        whole = whole * 10 + digit;
    }

    uint64_t fraction = 0;
    uint64_t divisor = 1;
    if (at < length && (text.charAt(at) == '.' || text.charAt(at) == ',')) {
        ++at;
        int digits = 0;
        for (; at < length && isDigit(text.charAt(at)); ++at, ++digits) {
            // Further digits are still stepped over, so the end check passes; 18 digits keep
            // fraction and divisor within 64 bits.
            if (digits >= kMaxFractionDigits)
                continue;
            fraction = fraction * 10 + (text.charAt(at) - '0');
            divisor *= 10;
        }
    }
    if (at != length)
        return false;

    // "1,25" gives 1 + 25 / 100 = 1.25.
    const double value = static_cast<double>(whole) + static_cast<double>(fraction) / static_cast<double>(divisor);
    out = negative ? -value : value;
    return true;
}

void readUiScale(double& out)
{
    CString text;
    CLocalData.readStringValue(text, CString("ui-scale"), CString("1.0"));
    double value = 0.0;
    // Parsed into a local, so out only ever receives a factor above 0 or 1.0.
    if (!parseUiScale(text, value) || !(value > 0.0)) {
        out = 1.0;
        return;
    }
    out = value;
}

} // namespace qor
