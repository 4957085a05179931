// The two text readers of the UI parameters: CUIParam::readDecimal (value texts of simple
// attributes and displayed numbers) and CValueListAudio::formatScaleValue (the "format" of a
// scale list). The whole input is one text, taken twice: byte for byte (8-bit) and decoded from
// UTF-8 as an attribute text is (16-bit when it holds a code above 255).
// readDecimal must give a finite number below its digit caps, and within those caps the number
// strtod reads; formatScaleValue must accept exactly the formats with one floating conversion
// (width and precision of at most two digits) and give a text that fits its buffer, for any value.
#include "FuzzSupport.h"

#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueListAudio.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace qor::fuzz {
namespace {

constexpr int kDigitCap = 18;

// readDecimal against strtod where its grammar holds: an optional "-", digits, at most one "." or
// ",", digits, with no more than kDigitCap significant whole digits and kDigitCap fraction digits.
void checkDecimal(const CString& text)
{
    const double value = CUIParam::readDecimal(text);
    check(std::isfinite(value), "a decimal text reads as a finite number");
    check(std::fabs(value) <= 1e18, "a decimal text keeps its digit caps");
    std::string plain;
    int wholeDigits = 0, fractionDigits = 0;
    bool fraction = false;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned c = text.charAt(i);
        if (c == '-' && i == 0) {
            plain.push_back('-');
        } else if (c >= '0' && c <= '9') {
            if (fraction)
                ++fractionDigits;
            else if (wholeDigits > 0 || c != '0')
                ++wholeDigits;
            plain.push_back(static_cast<char>(c));
        } else if ((c == '.' || c == ',') && !fraction) {
            fraction = true;
            plain.push_back('.');
        } else {
            check(value == 0.0, "a text outside the decimal grammar reads as 0");
            return;
        }
    }
    if (wholeDigits > kDigitCap || fractionDigits > kDigitCap)
        return;
    const double expected = std::strtod(plain.c_str(), nullptr);
    check(std::fabs(value - expected) <= 1e-14 * std::fabs(expected), "a decimal text reads as strtod reads it");
}

// Whether the format holds exactly one conversion "%[-+ #0]*[digits][.digits]" ending in f, e or g
// (either case) with at most two digits of width and of precision, and otherwise only literal
// characters and "%%".
bool oneFloatConversion(const char* p)
{
    int found = 0;
    for (const char* s = std::strchr(p, '%'); s != nullptr; s = std::strchr(s, '%')) {
        ++s;
        if (*s == '%') {
            ++s;
            continue;
        }
        s += std::strspn(s, "-+ #0");
        const size_t width = std::strspn(s, "0123456789");
        s += width;
        size_t precision = 0;
        if (*s == '.') {
            ++s;
            precision = std::strspn(s, "0123456789");
            s += precision;
        }
        if (width > 2 || precision > 2 || *s == 0 || std::strchr("fFeEgG", *s) == nullptr)
            return false;
        ++found;
        ++s;
    }
    return found == 1;
}

void checkFormat(const CString& format, double readValue)
{
    CString narrowed(format);
    narrowed.toNarrow();
    const bool wellFormed = oneFloatConversion(narrowed.data8());
    const double values[] = {readValue,
                             0.0,
                             -0.0,
                             1.5,
                             5e-324,
                             -1e300,
                             1e300,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (const double value : values) {
        CString out("stale");
        const bool accepted = CValueListAudio::formatScaleValue(format, value, out);
        check(accepted == wellFormed, "a scale format is accepted exactly when it holds one floating conversion");
        if (!accepted) {
            check(out.isEmpty(), "a refused scale format gives no text");
            continue;
        }
        check(out.length() > 0 && out.length() < CValueListAudio::kScaleTextBytes, "a scale text fits its buffer");
    }
}

void checkText(const CString& text)
{
    checkDecimal(text);
    checkFormat(text, CUIParam::readDecimal(text));
}

} // namespace
} // namespace qor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qor;
    fuzz::checkText(fuzz::narrow(data, size));
    const std::string terminated(reinterpret_cast<const char*>(data), size);
    CString decoded;
    decoded.assignUtf8(terminated.c_str());
    fuzz::checkText(decoded);
    return 0;
}
