// CPalette: a colour scheme of the skin (a palette resource ".pal"): named colours, named colour
// ramps and a default colour. A ramp named N with k steps stands for the k colours "N|0" ..
// "N|k-1" of the colour map, picked by a position between 0 and 1.
//
// Stream layout (little-endian): int32 version (1; any other version reads successfully and leaves
// no colours); int32 colour count; per colour its name (stream string) and the colour (CColor.h);
// int32 ramp count; per ramp its name and its int32 step count. The writer emits both in ascending
// name order.
//
// Names compare by character code, case-sensitive, 8-bit and UTF-16 alike. Colours read from an
// embedded resource borrow their tables from its bytes.
//
// Threading: none of its own. Shared palettes are read once at start-up; lookups change nothing
// and may run on any editor thread.
#pragma once

#include "CColor.h"

#include "Core/CDataSet.h"
#include "Core/CMap.h"
#include "Core/CString.h"

namespace qor {

// Writes the miss line of a colour lookup to the debug log: "Color not found: '<name>'" followed by
// " // " and objectName when that is not empty (SkinLog.h).
void logColorNotFound(const CString& name, const CString& objectName);

// Colour name -> owned colour.
using CColorMap = CMap<CString, CColor*>;

class CPalette : public CDataSet {
public:
    // "plte" as a little-endian 32-bit value.
    static constexpr uint32_t kTypeCode = 1702128752u;

    CPalette() = default;
    // Deletes every colour and the default colour.
    ~CPalette() override;
    CPalette(const CPalette&) = delete;
    CPalette& operator=(const CPalette&) = delete;

    uint32_t getTypeCode() const override { return kTypeCode; }
    // Replaces the colours (the ramps of an earlier read that this one does not list stay), then
    // makes the default colour a copy of "Default" (zero ramps when the palette has none) and reads
    // the ramps. A failure returns its chain; what was stored before it stays.
    CErrorTrace* read(CInputStream& stream) override;
    CErrorTrace* write(COutputStream& stream) override;
    // Deletes every colour of the colour map.
    void clearColors();

    // The colour of a name; for a ramp of k steps the colour of step round(position x (k - 1)) (half
    // away from zero, not clamped). A name that is a colour is taken as one; a step that is not a
    // colour, or a name that is neither, is a miss: "Color not found: '<name>'" goes to the debug
    // log and the default colour is the answer (null before the first version-1 read). The colour
    // belongs to the palette.
    CColor* findColor(const CString& name, double position) const;

    CColor* defaultColor = nullptr;
    CColorMap colors;
    CMap<CString, int32_t> ramps;
};

} // namespace qor
