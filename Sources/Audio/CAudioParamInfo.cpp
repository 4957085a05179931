/*
 * Saves, loads and copies the description of a parameter: flags, names, format, converters, value
 * limits and default rows. A stored set starts with a version word, 0 for an undefined set and 1
 * for one with a body, and save and readSetBody must keep to the same field order. load reads into
 * a fresh object and assigns it only after everything has succeeded, so a failed read never leaves
 * a half-filled set. Converters are stored by name and looked up again in the shared object tree,
 * which must therefore hold them before a load.
 */
#include "CAudioParamInfo.h"

#include "CAudioParamStreamPrivate.h"
#include "Converters/CAudioParamConverter.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CObject.h"
#include "Core/COutputStream.h"

#include <cmath>

namespace qor {

namespace {

// The line comes from the caller, because __LINE__ written in here would name this helper instead
// of the step that failed.
[[nodiscard]] CErrorTrace* passUpHere(CErrorTrace* chain, int line)
{
    return appendError(chain, CString(projectRelativePath(__FILE__)), line, g_emptyString, g_emptyString);
}

[[nodiscard]] CErrorTrace* writeFlag(COutputStream& stream, bool flag)
{
    return stream.writeInt32(flag ? 1 : 0);
}

// Any non-zero word counts as true; on a failed read flag keeps its former value.
[[nodiscard]] CErrorTrace* readFlag(CInputStream& stream, bool& flag)
{
    int32_t word = 0;
    if (CErrorTrace* chain = stream.readInt32(word))
        return chain;
    flag = word != 0;
    return nullptr;
}

// Reads a double that must be finite (minima and maxima of the info set).
[[nodiscard]] CErrorTrace* readFiniteDouble(CInputStream& stream, double& value, const char* field)
{
    if (CErrorTrace* chain = stream.readDouble(value))
        return chain;
    // value has already been overwritten when this check fails, so callers must go by the returned
    // chain.
    return audioparam::checkFinite(&value, 1, field);
}

// Reads everything after the set version (1) into a fresh info.
[[nodiscard]] CErrorTrace* readSetBody(CInputStream& stream, CAudioParamInfo& info)
{
    // The order of this table is the order in the stream and has to match the flags array in save.
    bool* const flags[] = {&info.isGlobal, &info.isStorable, &info.isPersistent, &info.isDiscrete,
                           &info.isUndoDisabled};
    for (bool* flag : flags) {
        if (CErrorTrace* chain = readFlag(stream, *flag))
            return passUpHere(chain, __LINE__);
    }
    CString* const texts[] = {&info.visualName, &info.name, &info.registryName};
    for (CString* text : texts) {
        if (CErrorTrace* chain = stream.readString(*text))
            return passUpHere(chain, __LINE__);
    }
    // Each read runs only while chain is null, so the first failure skips the rest and a single
    // test afterwards covers all five fields.
    CErrorTrace* chain = stream.readInt32(info.format.elementSize);
    if (chain == nullptr)
        chain = stream.readInt32(info.format.dataType);
    if (chain == nullptr)
        chain = readFlag(stream, info.format.isSingleGroup);
    if (chain == nullptr)
        chain = readFlag(stream, info.format.isSingleElement);
    if (chain == nullptr)
        chain = stream.readInt32(info.format.version);
    if (chain != nullptr)
        return passUpHere(chain, __LINE__);

    // Per element at least a name length and two doubles.
    const int32_t elements = info.format.elementSize;
    // 20 bytes are 4 for the name length and 8 for each double. The check stands before the loop
    // because elements comes from the stream and decides how many entries are added.
    if (CErrorTrace* countChain = audioparam::checkCount(stream, elements, 20, "element size"))
        return passUpHere(countChain, __LINE__);
    for (int32_t e = 0; e < elements; ++e) {
        // add gives back the stored string, so the name is read straight into the list.
        CString* converterName = info.converterNames.add(g_emptyString);
        double minimum = 0.0;
        double maximum = 0.0;
        chain = stream.readString(*converterName);
        if (chain == nullptr)
            chain = readFiniteDouble(stream, minimum, "a parameter minimum");
        if (chain == nullptr)
            chain = readFiniteDouble(stream, maximum, "a parameter maximum");
        if (chain != nullptr)
            return passUpHere(chain, __LINE__);
        // Both limits are appended only after both were read, which keeps the two lists equally
        // long.
        info.minValues.append(minimum);
        info.maxValues.append(maximum);
    }
    // Runs before the default rows are read, so an unknown converter ends the load here.
    if (CErrorTrace* converterChain = info.parseConverterNames())
        return passUpHere(converterChain, __LINE__);

    int32_t rowCount = 0;
    if (CErrorTrace* rowChain = stream.readInt32(rowCount))
        return passUpHere(rowChain, __LINE__);
    // A row takes at least 4 bytes, its own value count, even when it is empty.
    if (CErrorTrace* countChain = audioparam::checkCount(stream, rowCount, 4, "default row count"))
        return passUpHere(countChain, __LINE__);
    // Rows are made one at a time as they are read: on a stream of unknown size the count is only
    // bounded by the 16 MiB rule, which would still be millions of rows.
    info.setDefaultRowCount(0);

    // The data type decides the rest of the stream: float rows are a count and that many doubles,
    // while the other types put an item map first and then rows of a count and int32 ids.
    if (info.format.dataType == CAudioParamFormat::kFloat) {
        for (int32_t r = 0; r < rowCount; ++r) {
            CAudioParamValueRow& row = *info.defaultRows.addNew();
            int32_t n = 0;
            chain = stream.readInt32(n);
            if (chain == nullptr)
                chain = audioparam::checkCount(stream, n, 8, "default value count");
            if (chain != nullptr)
                return passUpHere(chain, __LINE__);
            row.setCount(n, false);
            for (int32_t i = 0; i < n; ++i) {
                if (CErrorTrace* valueChain = stream.readDouble(row[i]))
                    return passUpHere(valueChain, __LINE__);
            }
            // Checked once per row, after the loop has filled all n values.
            if (CErrorTrace* finiteChain = audioparam::checkFinite(row.data(), n, "a default row"))
                return passUpHere(finiteChain, __LINE__);
        }
        return nullptr;
    }

    // The map precedes the rows in the stream, so each id can be looked up as soon as it is read.
    CAudioParamData setItems;
    if (CErrorTrace* itemChain = setItems.load(stream))
        return passUpHere(itemChain, __LINE__);
    for (int32_t r = 0; r < rowCount; ++r) {
        CAudioParamValueRow& row = *info.defaultRows.addNew();
        int32_t n = 0;
        chain = stream.readInt32(n);
        if (chain == nullptr)
            chain = audioparam::checkCount(stream, n, 4, "default id count");
        if (chain != nullptr)
            return passUpHere(chain, __LINE__);
        row.setCount(n, false);
        for (int32_t i = 0; i < n; ++i) {
            int32_t id = 0;
            if (CErrorTrace* idChain = stream.readInt32(id))
                return passUpHere(idChain, __LINE__);
            if (setItems.find(id) == nullptr)
                return appendError(nullptr, QOR_HERE, g_emptyString,
                                   "@qorstr_CAudioParamInfo_load_MissingItem Default item %1 is missing from "
                                   "the item map of the info set.",
                                   CString::fromInt(id));
            // setItems ends with this function, so the item is copied into info.items. The row
            // stores the id that addItemCopy returns, which is the one to use with info.items, not
            // the id read from the stream.
            row[i] = info.items.addItemCopy(id, setItems);
        }
    }
    return nullptr;
}

} // namespace

// Looks up each name in the shared tree and appends the converter in name order, so index e serves
// element e. The list is not cleared first: converters must be empty on entry, as it is in the
// fresh object that load fills.
CErrorTrace* CAudioParamInfo::parseConverterNames()
{
    CObject* shared = CObject::sharedObject();
    for (int i = 0; i < converterNames.count(); ++i) {
        const CString& converterName = converterNames[i];
        CObject* found = nullptr;
        if (shared != nullptr && !converterName.isEmpty())
            found = shared->findObjectByPath(converterName);
        // A missing shared tree, an empty name, an unknown path and an object of another class all
        // give null here and share the error below.
        auto* converter = dynamic_cast<CAudioParamConverter*>(found);
        if (converter == nullptr)
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioParamInfo_parseConverterNames_ConverterNotFound Audio parameter "
                               "converter '%1' not found.",
                               converterName);
        converters.append(converter);
    }
    // More converters than elements are accepted, fewer are not: one name for an element size of 2
    // fails with 1 (should be 2).
    if (converters.count() < format.elementSize)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamInfo_parseConverterNames_NotEnoughConverters Not enough "
                           "converters defined %1 (should be %2).",
                           CString::fromInt(converters.count()), CString::fromInt(format.elementSize));
    return nullptr;
}

// Shrinks or grows at the end only, so the rows below n keep their values; a negative n counts as
// 0. Going from 5 rows to 3 removes row 4, then row 3.
void CAudioParamInfo::setDefaultRowCount(int n)
{
    if (n < 0)
        n = 0;
    while (defaultRows.count() > n)
        defaultRows.removeAt(defaultRows.count() - 1);
    while (defaultRows.count() < n)
        defaultRows.addNew();
}

// Answers null for an index outside the rows, so callers must test the result.
const CAudioParamValueRow* CAudioParamInfo::defaultRow(int index) const
{
    if (index < 0 || index >= defaultRows.count())
        return nullptr;
    return defaultRows.at(index);
}

CErrorTrace* CAudioParamInfo::save(COutputStream& stream) const
{
    // An undefined set is the single word 0; load stops after reading it.
    if (!isDefined) {
        if (CErrorTrace* chain = stream.writeInt32(0))
            return passUpHere(chain, __LINE__);
        return nullptr;
    }
    CErrorTrace* chain = stream.writeInt32(1);
    const bool flags[] = {isGlobal, isStorable, isPersistent, isDiscrete, isUndoDisabled};
    for (bool flag : flags) {
        if (chain == nullptr)
            chain = writeFlag(stream, flag);
    }
    if (chain == nullptr)
        chain = stream.writeString(visualName);
    if (chain == nullptr)
        chain = stream.writeString(name);
    if (chain == nullptr)
        chain = stream.writeString(registryName);
    if (chain == nullptr)
        chain = stream.writeInt32(format.elementSize);
    if (chain == nullptr)
        chain = stream.writeInt32(format.dataType);
    if (chain == nullptr)
        chain = writeFlag(stream, format.isSingleGroup);
    if (chain == nullptr)
        chain = writeFlag(stream, format.isSingleElement);
    if (chain == nullptr)
        chain = stream.writeInt32(format.version);
    // Exactly elementSize entries are written, because the reader takes its loop count from that
    // field. Lists that are too short are filled up with an empty name and 0.0.
    for (int32_t e = 0; chain == nullptr && e < format.elementSize; ++e) {
        chain = stream.writeString(e < converterNames.count() ? converterNames[e] : g_emptyString);
        if (chain == nullptr)
            chain = stream.writeDouble(e < minValues.count() ? minValues.get(e) : 0.0);
        if (chain == nullptr)
            chain = stream.writeDouble(e < maxValues.count() ? maxValues.get(e) : 0.0);
    }
    // Default rows count values, not elements.
    if (chain == nullptr)
        chain = audioparam::writeRows(stream, format.dataType, 1, items, defaultRows.count(), [this](int32_t r) {
            // Hands out the row's own data pointer, so the rows must not change until writeRows
            // has returned.
            const CAudioParamValueRow& row = *defaultRows.at(r);
            return audioparam::StoredRow{row.data(), row.count()};
        });
    if (chain != nullptr)
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CAudioParamInfo::load(CInputStream& stream)
{
    // Cleared before the first read, so that a failure at any point, or a stored version 0, leaves
    // the set undefined. The other fields keep their former values in those cases.
    isDefined = false;
    int32_t setVersion = 0;
    if (CErrorTrace* chain = stream.readInt32(setVersion))
        return passUpHere(chain, __LINE__);
    if (setVersion == 0)
        return nullptr;
    if (setVersion != 1)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamInfo_load_VersionError Unsupported data set version %1.",
                           CString::fromInt(setVersion));
    // readSetBody appends to its lists, so it needs an object whose lists are still empty.
    CAudioParamInfo loaded;
    if (CErrorTrace* chain = readSetBody(stream, loaded))
        return passUpHere(chain, __LINE__);
    loaded.isDefined = true;
    assign(loaded);
    return nullptr;
}

void CAudioParamInfo::assign(const CAudioParamInfo& other)
{
    // Needed for correctness, not only speed: the lists below are emptied before they are
    // refilled, so assigning an object to itself would lose their contents.
    if (&other == this)
        return;
    isDefined = other.isDefined;
    format = other.format;
    isGlobal = other.isGlobal;
    isStorable = other.isStorable;
    isPersistent = other.isPersistent;
    isDiscrete = other.isDiscrete;
    isUndoDisabled = other.isUndoDisabled;
    visualName = other.visualName;
    name = other.name;
    registryName = other.registryName;
    converterNames.assign(other.converterNames);
    converters.setCount(0);
    // Only the pointers are copied; both infos then refer to the same converter objects.
    for (int i = 0; i < other.converters.count(); ++i)
        converters.append(other.converters.get(i));
    maxValues.setCount(0);
    for (int i = 0; i < other.maxValues.count(); ++i)
        maxValues.append(other.maxValues.get(i));
    minValues.setCount(0);
    for (int i = 0; i < other.minValues.count(); ++i)
        minValues.append(other.minValues.get(i));
    // Brings the row count level first, so that at(r) finds a row for every r in the loop.
    setDefaultRowCount(other.defaultRows.count());
    for (int r = 0; r < other.defaultRows.count(); ++r)
        *defaultRows.at(r) = *other.defaultRows.at(r);
    // Rows of string or raw data hold ids into items, so the two have to be copied together.
    items.assign(other.items);
}

} // namespace qor
