// The two operations of CAudioParamInfo that read a definition's texts (declared in
// CAudioParamInfo.h): the per-element ranges and the default rows. Only a parameter definition's
// init uses them, while the shared tree is built.
#include "CAudioParamInfo.h"

#include "Converters/CAudioParamConverter.h"

#include "Core/CErrorTrace.h"

namespace qor {

namespace {

// Upper end of the range given to each element of string and raw data, whose values are item ids
// held as doubles.
constexpr double kItemIdMaximum = 8388608.0;

// Shared by three refusals in parseDefValues: an empty value, a value past the element size and a
// value without an accepting converter.
const char* const kParseError = "@qorstr_CAudioParamInfo_parseDefValues_Error Default values parsing error.";

// Null when element has no converter. convertMinMaxValues then takes 0.0, parseDefValues reports a
// parse error.
const CAudioParamConverter* converterOf(const CAudioParamInfo& info, int32_t element)
{
    if (element < 0 || element >= info.converters.count())
        return nullptr;
    return info.converters.getAs<CAudioParamConverter>(element);
}

} // namespace

// Empties both arrays first, then fills all minima before any maximum, because the maximum loop
// compares with the minimum of the same element. Too few maximum pieces therefore leave minValues
// full and maxValues empty.
CErrorTrace* CAudioParamInfo::convertMinMaxValues(const CString& minText, const CString& maxText)
{
    const int32_t size = format.elementSize;
    minValues.setCount(0);
    maxValues.setCount(0);
    // Ids have a fixed range, so for string and raw data neither text is looked at.
    if (format.holdsItems()) {
        for (int32_t e = 0; e < size; ++e) {
            minValues.append(0.0);
            maxValues.append(kItemIdMaximum);
        }
        return nullptr;
    }

    CStringArray pieces;
    minText.split(pieces, ' ', true);
    if (pieces.count() < size)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMin Not enough minimum values "
                           "defined %1 (should be %2).",
                           CString::fromInt(pieces.count()), CString::fromInt(size));
    for (int32_t e = 0; e < size; ++e) {
        const CAudioParamConverter* converter = converterOf(*this, e);
        // No success flag is passed, so just the returned number counts here. An element without a
        // converter gets 0.0 at both ends and is stopped by the difference test below.
        minValues.append(converter != nullptr ? converter->textToValueUnclamped(*this, e, pieces[e], nullptr) : 0.0);
    }

    maxText.split(pieces, ' ', true);
    if (pieces.count() < size)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           "@qorstr_CAudioParamInfo_convertMinMaxValues_NotEnoughMax Not enough maximum values "
                           "defined %1 (should be %2).",
                           CString::fromInt(pieces.count()), CString::fromInt(size));
    for (int32_t e = 0; e < size; ++e) {
        const CAudioParamConverter* converter = converterOf(*this, e);
        maxValues.append(converter != nullptr ? converter->textToValueUnclamped(*this, e, pieces[e], nullptr) : 0.0);
        // Tests for an exact zero difference; minimum 1 with maximum 0 gives -1 and passes.
        if (maxValues.get(e) - minValues.get(e) == 0.0)
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioParamInfo_convertMinMaxValues_Zero Zero default min-max values "
                               "difference detected in element %1.",
                               CString::fromInt(e));
    }
    return nullptr;
}

// One pass over the text, with row, entry and element saying where the next value goes. With
// elementSize 2, "0 1,2 3;4 5" gives row 0 the values 0, 1, 2, 3 and row 1 the values 4, 5.
CErrorTrace* CAudioParamInfo::parseDefValues(const CString& text)
{
    const int32_t size = format.elementSize;
    const int length = text.length();
    int position = 0;
    int row = 0;
    int entry = 0;
    int32_t element = 0;
    for (;;) {
        // A value's text ends at ',' or ';', at a blank when entries hold several values, or at
        // the end of the text (which counts as ';').
        const int start = position;
        while (position < length) {
            const unsigned c = text.charAt(position);
            if (c == ',' || c == ';' || (c == ' ' && size > 1))
                break;
            ++position;
        }
        const unsigned separator = position < length ? text.charAt(position) : ';';
        // Kept apart from separator, since a real ';' asks for another row: "1;" goes round again,
        // finds an empty value and fails.
        const bool atEnd = position >= length;
        // The first test catches an empty text, doubled separators and a trailing one; the second
        // a third value in "1 2 3" with elementSize 2.
        if (position == start || element >= size)
            return appendError(nullptr, QOR_HERE, g_emptyString, kParseError);

        const CString valueText = text.mid(start, position - start);
        double value = 0.0;
        if (format.dataType == CAudioParamFormat::kString) {
            value = items.addString(valueText);
        } else if (format.dataType == CAudioParamFormat::kRaw) {
            // The text of a raw value is not used, yet it must not be empty.
            value = items.addEmptyRaw();
        } else {
            const CAudioParamConverter* converter = converterOf(*this, element);
            bool ok = false;
            if (converter != nullptr)
                value = converter->textToValueUnclamped(*this, element, valueText, &ok);
            if (!ok)
                return appendError(nullptr, QOR_HERE, g_emptyString, kParseError);
        }

        // row grows by one at a time, so one new row is enough.
        if (defaultRows.count() <= row)
            setDefaultRowCount(row + 1);
        CAudioParamValueRow& values = *defaultRows.at(row);
        // Sized for the whole entry at its first element, so the index below stays in range: entry
        // 1 of size 2 needs 4 values and writes 2 and 3.
        if (element == 0)
            values.setCount((entry + 1) * size);
        values[entry * size + element] = value;

        // Only a blank may follow an element that is not the last. With elementSize 2, "0 1,2"
        // fails at pos 5, after the 2 has been stored.
        if (separator != ' ' && element + 1 != size)
            return appendError(nullptr, QOR_HERE, g_emptyString,
                               "@qorstr_CAudioParamInfo_parseDefValues_NoElements Not enough default elements at "
                               "pos %1.",
                               CString::fromInt(position));
        if (atEnd)
            return nullptr;
        if (separator == ' ') {
            ++element;
        } else if (separator == ',') {
            element = 0;
            ++entry;
        } else {
            element = 0;
            entry = 0;
            ++row;
        }
        ++position;
    }
}

} // namespace qor
