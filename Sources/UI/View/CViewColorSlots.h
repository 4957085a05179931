// CViewColorSlots: a view's table of colour slots and image slots, resolved through the active
// palette once per colour state ("row") in which the view is drawn.
//
// Names. A slot's colour name in a row: the base colour name followed by the slot name (or, for a
// slot name starting with "/", the rest of that name alone), then "_" and the row name unless the
// row is the plain state (row 0, empty name). With base "Panel": slot "" row "" is "Panel", slot
// "Text" row "Hover" is "PanelText_Hover".
//
// Resolving is lazy: the colours are looked up again at the next getColor, getImageColor or
// resolve when the changed flag is set or when the root table's palette or dynamic palette is not
// the one this table resolved with, so a palette switch at the root reaches every table of the
// window without being pushed. A lookup uses the palette when there is one, else the dynamic
// palette; names that it lacks give its default colour (and its own debug line).
//
// Indexes. Colour j of row r is entry j + r x (slot count); getColor and getImageColor bound the
// index by the whole array only, so an index at or above the slot count reads a later row's slot.
// Indexes outside the array and negative ones write "WRONG COLOR INDEX %i" or "WRONG SLOT INDEX %i"
// and give the default colour. defineSlot and defineImageSlot ignore a negative index and refuse
// one above kMaxSlotIndex (a description can name any number; tables stay small).
//
// Ownership: the colours belong to the palettes; the table is owned by its view, or by another view
// whose table it shares. Threading: the window's thread.
#pragma once

#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

class CColor;
class CDynamicPalette;
class CPalette;

class CViewColorSlots {
public:
    static constexpr int32_t kMaxSlotIndex = 255;

    // One empty slot name in each list and one row, the plain state; changed flag set.
    CViewColorSlots();
    ~CViewColorSlots() = default;
    CViewColorSlots(const CViewColorSlots&) = delete;
    CViewColorSlots& operator=(const CViewColorSlots&) = delete;

    // Defines colour slot i (image slot i): grows the list with empty names up to i, renames the
    // slot; either sets the changed flag. The same name again changes nothing.
    void defineSlot(int32_t index, const CString& name);
    void defineImageSlot(int32_t index, const CString& name);
    // The colour of slot i in the current row (see Indexes); null only without any palette.
    CColor* getColor(int32_t index);
    CColor* getImageColor(int32_t index);
    // Brings the cached colours up to date (see Resolving). Writes "RootColors IS NULL" without a
    // root table and "PALETTE IS NULL" (keeping the old colours) without either palette.
    void resolve();
    // Makes the row of that colour state current, appending it (and setting the changed flag) the
    // first time it is asked for.
    void selectRow(const CString& state);
    // Replaces the base colour name; a different name sets the changed flag.
    void setBaseName(const CString& name);
    // The default colour of the palette in use (dynamic palette's without one); null without both.
    CColor* defaultColor() const;

    int32_t slotCount() const { return slotNames.count(); }
    int32_t imageSlotCount() const { return imageSlotNames.count(); }
    int32_t rowCount() const { return rowNames.count(); }

    CString baseName;
    CPtrArray colors; // CColor*, not owned
    CStringArray slotNames;
    CStringArray imageSlotNames;
    CStringArray rowNames;
    int32_t currentRow = 0;
    CColor* disabledColor = nullptr;
    CColor* disabledTextColor = nullptr;
    CDynamicPalette* dynamicPalette = nullptr;
    double gradientPhase = 0.0;
    bool changed = true;
    CPalette* palette = nullptr;
    CViewColorSlots* rootTable = nullptr;
    CPtrArray imageColors; // CColor*, not owned

private:
    static void define(CStringArray& names, int32_t index, const CString& name, bool& changed);
    CColor* lookup(const CString& name, double phase) const;
    void resolveList(const CStringArray& names, CPtrArray& out) const;
    CColor* pick(const CPtrArray& list, int32_t count, int32_t index, const char* pattern);
};

} // namespace qor
