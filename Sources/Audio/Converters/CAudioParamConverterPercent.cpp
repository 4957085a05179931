/*
 * Turns typed percent numbers into shares and prints shares back as percent. Both text readers
 * take one path: parseDecimal fills a local number, report passes the outcome to the caller's ok,
 * and the number is scaled by 0.01. No state is kept between calls.
 */
#include "CAudioParamConverterPercent.h"

namespace qor {

CObject* CAudioParamConverterPercent::create(CObjectClass* record)
{
    CAudioParamConverterPercent* object = new CAudioParamConverterPercent();
    object->classRecord = record;
    // Points into the record rather than at a copy, so the record has to outlive the converter.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterPercent::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

double CAudioParamConverterPercent::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                bool* ok) const
{
    double percent = 0.0;
    const bool parsed = parseDecimal(text, percent);
    report(ok, parsed);
    // The clamp acts on the scaled share: in a range of 0 to 1, "150" becomes 1.5 and then 1.
    return parsed ? clampToRange(info, element, percent * 0.01) : 0.0;
}

double CAudioParamConverterPercent::textToValueUnclamped(const CAudioParamInfo& info, int32_t element,
                                                         const CString& text, bool* ok) const
{
    double percent = 0.0;
    const bool parsed = parseDecimal(text, percent);
    report(ok, parsed);
    return parsed ? percent * 0.01 : 0.0;
}

CString CAudioParamConverterPercent::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                                 const CAudioParamData& items, int32_t style) const
{
    return CString::fromDouble(100.0 * value, style == styleShort ? 0 : 1);
}

} // namespace qor
