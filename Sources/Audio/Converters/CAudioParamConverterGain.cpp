/*
 * Converts linear factors to and from dB texts and logarithmic positions. init reads the number of
 * decimals once, and valueToText uses it later, so init has to run before values are shown.
 * Parsing divides by kDbPerNeper and takes exp, display takes log and multiplies by it, so the two
 * undo each other up to the decimals shown.
 */
#include "CAudioParamConverterGain.h"

#include "CAudioParamConverterDecimalsPrivate.h"

#include <cmath>

namespace qor {

CObject* CAudioParamConverterGain::create(CObjectClass* record)
{
    CAudioParamConverterGain* object = new CAudioParamConverterGain();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterGain::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamConverterGain::init()
{
    CErrorTrace* error = CObject::init();
    // A base failure ends init before "decimals" is read; appendError adds this object's name to
    // the error.
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);
    // readDecimals stores the number before checking it, so after a failure the field holds the
    // rejected value.
    if (!converterdecimals::readDecimals(*this, decimals))
        return appendError(nullptr, QOR_HERE, fullName,
                           "@qorstr_CAudioParamConverterGain_init_InvalidDecimals Invalid decimals %1 specified.",
                           getAttr(CString(converterdecimals::kAttributeName)));
    return nullptr;
}

double CAudioParamConverterGain::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                             bool* ok) const
{
    double db = 0.0;
    const bool parsed = parseDecimal(text, db);
    report(ok, parsed);
    // A level too high for a double becomes infinite and clamps to the top of the range.
    return parsed ? clampToRange(info, element, std::exp(db / kDbPerNeper)) : 0.0;
}

double CAudioParamConverterGain::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                      bool* ok) const
{
    double db = 0.0;
    const double fallback = 1.0;
    if (!parseDecimal(text, db)) {
        report(ok, false);
        return fallback;
    }
    // exp overflows a double above about 709.78, which is roughly 6165 dB; such a text takes the
    // fallback although it follows the grammar.
    const double value = std::exp(db / kDbPerNeper);
    // The unclamped value becomes a range limit or a default: never an infinite one.
    const bool finite = std::isfinite(value);
    report(ok, finite);
    return finite ? value : fallback;
}

CString CAudioParamConverterGain::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                              const CAudioParamData& items, int32_t style) const
{
    // The negated test also catches NaN and keeps log away from zero and negative values.
    // parseDecimal does not accept "-inf", so this text cannot be typed back.
    if (!(value > 0.0))
        return CString("-inf");
    // A factor of 0.5 gives 8.6859 * -0.6931 = -6.02, shown as "-6.0" with one decimal and "-6" in
    // the short style.
    return CString::fromDouble(kDbPerNeper * std::log(value), style == styleShort ? 0 : decimals);
}

double CAudioParamConverterGain::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    // Equal steps in position are equal steps in dB: on 0.001..1 (-60 to 0 dB), position 0.5 gives
    // about 0.0316, or -30 dB.
    return logToValue(min, max, x);
}

double CAudioParamConverterGain::valueToNormalized(const CAudioParamInfo& info, int32_t element, double value) const
{
    double min = 0.0;
    double max = 0.0;
    elementRange(info, element, min, max);
    // On the same range, 0.1 gives ln 100 / ln 1000 = 2/3.
    return logToNormalized(min, max, value);
}

} // namespace qor
