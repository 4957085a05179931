// CSectorMap: the grid of 128 x 128 pixel sectors of one window. Each sector owns its tile (a
// CLinearBitmapDC, copied to the window on paint), a cached background (the tile as drawn by the
// views below the sector's first dynamic view), a dirty rectangle and the views that overlap it,
// by z-index. The renderer redraws only dirty sectors, and within a sector whose background is
// valid only the dirty rectangle; the input side finds the view under a point among the views of
// one sector.
//
// Sector (c, r) shows the window pixels 128 c to 128 c + 127 and 128 r to 128 r + 127; it is number
// c + r x columns. The sector range of a rectangle (getSectorRange) is empty for a width or height
// below 0.00001 or an empty grid; otherwise its pixel edges round(x), round(x + width - 1) (and the
// same for y), rounded half away from zero, limited to 0 and shifted right by 7, and limited to the
// last column or row.
//
// Ownership: the map belongs to its window's root view, which makes it (empty) and deletes it; the
// renderer points to it. The views are not owned: a view files itself when its window rectangle
// changes (updateView) and leaves when it is detached (removeView).
//
// Threading: no lock; used on the window's thread only.
#pragma once

#include "CLinearBitmap.h"
#include "CLinearBitmapDC.h"
#include "CRealRect.h"

#include "Audio/CInlineArray.h"
#include "Core/CMapTypes.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CView;

class CSectorMap {
public:
    static constexpr int32_t kSectorSize = 128;
    static constexpr int32_t kSectorShift = 7;

    // A growable list of sector indices (room for 8 in place, growth 2n + 1).
    using CIndexList = CInlineArray<int32_t, 8>;

    class CSector {
    public:
        CSector() = default;
        CSector(const CSector&) = delete;
        CSector& operator=(const CSector&) = delete;

        CLinearBitmapDC tile;
        CRealRect dirty; // window coordinates; empty when width or height is below 0.00001
        bool backgroundValid = false;
        // A static view below the dynamic ones changed inside the dirty rectangle: the background
        // holds outside it only, and the pass draws the rectangle again from the bottom.
        bool backgroundStale = false;
        CLinearBitmap background;
        // z-index -> the views of that z-index that overlap the sector, in filing order (not owned).
        CIdArrayMap viewsByZIndex;
        // Scratch list of the render pass: the views to draw, in drawing order.
        CPtrArray drawList;
    };

    // An empty grid: no columns, no rows, no sectors.
    CSectorMap() = default;
    // Deletes every sector.
    ~CSectorMap();
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;

    // The sector range of a rectangle (see above); empty as first 0, last -1 in both directions.
    void getSectorRange(const CRealRect& rect, int32_t& firstColumn, int32_t& lastColumn, int32_t& firstRow,
                        int32_t& lastRow) const;
    // Whether the view is static and lies below every dynamic view of the sector: walking the
    // sector's visible views in drawing order, the view itself comes before any dynamic one. False
    // for a dynamic or invisible view and for one not filed in the sector.
    bool isInBackground(int32_t index, const CView* view) const;
    // Marks every sector of the rectangle's range dirty for the view: a sector where the view is in
    // the background has its background stale (inside the dirty rectangle); the rectangle joins
    // each sector's dirty rectangle.
    void invalidateRect(const CRealRect& rect, const CView* view);
    // Files the view in the sectors of its new rectangle and takes it out of those that only the old
    // one covered (marking them as removeView does); the old rectangle's sectors get it as dirty
    // rectangle. Equal ranges: only that marking.
    void updateView(CView* view, const CRealRect& oldRect, const CRealRect& newRect);
    // Takes the view (its first filing) out of every sector of the rectangle where its z-index has
    // a list, marking those sectors dirty for it (background test first). Other sectors: nothing.
    void removeView(const CView* view, const CRealRect& rect);
    // Rebuilds the grid for a window of width x height pixels: (round(width) >> 7) + 1 columns and
    // as many rows from the height; the same grid: nothing. Sectors that keep their cell and are
    // neither in the new last column nor in the new last row are kept; the others are made anew
    // (tile and background 128 x 128, the root view's tree filed, dirty). No sector keeps its
    // background. While it runs, isRebuilding is set. A tile that cannot be made returns its chain
    // with location lines for the sector and the rebuild; the grid is then left as it was before
    // the call (its old sectors, columns and rows) and the flag is cleared.
    CErrorTrace* resize(CView* rootView, double width, double height);
    // Files the view and its descendant views in sector (column, row) where their rectangles touch
    // it, each appended to the list of its z-index.
    void addViewTree(int32_t column, int32_t row, CView* view);
    // The view under a point in window coordinates (see the cpp for the rules), or null.
    CView* getViewAt(double x, double y, bool forHint);

    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }
    int32_t sectorCount() const { return m_sectors.count(); }
    CSector* sector(int32_t index) const { return m_sectors.getAs<CSector>(index); }
    bool isRebuilding() const { return m_rebuilding; }

    // Sectors marked dirty since the last render pass (each once, in the order they became dirty)
    // and the tiles that pass redrew, to be invalidated in the window.
    CIndexList dirtySectors;
    CIndexList tilesToInvalidate;

private:
    // Background test (a view in the background makes the background stale), then the rectangle
    // into the dirty rectangle, then the index into the dirty list.
    void markDirty(int32_t index, const CView* view, const CRealRect& rect);
    void addDirtyIndex(int32_t index);
    // Takes the view's first filing out of the sector's list of its z-index; false when the sector
    // has no list for that z-index (nothing marked then).
    bool unfile(int32_t index, const CView* view, const CRealRect& rect);
    void file(int32_t index, CView* view);

    bool m_rebuilding = false;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    CPtrArray m_sectors; // owned CSector*, column-major within rows: index c + r x columns
};

} // namespace qor
