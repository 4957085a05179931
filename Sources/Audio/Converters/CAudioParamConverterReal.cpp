/*
 * Passes plain numbers between text and value without scaling, so the only setting is how many
 * decimals are printed. init reads that setting once and the full display style uses it on each
 * call, which is why init has to succeed before values are shown. Typed texts do not depend on it.
 */
#include "CAudioParamConverterReal.h"

#include "CAudioParamConverterDecimalsPrivate.h"

namespace qor {

CObject* CAudioParamConverterReal::create(CObjectClass* record)
{
    CAudioParamConverterReal* object = new CAudioParamConverterReal();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterReal::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamConverterReal::init()
{
    CErrorTrace* error = CObject::init();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    // readDecimals writes the member itself and reports whether the setting is valid. The message
    // fetches the attribute's text again, so it shows what was written in the description.
    if (!converterdecimals::readDecimals(*this, decimals))
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                           getAttr(CString(converterdecimals::kAttributeName)));
    return nullptr;
}

double CAudioParamConverterReal::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                             bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseDecimal(text, number);
    report(ok, parsed);
    return parsed ? clampToRange(info, element, number) : 0.0;
}

double CAudioParamConverterReal::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                      bool* ok) const
{
    double number = 0.0;
    const bool parsed = parseDecimal(text, number);
    report(ok, parsed);
    return parsed ? number : 0.0;
}

CString CAudioParamConverterReal::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                              const CAudioParamData& items, int32_t style) const
{
    // With decimals 2, 3.14159 shows as 3.14, and as 3 in the short style.
    return CString::fromDouble(value, style == styleShort ? 0 : decimals);
}

} // namespace qor
