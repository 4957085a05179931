/*
 * Shows string parameters by looking their value up as an id in the container handed in with each
 * call. Nothing is cached, so the text follows that container's present contents. The way back
 * from text is closed: both readers ignore what was typed.
 */
#include "CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"

namespace qor {

CObject* CAudioParamConverterText::create(CObjectClass* record)
{
    CAudioParamConverterText* object = new CAudioParamConverterText();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterText::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

double CAudioParamConverterText::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                             bool* ok) const
{
    // Reports success for whatever was typed, and the 0 is returned without a clamp to the
    // parameter's range.
    report(ok, true);
    return 0.0;
}

double CAudioParamConverterText::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                      bool* ok) const
{
    report(ok, true);
    return 0.0;
}

CString CAudioParamConverterText::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                              const CAudioParamData& items, int32_t style) const
{
    return items.getString(CAudioParamData::idFromValue(value));
}

} // namespace qor
