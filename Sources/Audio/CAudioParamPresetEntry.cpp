// The preset entry operations of CAudioParam (declared in CAudioParam.h): writing a parameter's
// entry of a preset, applying an entry to the current or the default values, and the reset that
// stands in for an entry a preset does not hold. Kept apart from CAudioParam.cpp because only the
// registry's preset engine uses them.
#include "CAudioParam.h"

#include "CAudioParamChange.h"
#include "CAudioParamLock.h"
#include "CAudioParamUndoData.h"
#include "CInlineArray.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryWriteBuffer.h"

#include <cstdio>

namespace qor {

namespace {

// The name field of an entry: the name without its first prefixLength characters.
CString entryName(const CString& name, int32_t prefixLength)
{
    // Cuts by length without comparing characters: with prefixLength 4, "abc.vol" becomes "vol". A
    // name no longer than the prefix gives an empty string.
    if (prefixLength <= 0)
        return name;
    if (name.length() <= prefixLength)
        return CString();
    return name.mid(prefixLength, -1);
}

// One debug-log line "<pattern>" with the element, the expected element and the name (8-bit form:
// characters above 255 become '?'), formatted into a fixed buffer.
void logUnexpectedElement(const char* pattern, int32_t element, int32_t expected, const CString& name)
{
    char narrow[256];
    int n = 0;
    // Stops at 255 characters to leave room for the closing zero.
    for (; n < name.length() && n < static_cast<int>(sizeof(narrow)) - 1; ++n) {
        const unsigned code = name.charAt(n);
        narrow[n] = static_cast<char>(code <= 255 ? code : '?');
    }
    narrow[n] = 0;
    char line[400];
    // pattern must take two ints and then a string, in this order.
    std::snprintf(line, sizeof(line), pattern, static_cast<int>(element), static_cast<int>(expected), narrow);
    logLine(CString(line));
}

using CValueArray = CInlineArray<double, 4>;

void appendValues(CValueArray& out, const double* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out.append(values[i]);
}

} // namespace

// An entry is the shortened name followed by the value set, of one group or, with -1, of all.
// Errors are logged and not returned, so out receives whatever was written up to then.
void CAudioParam::savePresetEntry(CByteBuffer& out, CAudioParamLock* outer, int32_t group, int32_t prefixLength)
{
    CAudioParamLock scope(lock, outer);
    CMemoryWriteBuffer buffer;
    if (CErrorTrace* chain = buffer.writeString(entryName(info.name, prefixLength))) {
        logErrors(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
        delete chain;
    }
    if (CErrorTrace* chain = values.save(buffer, group)) {
        logErrors(appendError(chain, QOR_HERE, g_emptyString, g_emptyString));
        delete chain;
    }
    buffer.takeBytes(out, false);
}

// Trial run of loadElements: reads the entry into a scratch storage, so a bad entry is found while
// the parameter is still unchanged. The name is read just to get past it and is not compared with
// this parameter's.
CErrorTrace* CAudioParam::checkPresetEntry(const CByteBuffer& entry, CAudioParamLock* outer, bool intoDefaults,
                                           int32_t group)
{
    CAudioParamLock scope(lock, outer);
    CMemoryReader reader(entry.data(), entry.size());
    CString storedName;
    if (CErrorTrace* chain = reader.readString(storedName))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    CAudioParamStorage scratch;
    // Must choose the format that loadElements would load with: that of the defaults, of the
    // current values for the whole set, or of the info for a single group. Otherwise the trial
    // could judge an entry differently from the real load.
    scratch.reset(intoDefaults ? defaults.format() : group == -1 ? values.format() : info.format);
    if (CErrorTrace* chain = scratch.load(reader))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

// Three ways in: into the defaults, as a whole set (group -1), or as one group or the all-groups
// row through setValues. The first two load straight into the parameter's storage; the third loads
// into a local storage and lets setValues make the change.
CErrorTrace* CAudioParam::loadElements(const CByteBuffer& entry, CAudioParamLock* outer, bool intoDefaults,
                                       const CAudioParamChangeContext& context, int32_t group, int32_t element,
                                       bool replaceRest)
{
    CAudioParamLock scope(lock, outer);
    CMemoryReader reader(entry.data(), entry.size());
    CString storedName;
    if (CErrorTrace* chain = reader.readString(storedName))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);

    // Defaults are replaced as a whole: group and element are not looked at, no undo is captured
    // and no change is announced.
    if (intoDefaults) {
        if (CErrorTrace* chain = defaults.load(reader))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        defaults.clampToInfo(info);
        return nullptr;
    }

    if (group == -1) {
        const int32_t before = values.groupCount();
        // Captured before the load, which overwrites the values.
        if (context.undo != nullptr) {
            for (int32_t g = 0; g < before; ++g)
                context.undo->captureBefore(*name, g, values, false);
        }
        if (CErrorTrace* chain = values.load(reader))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        // Clamped before the undo capture and the announcements, so both work with the values that
        // stay.
        values.clampToInfo(info);
        const int32_t after = values.groupCount();
        if (context.undo != nullptr) {
            // The last argument is true for a group that this side of the change does not have.
            // Going from 1 group to 3, groups 1 and 2 are captured here as absent before; going
            // from 3 to 1, the last loop captures them as absent after.
            for (int32_t g = before; g < after; ++g)
                context.undo->captureBefore(*name, g, values, true);
            for (int32_t g = 0; g < after; ++g)
                context.undo->captureAfter(*name, g, values, false);
            for (int32_t g = after; g < before; ++g)
                context.undo->captureAfter(*name, g, values, true);
        }
        // The values are already in place, so the change is announced and not sent through
        // setValues, one announcement per group.
        CAudioParamChange change;
        change.first = 0;
        change.replaceRest = true;
        change.source = this;
        change.format = values.format();
        change.items = &values.items();
        for (int32_t g = 0; g < after; ++g) {
            change.group = g;
            change.count = values.elementCount(g);
            change.values = values.row(g);
            announceChange(change, scope, context, true);
        }
        // Groups that the load removed are announced as emptied: no values, and false as the last
        // argument.
        change.count = 0;
        change.values = nullptr;
        for (int32_t g = after; g < before; ++g) {
            change.group = g;
            announceChange(change, scope, context, false);
        }
        return nullptr;
    }

    CAudioParamStorage loaded;
    loaded.reset(info.format);
    if (CErrorTrace* chain = loaded.load(reader))
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    loaded.clampToInfo(info);
    // An entry without values counts as one the preset does not hold, so the reset takes over. It
    // gets this scope as its outer one and does not enter the lock again.
    if (!loaded.isDefined() || loaded.groupCount() == 0 || loaded.elementCount(0) == 0) {
        loadElement(group, element, replaceRest, &scope, context);
        return nullptr;
    }

    const CAudioParamFormat& format = loaded.format();
    const int32_t size = format.elementSize;
    // Whichever group is the target, the values come from the stored group 0.
    const double* stored = loaded.row(0);
    CAudioParamChange change;
    change.group = group;
    change.first = 0;
    change.count = 1;
    change.replaceRest = true;
    change.source = this;
    change.format = format;
    change.values = stored;
    change.items = &loaded.items();

    // Declared outside the branches, because change points into them until setValues has returned.
    CValueArray rebuilt;
    CAudioParamData rebuiltItems;
    // From here change holds the first stored element as the complete new row, which is what
    // element 0 of the all-groups row needs. -1 widens it to all stored elements.
    if (element == -1) {
        change.count = loaded.elementCount(0);
    } else if (group != CAudioParamChange::kAllGroups) {
        // The first stored element goes to position element of the group.
        change.first = element;
        change.replaceRest = replaceRest;
    } else if (element >= 1) {
        // The all-groups row is rebuilt one element at a time, in order.
        const int32_t shared = values.sharedElementCount();
        // Each call appends one element, so with 2 shared elements just element 2 fits. Any other
        // is logged and skipped, and the call still counts as a success.
        if (element != shared) {
            logUnexpectedElement("Unexpected LoadElement %i (expected %i), param '%s'.", element, shared, *name);
            return nullptr;
        }
        const int32_t valueSize = values.format().elementSize;
        if (!format.holdsItems()) {
            appendValues(rebuilt, values.sharedRow(), shared * valueSize);
        } else {
            // Ids are valid within one item map. Starting from the entry's map keeps the stored
            // ids usable as they are, while the items of the present row are copied in and get ids
            // of this map.
            rebuiltItems.assign(loaded.items());
            for (int32_t i = 0; i < shared * valueSize; ++i) {
                const int32_t id = CAudioParamData::idFromValue(values.sharedRow()[i]);
                rebuilt.append(rebuiltItems.addItemCopyOrEmpty(id, values.items(), format.dataType));
            }
            change.items = &rebuiltItems;
        }
        appendValues(rebuilt, stored, size);
        change.count = shared + 1;
        change.values = rebuilt.data();
    }
    setValues(change, &scope, context);
    return nullptr;
}

// Sets what a parameter takes when a preset has no values for it. A negative group puts all groups
// back on the shared row, kAllGroups rebuilds the shared row from default row 0 of the info, and a
// single group takes its values from the shared row.
void CAudioParam::loadElement(int32_t group, int32_t element, bool replaceRest, CAudioParamLock* outer,
                              const CAudioParamChangeContext& context)
{
    CAudioParamLock scope(lock, outer);
    const int32_t size = values.format().elementSize;
    const int32_t shared = values.sharedElementCount();

    CAudioParamChange change;
    change.group = group;
    change.first = 0;
    change.replaceRest = true;
    change.source = this;
    change.format = values.format();
    change.items = &values.items();

    // Group 0 takes the whole shared row, every other group is emptied (and reads the shared row).
    const auto wholeGroup = [&](int32_t g) {
        change.group = g;
        change.count = g == 0 ? shared : 0;
        change.values = change.count > 0 ? values.sharedRow() : nullptr;
        setValues(change, &scope, context);
    };

    if (group < 0) {
        // At least one round, so group 0 is set even when the parameter has no groups yet.
        const int32_t groups = values.groupCount() > 1 ? values.groupCount() : 1;
        for (int32_t g = 0; g < groups; ++g)
            wholeGroup(g);
        return;
    }

    const CAudioParamValueRow* defaultRow = info.defaultRow(0);
    const int32_t defaultSize = info.format.elementSize;
    // Whole entries in the default row: 6 values of size 2 make 3. Zero without a row, or with
    // size 0, which must not be divided by.
    const int32_t defaultElements = defaultRow != nullptr && defaultSize > 0 ? defaultRow->count() / defaultSize : 0;

    if (group == CAudioParamChange::kAllGroups) {
        // The default row's values and item ids belong to the info, so format and items must come
        // from there too.
        change.format = info.format;
        change.items = &info.items;
        if (element == -1) {
            change.count = defaultElements;
            change.values = defaultElements > 0 ? defaultRow->data() : nullptr;
            setValues(change, &scope, context);
            return;
        }
        // Element 0 starts the row afresh with the first default entry; calls for elements 1, 2
        // and so on then append to it.
        if (element <= 0) {
            change.count = defaultElements > 0 ? 1 : 0;
            change.values = defaultElements > 0 ? defaultRow->data() : nullptr;
            setValues(change, &scope, context);
            return;
        }
        if (element != shared) {
            logUnexpectedElement("Unexpected Element %i (expected %i), param '%s'.", element, shared, *name);
            return;
        }
        if (defaultElements == 0)
            return;
        // Past the end of the default row the first entry is used again: with 2 entries, element 1
        // takes entry 1 and element 2 takes entry 0.
        const int32_t index = element < defaultElements ? element : 0;
        const double* fallback = defaultRow->data() + static_cast<int64_t>(index) * defaultSize;
        CValueArray rebuilt;
        CAudioParamData rebuiltItems;
        appendValues(rebuilt, values.sharedRow(), shared * size);
        // The rebuilt row begins with the present shared row, so the current format and items
        // apply again.
        change.format = values.format();
        change.items = &values.items();
        if (change.format.holdsItems()) {
            // The copy keeps the ids of the shared row valid; the default's item comes from the
            // info's map and needs a new id.
            rebuiltItems.assign(values.items());
            rebuilt.append(rebuiltItems.addItemCopyOrEmpty(CAudioParamData::idFromValue(fallback[0]), info.items,
                                                           change.format.dataType));
            change.items = &rebuiltItems;
        } else {
            appendValues(rebuilt, fallback, size);
        }
        change.count = shared + 1;
        change.values = rebuilt.data();
        setValues(change, &scope, context);
        return;
    }

    if (element == -1) {
        wholeGroup(group);
        return;
    }
    // Element e takes the shared row's first element (not its element e). Without a shared row
    // there is nothing to take.
    if (shared == 0)
        return;
    change.first = element;
    change.count = 1;
    change.replaceRest = replaceRest;
    change.values = values.sharedRow();
    setValues(change, &scope, context);
}

} // namespace qor
