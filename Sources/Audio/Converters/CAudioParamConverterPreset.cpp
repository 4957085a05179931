/*
 * Loads the names of a stored preset list once and then serves as a converter between list
 * positions and names. init picks the store, fillItems decodes the bytes through
 * readBankPresetNames, and the embedded default runs through the same decoder when the stored
 * bytes are damaged. The conversions only read the two name lists this leaves behind and pass the
 * rest to the converteritems helpers. init therefore has to run before a value can be shown by
 * name.
 */
#include "CAudioParamConverterPreset.h"

#include "CAudioParamConverterItemsPrivate.h"

#include "Core/CApplicationData.h"
#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"

#include <utility>

namespace qor {

namespace {

// The prefixes under which the two stores find their embedded defaults.
constexpr const char kGlobalDefaultPrefix[] = "AppDataGlobal_";
constexpr const char kLocalDefaultPrefix[] = "AppDataLocal_";

// Keeps two failures apart: a read error extends the stream's own chain, while a negative number
// starts a new chain with message and the number as its %1. Zero passes, so an empty bank or
// preset is valid.
[[nodiscard]] CErrorTrace* readCount(CInputStream& stream, int32_t& count, const char* message)
{
    if (CErrorTrace* chain = stream.readInt32(count))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (count < 0)
        return appendError(nullptr, QOR_HERE, g_emptyString, message, CString::fromInt(count));
    return nullptr;
}

// The embedded default of a preset list, as the store would serve it when no file holds the value.
[[nodiscard]] CErrorTrace* readEmbeddedDefault(bool global, const CString& name, CByteBuffer& out)
{
    // The name is the store's prefix plus the value name without its slash, so "corrscale-presets"
    // in the local store becomes "AppDataLocal_corrscale-presets".
    CString resourceName(global ? kGlobalDefaultPrefix : kLocalDefaultPrefix);
    resourceName.append(name);
    CResourceReader reader;
    if (CErrorTrace* chain = reader.open(resourceName))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    if (CErrorTrace* chain = reader.readCompressedData(out, kTagPresetList))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

} // namespace

CObject* CAudioParamConverterPreset::create(CObjectClass* record)
{
    CAudioParamConverterPreset* object = new CAudioParamConverterPreset();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioParamConverterPreset::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
}

CErrorTrace* CAudioParamConverterPreset::init()
{
    CErrorTrace* error = CObject::init();
    if (error != nullptr)
        return appendError(error, QOR_HERE, fullName, g_emptyString);

    // Without a store name the item lists stay empty and init still succeeds.
    const CString storeName(getAttr(CString("store-name")));
    if (storeName.isEmpty())
        return nullptr;
    // For "/x" this reads "x" from the global store. storeName keeps its slash for the log
    // messages, while both lookups use name.
    const bool global = storeName.charAt(0) == '/';
    const CString name = global ? storeName.mid(1, -1) : storeName;
    CByteBuffer list;
    (global ? CGlobalData : CLocalData).readValue(name, list, kTagPresetList, false);
    // No bytes means no presets, not damage. Without this return fillItems would fail on the
    // missing bank count and the damage path would run.
    if (list.isEmpty())
        return nullptr;
    CErrorTrace* damage = fillItems(list);
    if (damage == nullptr)
        return nullptr;

    // A damaged list in the user's settings must not take the parameter (and with it every
    // instance) down: the built-in presets stand in for it.
    damage = appendError(damage, QOR_HERE, fullName,
                         "@qorstr_CAudioParamConverterPreset_init_DamagedList Stored preset list '%1' "
                         "cannot be read; its default is used.",
                         storeName);
    // The chain is logged and deleted here instead of returned, because a returned chain would
    // make init fail.
    logErrors(damage);
    delete damage;

    CByteBuffer fallback;
    // Both steps share one chain, so an unreadable default and an undecodable one end in the same
    // message below.
    CErrorTrace* chain = readEmbeddedDefault(global, name, fallback);
    if (chain == nullptr)
        chain = fillItems(fallback);
    if (chain == nullptr)
        return nullptr;
    chain = appendError(chain, QOR_HERE, fullName,
                        "@qorstr_CAudioParamConverterPreset_init_NoDefault The default of preset list "
                        "'%1' cannot be read either; no presets are listed.",
                        storeName);
    logErrors(chain);
    delete chain;
    // A failed fillItems leaves the lists as they were, so they are emptied here to match the
    // logged statement whatever they held before.
    itemNames.clear();
    shortItemNames.clear();
    return nullptr;
}

// Decodes in two stages: first everything that can fail, reading raw preset names into a local
// array, then the split into full and short names, which has no error return.
CErrorTrace* CAudioParamConverterPreset::fillItems(const CByteBuffer& list)
{
    CMemoryReader reader(list.data(), list.size());
    int32_t bankCount = 0;
    if (CErrorTrace* chain = reader.readInt32(bankCount))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    CStringArray presetNames;
    // A count of 3 reads the same bytes as a count of 1. Later banks are never reached, so damage
    // in them does not reject the list.
    if (bankCount > 0) {
        if (CErrorTrace* chain = readBankPresetNames(reader, presetNames))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }

    CStringArray names;
    CStringArray shortNames;
    CStringArray pieces;
    CString registryId;
    CString display;
    for (int i = 0; i < presetNames.count(); ++i) {
        // "a1:Warm;Wm" gives the display text "Warm;Wm", whose pieces are "Warm" and "Wm". The
        // full name keeps the semicolon and the short name is "Wm". A lone "Warm" serves as both.
        presetNames[i].splitAtColon(registryId, display);
        names.add(display);
        display.split(pieces, ';', true);
        shortNames.add(pieces.count() >= 2 ? pieces[1] : display);
    }
    // The members change only here, after the last possible failure, and both together, so they
    // keep equal length and order.
    itemNames = std::move(names);
    shortItemNames = std::move(shortNames);
    return nullptr;
}

// The stream can only be walked forwards, so the parts that are not wanted still have to be read
// or skipped in their exact order to reach the next preset's name.
CErrorTrace* CAudioParamConverterPreset::readBankPresetNames(CInputStream& stream, CStringArray& names)
{
    CString text;
    // The bank's own name is read only to move past it; the next read overwrites it.
    if (CErrorTrace* chain = stream.readString(text))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    int32_t presetCount = 0;
    if (CErrorTrace* chain = readCount(stream, presetCount,
                                       "@qorstr_CAudioParamConverterPreset_readBankPresetNames_PresetCount "
                                       "Invalid preset count %1 in a preset bank."))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    // Each round consumes at least eight bytes or fails, so a count larger than the data ends at
    // the end of the bytes.
    for (int32_t p = 0; p < presetCount; ++p) {
        if (CErrorTrace* chain = stream.readString(text))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // Stored before the entries are read because text is reused for their keys. This is also
        // why a preset cut off in its entries still leaves its name in names.
        names.add(text);
        int32_t entryCount = 0;
        if (CErrorTrace* chain = readCount(stream, entryCount,
                                           "@qorstr_CAudioParamConverterPreset_readBankPresetNames_EntryCount "
                                           "Invalid entry count %1 in a preset."))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        for (int32_t e = 0; e < entryCount; ++e) {
            if (CErrorTrace* chain = stream.readString(text))
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
            if (CErrorTrace* chain = stream.skipByteBuffer())
                return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        }
    }
    return nullptr;
}

double CAudioParamConverterPreset::textToValue(const CAudioParamInfo& info, int32_t element, const CString& text,
                                               bool* ok) const
{
    return converteritems::textToValue(info, element, text, ok);
}

// Hands on only the text, so the result cannot depend on the parameter's range or element.
double CAudioParamConverterPreset::textToValueUnclamped(const CAudioParamInfo& info, int32_t element,
                                                        const CString& text, bool* ok) const
{
    return converteritems::textToValueUnclamped(text, ok);
}

CString CAudioParamConverterPreset::valueToText(const CAudioParamInfo& info, int32_t element, double value,
                                                const CAudioParamData& items, int32_t style) const
{
    // The value is first turned into a list position and the style then picks the list. With a
    // minimum of 1, the value 3 is position 2, the third preset.
    return converteritems::itemText(itemNames, shortItemNames, converteritems::itemIndex(info, element, value), style);
}

// Only this direction is overridden; the way back from value to normalised position stays the
// base's.
double CAudioParamConverterPreset::normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const
{
    return converteritems::normalizedToValue(info, element, x);
}

} // namespace qor
