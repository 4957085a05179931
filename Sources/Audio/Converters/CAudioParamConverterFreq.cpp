/*
 * Converts numbers to and from texts that may end in a kilo suffix, and to logarithmic positions.
 * Both parsing methods share parseFrequency and so accept the same texts; textToValue then clamps.
 * Display runs through the static formatFrequency, which chooses a size class by magnitude and
 * uses withKilo for the larger ones.
 */
#include "CAudioParamConverterFreq.h"

#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

// The decimal grammar with the optional 'k' / 'K' suffix.
bool parseFrequency(const CString& text, double& out)
{
    const int length = text.length();
    // The length is tested first so that charAt never gets index -1. An empty text goes to
    // parseDecimal, which reads it as 0.
    if (length == 0 || (text.charAt(length - 1) != 'k' && text.charAt(length - 1) != 'K'))
        return CAudioParamConverter::parseDecimal(text, out);
    // Parsing into a local keeps out unchanged when the part before the suffix fails, as with "1.5
    // k".
    double number = 0.0;
    if (!CAudioParamConverter::parseDecimal(text.mid(0, length - 1), number))
        return false;
    out = number * 1000.0;
    return true;
}

CString withKilo(double value, int decimals)
{
    // Callers pass the value already scaled by 0.001; no scaling happens here.
    CString text = CString::fromDouble(value, decimals);
    text.appendChar('k');
    return text;
}

} // namespace

CObject* CAudioParamConverterFreq::create(CObjectClass* record)
{
    CAudioParamConverterFreq* object = new CAudioParamConverterFreq();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterFreq::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

double CAudioParamConverterFreq::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                             bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseFrequency(text, number);
    report(ok, parsed);
    // On 20..20000, "30k" parses as 30000 and clamps to 20000.
    return parsed ? clampToRange(info, element, number) : 0.0;
}

double CAudioParamConverterFreq::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                      bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseFrequency(text, number);
    report(ok, parsed);
    return parsed ? number : 0.0;
}

CString CAudioParamConverterFreq::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                              const CAudioParamData& items, int32_t style) const
{
    return formatFrequency(value, style);
}

double CAudioParamConverterFreq::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    // Equal steps multiply by equal factors: on 20..20000, position 1/3 gives 20 * 1000^(1/3) =
    // 200.
    return logToValue(min, max, x);
}

double CAudioParamConverterFreq::valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    return logToNormalized(min, max, value);
}

CString CAudioParamConverterFreq::formatFrequency(double value, int32_t style)
{
    if (style == styleShort) {
        // Rounding to tenths sets the switch to kilo: 999.9 gives 9999 and shows as "1000", while
        // 999.96 gives 10000 and shows as "1.0k".
        const double tenths = roundHalfAway(10.0 * value);
        if (tenths < 10000.0)
            return CString::fromDouble(value, 0);
        if (tenths < 100000.0)
            return withKilo(0.001 * value, 1);
        return withKilo(0.001 * value, 0);
    }
    // The tests run from small to large, each relying on the earlier ones having failed, so their
    // order matters.
    if (roundHalfAway(10.0 * value) < 1000.0)
        return CString::fromDouble(value, 1);
    if (roundHalfAway(value) < 1000.0)
        return CString::fromDouble(value, 0);
    // 9996 gives R(999.6) = 1000 and falls through to "10.0k"; two decimals would show "10.00k".
    if (roundHalfAway(0.1 * value) < 1000.0)
        return withKilo(0.001 * value, 2);
    return withKilo(0.001 * value, 1);
}

} // namespace qor
