/*
 * Converts times between value units, display text and normalised position, all steered by four
 * settings that init reads once. Text conversion multiplies by scale on the way in and divides by
 * it on the way out, so a successful init has to come first. The two normalised mappings choose
 * among the same three curves in the same order, which keeps them each other's counterpart.
 */
#include "CAudioParamConverterTime.h"

#include "Core/RoundHalfAway.h"

#include <cmath>

namespace qor {

CObject* CAudioParamConverterTime::create(CObjectClass* record)
{
    CAudioParamConverterTime* object = new CAudioParamConverterTime();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterTime::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

// The scale test is a negated comparison so that NaN fails as well as zero and negative numbers;
// infinity needs the separate check.
CErrorTrace* CAudioParamConverterTime::init()
{
    CErrorTrace* error = CObject::init();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    isLog = getAttrBool(CString("is-log"));
    scale = getAttrDouble(CString("scale"));
    isExact = getAttrBool(CString("is-exact"));
    // Stored as a number rather than a flag so that valueToText can add it to each decimal count.
    extraDecimals = getAttrBool(CString("is-precise")) ? 1 : 0;
    // Every conversion divides or multiplies by the scale: it must be a positive, finite number.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                           CString::fromDouble(scale, 4));
    return nullptr;
}

double CAudioParamConverterTime::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                             bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseDecimal(text, number);
    report(ok, parsed);
    return parsed ? clampToRange(info, element, number * scale) : 0.0;
}

double CAudioParamConverterTime::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                      bool* ok) const
{
    double number = 0.0;
    const double fallback = 0.0;
    if (!parseDecimal(text, number)) {
        report(ok, false);
        return fallback;
    }
    // A huge scale could carry a typed number beyond the doubles; never hand on an infinite limit.
    const double value = number * scale;
    // ok can be false even though the text parsed: a product that overflows is reported like a bad
    // text and gives 0.
    const bool finite = std::isfinite(value);
    report(ok, finite);
    return finite ? value : fallback;
}

CString CAudioParamConverterTime::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                              const CAudioParamData& items, int32_t style) const
{
    const double display = value / scale;
    // The style thresholds use the rounded size, so 9.4 counts as 9 but 9.5 already as 10, and the
    // sign plays no part. The printed number is still the unrounded display value.
    const double magnitude = roundHalfAway(std::fabs(display));
    if (style == styleShort) {
        if (magnitude < 10.0)
            return CString::fromDouble(display, 1);
        if (magnitude < 100.0)
            return CString::fromDouble(display, 0);
        // With scale 0.001, a value of 1.5 is 1500 display units and shows as 1.5*.
        CString text = CString::fromDouble(value * 0.001 / scale, 1);
        text.appendChar('*');
        return text;
    }
    int decimals = extraDecimals;
    // For 12.34 display units the rounded size is 12, giving one decimal (12.3), or two with the
    // extra one (12.34). An exact converter skips the size test and keeps at least two decimals at
    // any size.
    if (isExact || magnitude < 10.0)
        decimals = extraDecimals + 2;
    else if (magnitude < 100.0)
        decimals = extraDecimals + 1;
    return CString::fromDouble(display, decimals);
}

double CAudioParamConverterTime::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    // This order has to match valueToNormalized; otherwise a converter with both flags set would
    // use different curves in the two directions.
    if (isLog)
        return logToValue(min, max, x);
    if (isExact)
        return linearToValue(min, max, x);
    return squareLawToValue(min, max, x);
}

double CAudioParamConverterTime::valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    if (isLog)
        return logToNormalized(min, max, value);
    if (isExact)
        return linearToNormalized(min, max, value);
    return squareLawToNormalized(min, max, value);
}

} // namespace qor
