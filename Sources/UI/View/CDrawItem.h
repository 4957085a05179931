// CDrawItem: a rectangle through which a view paints, kept for every 128 x 128 sector it touches as
// that sector's part in tile pixels, so drawing into a tile clips with a few integer comparisons.
//
// A view's item 0 holds its clip rectangle and item 1 its total rectangle; items from 2 on belong
// to the view class. Every item but item 0 has item 0 as its clip item and never reaches outside
// it. Rectangles are window coordinates (doubles); edges are rounded to tenths of a pixel and then
// to whole pixels (halves away from zero) when the sectors are computed, and clamped to
// +-kMaxCoordinate (far beyond any window), so a rectangle of any size or a NaN edge neither
// overflows the pixel arithmetic nor asks for more than 512 x 512 sector entries.
//
// Ownership: the view owns its items; the clip item pointer is not owned. Threading: the window's
// thread.
#pragma once

#include "UI/Window/CIntRect.h"
#include "UI/Window/CRealRect.h"

#include "Audio/CInlineArray.h"

#include <cstdint>

namespace qor {

class CDrawItem {
public:
    static constexpr int32_t kSectorSize = 128;
    static constexpr int32_t kMaxCoordinate = 1 << 16;

    // Recomputes the clipped rectangle and the per-sector entries from the requested rectangle and
    // the clip item's clipped rectangle (call after either changed).
    void updateSectors();
    // The item's part of the sector (column, row) cut to clip (tile pixels): false when the item
    // does not touch that sector, its entry there is empty or clip is empty; true with a rectangle
    // that may still be empty when the entry lies beside clip.
    bool tileRect(int32_t column, int32_t row, const CIntRect& clip, CIntRect& out) const;

    CDrawItem* clipItem = nullptr;
    CRealRect clipped;
    int32_t columns = 0; // 0: the item covers nothing
    int32_t rows = 0;
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    CInlineArray<CIntRect, 2> entries; // row by row, columns x rows
    CRealRect requested;
};

} // namespace qor
