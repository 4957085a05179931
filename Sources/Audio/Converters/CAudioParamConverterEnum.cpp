/*
 * Shows whole-number values as names from a list and reads integers back. Setting "state-names"
 * runs attrStateNames, which fills itemNames and shortItemNames in step; valueToText later turns a
 * value into an index and picks from one of them. Parsing and normalizedToValue go to the
 * converteritems helpers and never consult the lists.
 */
#include "CAudioParamConverterEnum.h"

#include "CAudioParamConverterItemsPrivate.h"

namespace qor {

namespace {

constexpr const char kSourcePath[] = "Sources/Audio/Converters/CAudioParamConverterEnum";

} // namespace

CObject* CAudioParamConverterEnum::create(CObjectClass* record)
{
    CAudioParamConverterEnum* object = new CAudioParamConverterEnum();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterEnum::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute(CString("state-names"),
                              QOR_ATTR_SETTER(CAudioParamConverterEnum, attrStateNames, kSourcePath));
}

double CAudioParamConverterEnum::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                             bool* ok) const
{
    return converteritems::textToValue(info, element, text, ok);
}

double CAudioParamConverterEnum::textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                                      bool* ok) const
{
    return converteritems::textToValueUnclamped(text, ok);
}

CString CAudioParamConverterEnum::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                              const CAudioParamData& items, int32_t style) const
{
    const double index = converteritems::itemIndex(info, element, value);
    // Without names the number itself is shown: with a minimum of 1, the value 2.6 gives 3 - 1 =
    // "2". A non-finite index goes on to itemText, which answers "Reserve".
    if (itemNames.isEmpty() && std::isfinite(index))
        return CString::fromDouble(index, 0);
    return converteritems::itemText(itemNames, shortItemNames, index, style);
}

double CAudioParamConverterEnum::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    // On 0..2, position 0.3 gives 0.6 and so the value 1.
    return converteritems::normalizedToValue(info, element, x);
}

CErrorTrace* CAudioParamConverterEnum::attrStateNames(CAttrValue& value)
{
    // Dropped empty pieces take no index: in "Off;;On", On is item 1.
    value.toString().split(itemNames, ';', true);
    shortItemNames.clear();
    CStringArray pieces;
    for (int i = 0; i < itemNames.count(); ++i) {
        // A reference into the list, so the assignment below replaces the stored name, bar and
        // short form included.
        CString& item = *itemNames.at(i);
        item.split(pieces, '|', true);
        if (pieces.count() >= 2) {
            item = pieces[0];
            shortItemNames.add(pieces[1].mid(0, kShortNameLength));
            continue;
        }
        // Either path adds exactly one short name per item; itemText uses the same index for both
        // lists and relies on this.
        shortItemNames.add(item.mid(0, kShortNameLength));
    }
    return nullptr;
}

} // namespace qor
