// CAudioParamInfo: the definition data of one parameter: its value format, five behaviour flags,
// names, one converter per element with that element's internal minimum and maximum, and the
// default rows with the items that string and raw defaults name. Values are internal values.
//
// Held by value: by a parameter definition (filled once, read-only afterwards), by a live
// parameter (CAudioParam::define copies a definition's info into it, under the parameter's lock)
// and by the editor-side listeners (load). The converters are objects of the shared tree and are
// never owned; everything else is.
//
// Info set (stream form, little-endian, flags as int32 1/0, strings as stream strings, doubles as
// IEEE 754 binary64): set version (1; an info that is not defined writes 0 and nothing else),
// isGlobal, isStorable, isPersistent, isDiscrete, isUndoDisabled, visualName, name, registryName,
// elementSize N, dataType, isSingleGroup, isSingleElement, version; N times converter name, minimum,
// maximum; row count R; then float data: per row an int32 value count n and n doubles; string and
// raw data: an item map (CAudioParamData), then per row n and n int32 ids into that map.
//
// Threading: no lock; the holder guards the info.
#pragma once

#include "CAudioParamData.h"
#include "CAudioParamFormat.h"
#include "CInlineArray.h"

#include "Core/COwnedPtrArray.h"
#include "Core/CPlainArray.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

class CAudioParamConverter;
class CErrorTrace;
class CInputStream;
class COutputStream;

// One default row: whole entries of elementSize values (element e of entry k at k x elementSize +
// e); item ids held as doubles for string and raw data.
using CAudioParamValueRow = CInlineArray<double, 16>;

class CAudioParamInfo {
public:
    // Empty: not defined, element size 0, data type 0, version 0, flags false, no names, no rows,
    // empty item map.
    CAudioParamInfo() = default;
    CAudioParamInfo(const CAudioParamInfo&) = delete;
    CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;

    // Resolves converterNames in order from the shared root ("a.b", "/a.b" and "shared::a.b" alike)
    // and appends the converters to converters. An empty name or one that names no converter stops
    // with "Audio parameter converter '%1' not found." (those found before stay); fewer converters
    // than the element size fail with "Not enough converters defined %1 (should be %2).".
    [[nodiscard]] CErrorTrace* parseConverterNames();
    // Definition texts (CAudioParamInfoTexts.cpp; converters must be resolved first).
    // Fills minValues and maxValues, one per element: 0 and 8388608 for string and raw data;
    // for float data the first elementSize blank-separated pieces of each text, read by the
    // element's converter without its range. Fewer pieces, or a maximum equal to its minimum, fail.
    [[nodiscard]] CErrorTrace* convertMinMaxValues(const CString& minText, const CString& maxText);
    // Appends default rows: rows separated by ';', entries by ',', the elementSize values of an
    // entry by single blanks (a blank is part of the value when elementSize is 1). Float values go
    // through the element's converter; a string value becomes a new string item, a raw value a new
    // empty raw item. An empty value, a value beyond the element size or one the converter rejects
    // fails with the parsing error; an entry cut short with "Not enough default elements at pos %1."
    // (the separator's position, or the text's length at its end).
    [[nodiscard]] CErrorTrace* parseDefValues(const CString& text);
    // Resizes defaultRows to n rows (new rows empty, rows past n deleted). Negative n counts as 0.
    void setDefaultRowCount(int n);
    // Default row index, or null when there is none.
    const CAudioParamValueRow* defaultRow(int index) const;

    // Writes the info set. String and raw rows: each value's item is copied into a fresh map under
    // the ids 1, 2, ... in row order; that map precedes the rows.
    [[nodiscard]] CErrorTrace* save(COutputStream& stream) const;
    // Reads an info set into this info. Version 0: success, isDefined false, nothing else changed.
    // Another version than 0 and 1 fails ("Unsupported data set version %1."). The set is read into
    // a temporary info and replaces this one only when it was read completely; after any failure
    // this info is unchanged except that isDefined is false. Negative counts, counts beyond the
    // bytes left, non-finite numbers and ids missing from the set's item map are refused.
    [[nodiscard]] CErrorTrace* load(CInputStream& stream);
    // Becomes a deep copy of other; converters are copied as shared pointers, item ids keep their
    // numbers.
    void assign(const CAudioParamInfo& other);

    bool isDefined = false;
    CAudioParamFormat format;
    bool isGlobal = false;
    bool isStorable = false;
    bool isPersistent = false;
    bool isDiscrete = false;
    bool isUndoDisabled = false;
    CString visualName;
    CString name;         // full name of the definition object
    CString registryName; // object path of a parameter registry, or empty
    CStringArray converterNames;
    CPtrArray converters; // CAudioParamConverter*, not owned
    CPlainArray<double> maxValues;
    CPlainArray<double> minValues;
    COwnedPtrArray<CAudioParamValueRow> defaultRows;
    CAudioParamData items;
};

} // namespace qor
