// CAudioParamConverterPreset: the converter of the factory tag "audio:cvt-preset", for a parameter
// that selects one of the presets of a stored preset list by index (the description's
// "paramcvt-corrscale", "store-name" "corrscale-presets").
//
// Items: read once, in init, from the preset list that the settings stores keep under the value
// name "store-name" with the type "alst" (a leading '/' names the global store, else the local
// one; both fall back to their embedded defaults). The list is an int32 bank count followed by
// banks; only the first bank is read. Each preset gives one item: its name after the first ':'
// (the whole name without one) as the full name, and as the short name the second ';'-separated
// piece of that (empty pieces dropped) when there are two or more, else the same text. Item i
// belongs to the value min + i. Later changes of the stored list do not reach the items.
//
// A stored list that cannot be read (too short, a bank cut off, a negative count) is logged and
// replaced by the store's embedded default of that name; when that cannot be read either, the
// converter has no items. init fails only when CObject::init does.
//
// Conversions as for the enumeration (CAudioParamConverterEnum.h), except that a converter
// without items shows every value as "Reserve".
//
// Threading: the store is read under its own lock during init, while the shared tree is built;
// afterwards the converter is read-only (see CAudioParamConverter).
#pragma once

#include "CAudioParamConverter.h"

#include "Core/CStringArray.h"

namespace qor {

class CByteBuffer;
class CInputStream;

class CAudioParamConverterPreset : public CAudioParamConverter {
public:
    // The create and registration functions of "audio:cvt-preset" (CObject's names only).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the items from the stored preset list named by "store-name".
    [[nodiscard]] CErrorTrace* init() override;

    double textToValue(const CAudioParamInfo& info, int32_t element, const CString& text, bool* ok) const override;
    double textToValueUnclamped(const CAudioParamInfo& info, int32_t element, const CString& text,
                                bool* ok) const override;
    CString valueToText(const CAudioParamInfo& info, int32_t element, double value, const CAudioParamData& items,
                        int32_t style) const override;
    // min + x (max - min), rounded half away from zero; not clamped.
    double normalizedToValue(const CAudioParamInfo& info, int32_t element, double x) const override;

    // Reads the preset names of one bank in its stream form (name, int32 preset count, presets of
    // name, int32 entry count and entries of key and byte buffer), appending each preset's name to
    // names. Every count and length is checked against the bytes that remain; a negative count
    // fails. On failure names holds the names read so far.
    [[nodiscard]] static CErrorTrace* readBankPresetNames(CInputStream& stream, CStringArray& names);

    CStringArray itemNames;
    CStringArray shortItemNames; // same count and order as itemNames

private:
    // Replaces both item lists by those of a preset list's bytes (an int32 bank count, then the
    // first bank); a count of 0 or less gives no items. On failure the lists are left unchanged.
    [[nodiscard]] CErrorTrace* fillItems(const CByteBuffer& list);
};

} // namespace qor
