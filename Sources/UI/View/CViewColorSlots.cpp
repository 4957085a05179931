/*
 * Turns small slot numbers into palette colours by building names from a base, a slot and a state
 * row. The setters only record names and raise a shared changed flag; the palette lookups wait
 * until a colour is asked for. The getters go through pick, which calls resolve first and then
 * indexes the flat list of the current row. A bad index is logged and answered with the palette's
 * default colour, or null when there is no palette.
 */
#include "CViewColorSlots.h"

#include "Core/CLogListener.h"
#include "Other/CDynamicPalette.h"
#include "Other/CPalette.h"

#include <cstring>

namespace qor {

namespace {

const char kWrongColorIndex[] = "WRONG COLOR INDEX %i";
const char kWrongSlotIndex[] = "WRONG SLOT INDEX %i";

// The pattern with its "%i" replaced by the number.
void logIndexLine(const char* pattern, int32_t index)
{
    const char* mark = std::strstr(pattern, "%i");
    CString line;
    for (const char* p = pattern; *p != 0 && p != mark; ++p)
        line.appendChar(static_cast<unsigned char>(*p));
    line.append(CString::fromInt(index));
    if (mark != nullptr)
        line.appendC(mark + 2);
    logLine(line);
}

// A leading '/' makes the slot name absolute, so the base is dropped. With base "Btn" and row
// "Hover", slot "Text" gives "BtnText_Hover" and "/Red" gives "Red_Hover".
CString colorName(const CString& base, const CString& slot, const CString& row)
{
    CString name;
    if (!slot.isEmpty() && slot.charAt(0) == '/') {
        name = slot.mid(1, slot.length() - 1);
    } else {
        name = base;
        name.append(slot);
    }
    if (!row.isEmpty()) {
        name.appendC("_");
        name.append(row);
    }
    return name;
}

} // namespace

CViewColorSlots::CViewColorSlots()
{
    // Entry 0 of each list is the empty name, so row 0 adds no suffix and an unnamed slot resolves
    // to the base name alone.
    slotNames.add(CString());
    imageSlotNames.add(CString());
    rowNames.add(CString());
}

void CViewColorSlots::define(CStringArray& names, int32_t index, const CString& name, bool& changedFlag)
{
    if (index < 0 || index > kMaxSlotIndex)
        return;
    // Gaps are padded with empty names: index 3 on a one-entry list grows it to four. Growth alone
    // raises the flag, since the resolved lists must grow too.
    while (names.count() <= index) {
        names.add(CString());
        changedFlag = true;
    }
    if (*names.at(index) == name)
        return;
    *names.at(index) = name;
    changedFlag = true;
}

void CViewColorSlots::defineSlot(int32_t index, const CString& name)
{
    define(slotNames, index, name, changed);
}

void CViewColorSlots::defineImageSlot(int32_t index, const CString& name)
{
    define(imageSlotNames, index, name, changed);
}

void CViewColorSlots::selectRow(const CString& state)
{
    for (int i = 0; i < rowNames.count(); ++i) {
        if (rowNames[i] == state) {
            currentRow = i;
            return;
        }
    }
    // Only an unseen state forces a rebuild; known rows are already resolved, so switching to one
    // just moves the offset.
    rowNames.add(state);
    currentRow = rowNames.count() - 1;
    changed = true;
}

void CViewColorSlots::setBaseName(const CString& name)
{
    if (baseName == name)
        return;
    baseName = name;
    changed = true;
}

CColor* CViewColorSlots::lookup(const CString& name, double phase) const
{
    if (palette != nullptr)
        return palette->findColor(name, phase);
    return dynamicPalette->findColor(name, phase);
}

CColor* CViewColorSlots::defaultColor() const
{
    if (palette != nullptr)
        return palette->defaultColor;
    if (dynamicPalette != nullptr)
        return &dynamicPalette->defaultColor;
    return nullptr;
}

void CViewColorSlots::resolveList(const CStringArray& names, CPtrArray& out) const
{
    const int32_t count = names.count();
    out.setCount(count * rowNames.count());
    for (int r = 0; r < rowNames.count(); ++r) {
        for (int j = 0; j < count; ++j)
            *out.at(j + r * count) = lookup(colorName(baseName, names[j], rowNames[r]), gradientPhase);
    }
}

void CViewColorSlots::resolve()
{
    if (rootTable == nullptr) {
        logLine(CString("RootColors IS NULL"));
        return;
    }
    if (!changed && palette == rootTable->palette && dynamicPalette == rootTable->dynamicPalette)
        return;
    palette = rootTable->palette;
    dynamicPalette = rootTable->dynamicPalette;
    // Cleared before the null check, so a missing palette is logged once, not on each call; a
    // palette that appears later differs by pointer and triggers the rebuild.
    changed = false;
    if (palette == nullptr && dynamicPalette == nullptr) {
        logLine(CString("PALETTE IS NULL"));
        return;
    }
    resolveList(slotNames, colors);
    resolveList(imageSlotNames, imageColors);
    disabledColor = lookup(CString("Disabled"), 0.0);
    disabledTextColor = lookup(CString("DisabledText"), 0.0);
}

CColor* CViewColorSlots::pick(const CPtrArray& list, int32_t count, int32_t index, const char* pattern)
{
    resolve();
    // Same row-by-row layout as resolveList: with 3 slots, index 1 in row 2 is entry 7. The 64-bit
    // sum keeps a huge index from overflowing.
    const int64_t k = int64_t(index) + int64_t(currentRow) * count;
    if (index >= 0 && k >= 0 && k < list.count())
        return list.getAs<CColor>(static_cast<int>(k));
    logIndexLine(pattern, index);
    return defaultColor();
}

CColor* CViewColorSlots::getColor(int32_t index)
{
    return pick(colors, slotCount(), index, kWrongColorIndex);
}

CColor* CViewColorSlots::getImageColor(int32_t index)
{
    return pick(imageColors, imageSlotCount(), index, kWrongSlotIndex);
}

} // namespace qor
