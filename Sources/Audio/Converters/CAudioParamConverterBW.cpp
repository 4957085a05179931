/*
 * Turns numbers shown in the unit they are stored in into text, values and square-law positions.
 * Both parsing methods run parseDecimal and part ways afterwards: textToValue clamps,
 * textToValueUnclamped hands on the bare number or kFallback. The two mappings fetch the range by
 * elementRange on each call, so nothing is remembered between calls.
 */
#include "CAudioParamConverterBW.h"

namespace qor {

CObject* CAudioParamConverterBW::create(CObjectClass* record)
{
    CAudioParamConverterBW* object = new CAudioParamConverterBW();
    object->classRecord = record;
    object->commandMap = &record->commands;
    // commandMap points into record, so record must not be null and must outlive the object.
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterBW::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

double CAudioParamConverterBW::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                           bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseDecimal(text, number);
    report(ok, parsed);
    // The 0.0 after a failure skips the clamp and may lie outside the range, so callers must check
    // ok.
    return parsed ? clampToRange(info, element, number) : 0.0;
}

double CAudioParamConverterBW::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                    bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseDecimal(text, number);
    report(ok, parsed);
    return parsed ? number : kFallback;
}

CString CAudioParamConverterBW::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                            const CAudioParamData& items, int32_t style) const
{
    return CString::fromDouble(value, 2);
}

double CAudioParamConverterBW::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    // On 0.01..7, position 0.1 gives 0.01 + 0.01 * 6.99 = 0.0799.
    return squareLawToValue(min, max, x);
}

double CAudioParamConverterBW::valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    return squareLawToNormalized(min, max, value);
}

} // namespace qor
