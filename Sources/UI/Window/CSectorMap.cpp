/*
 * Files views into a grid of pixel tiles so that redraws and hit tests look at few of them.
 * getSectorRange turns a rectangle into a block of cells, and filing, removal and marking loop
 * over that block; the empty range 0 to -1 makes those loops do nothing. resize builds a new grid,
 * carries over sectors that keep their place and fills the fresh ones from the view tree.
 * getViewAt searches the lists of a single sector.
 */
#include "CSectorMap.h"

#include "UI/View/CView.h"

#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <vector>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CSectorMap";

bool inRange(int32_t column, int32_t row, int32_t c0, int32_t c1, int32_t r0, int32_t r1)
{
    return column >= c0 && column <= c1 && row >= r0 && row <= r1;
}

// The z-index keys of a sector's views, ascending (the drawing order of the keys).
std::vector<int32_t> zIndexKeys(const CIdArrayMap& map)
{
    std::vector<int32_t> keys;
    for (auto it = map.begin(); it != map.end(); ++it)
        keys.push_back(it->key);
    return keys;
}

} // namespace

CSectorMap::~CSectorMap()
{
    for (int i = 0; i < m_sectors.count(); ++i)
        delete sector(i);
}

void CSectorMap::getSectorRange(const CRealRect& rect, int32_t& firstColumn, int32_t& lastColumn, int32_t& firstRow,
                                int32_t& lastRow) const
{
    firstColumn = 0;
    lastColumn = -1;
    firstRow = 0;
    lastRow = -1;
    if (rect.isEmpty() || m_columns <= 0 || m_rows <= 0)
        return;
    // Both ends clamp into the grid, so a rectangle wholly outside the window still gets the
    // border cells nearest to it rather than an empty range. The last pixel is edge plus size
    // minus 1: x 100 and width 200 cover pixels 100 to 299, thus columns 0 to 2, while x 0 with
    // width 128 stays in column 0.
    auto cell = [](double edge, int32_t count) {
        const int32_t pixel = std::max(0, roundHalfAwayToInt32(edge));
        return std::min(pixel >> kSectorShift, count - 1);
    };
    firstColumn = cell(rect.x, m_columns);
    lastColumn = cell(rect.x + rect.width - 1.0, m_columns);
    firstRow = cell(rect.y, m_rows);
    lastRow = cell(rect.y + rect.height - 1.0, m_rows);
}

bool CSectorMap::isInBackground(int32_t index, const CView* view) const
{
    if (view->isDynamic || index < 0 || index >= m_sectors.count())
        return false;
    const CIdArrayMap& views = sector(index)->viewsByZIndex;
    for (auto it = views.begin(); it != views.end(); ++it) {
        for (void* entry : it->value) {
            const CView* other = static_cast<const CView*>(entry);
            // Invisible views are skipped before the dynamic test, so a hidden dynamic view does
            // not end the background.
            if (!other->isAreaVisible)
                continue;
            if (other->isDynamic)
                return false;
            if (other == view)
                return true;
        }
    }
    return false;
}

void CSectorMap::addDirtyIndex(int32_t index)
{
    for (int32_t dirty : dirtySectors) {
        if (dirty == index)
            return;
    }
    dirtySectors.append(index);
}

void CSectorMap::markDirty(int32_t index, const CView* view, const CRealRect& rect)
{
    CSector* target = sector(index);
    // A change of the background stays inside the view's rectangle: the rest of the tile and of
    // its background hold.
    if (isInBackground(index, view))
        target->backgroundStale = true;
    target->dirty = target->dirty.united(rect);
    addDirtyIndex(index);
}

void CSectorMap::invalidateRect(const CRealRect& rect, const CView* view)
{
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c)
            markDirty(c + r * m_columns, view, rect);
    }
}

bool CSectorMap::unfile(int32_t index, const CView* view, const CRealRect& rect)
{
    // The list is looked up by the view's present z-index, so a view has to leave under the same
    // z-index it was filed with; under another key it is not found and its pointer stays in the
    // sector.
    CIdArrayMap::CNode* node = sector(index)->viewsByZIndex.find(view->zIndex);
    if (node == nullptr)
        return false;
    const int position = node->value.indexOf(view);
    if (position < 0)
        return false;
    // Marking comes before the removal, because isInBackground finds the view by walking these
    // same lists; once removed, it would not count as background and backgroundStale would stay
    // unset.
    markDirty(index, view, rect);
    node->value.removeAt(position);
    return true;
}

void CSectorMap::file(int32_t index, CView* view)
{
    CPtrArray& list = sector(index)->viewsByZIndex.findOrInsert(view->zIndex)->value;
    if (list.indexOf(view) < 0)
        list.append(view);
}

void CSectorMap::removeView(const CView* view, const CRealRect& rect)
{
    int32_t c0, c1, r0, r1;
    getSectorRange(rect, c0, c1, r0, r1);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c)
            unfile(c + r * m_columns, view, rect);
    }
}

void CSectorMap::updateView(CView* view, const CRealRect& oldRect, const CRealRect& newRect)
{
    int32_t oc0, oc1, or0, or1, nc0, nc1, nr0, nr1;
    getSectorRange(oldRect, oc0, oc1, or0, or1);
    getSectorRange(newRect, nc0, nc1, nr0, nr1);
    for (int32_t r = or0; r <= or1; ++r) {
        for (int32_t c = oc0; c <= oc1; ++c) {
            CSector* target = sector(c + r * m_columns);
            target->dirty = target->dirty.united(oldRect);
            addDirtyIndex(c + r * m_columns);
        }
    }
    if (oc0 == nc0 && oc1 == nc1 && or0 == nr0 && or1 == nr1)
        return;
    // Cells in both ranges keep their filing and so their place in the list's order. Moving from
    // columns 0 to 2 to columns 1 to 3 files the view in 3 and takes it out of 0.
    for (int32_t r = nr0; r <= nr1; ++r) {
        for (int32_t c = nc0; c <= nc1; ++c) {
            if (!inRange(c, r, oc0, oc1, or0, or1))
                file(c + r * m_columns, view);
        }
    }
    for (int32_t r = or0; r <= or1; ++r) {
        for (int32_t c = oc0; c <= oc1; ++c) {
            if (!inRange(c, r, nc0, nc1, nr0, nr1))
                unfile(c + r * m_columns, view, oldRect);
        }
    }
}

CErrorTrace* CSectorMap::resize(CView* rootView, double width, double height)
{
    // The added 1 leaves at least one cell even for size 0. Width 1000 gives 1000 >> 7 = 7, so 8
    // columns; 1024 gives 9.
    const int32_t columns = (std::max(0, roundHalfAwayToInt32(width)) >> kSectorShift) + 1;
    const int32_t rows = (std::max(0, roundHalfAwayToInt32(height)) >> kSectorShift) + 1;
    if (columns == m_columns && rows == m_rows)
        return nullptr;
    m_rebuilding = true;

    // The new grid is built aside; the old one stays untouched until every new sector exists.
    const int64_t cells = int64_t(columns) * rows;
    std::vector<CSector*> grid(static_cast<size_t>(cells), nullptr);
    std::vector<int32_t> oldToNew(static_cast<size_t>(m_sectors.count()), -1);
    std::vector<int32_t> made;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t index = c + r * columns;
            // The new last column and row are made anew even where an old sector exists, since
            // getSectorRange clamps views beyond the edge into them. Shrinking from 10 columns to
            // 8 makes column 7 fresh, so it also takes views that were filed in 8 or 9 alone.
            if (c < m_columns && r < m_rows && c != columns - 1 && r != rows - 1) {
                grid[index] = sector(c + r * m_columns);
                oldToNew[c + r * m_columns] = index;
                continue;
            }
            CSector* fresh = new CSector();
            CErrorTrace* chain = fresh->tile.resize(kSectorSize, kSectorSize);
            if (chain == nullptr)
                chain = fresh->background.resize(kSectorSize, kSectorSize);
            if (chain != nullptr) {
                delete fresh;
                // Just the sectors made in this call are deleted; the other grid entries still
                // belong to m_sectors.
                for (int32_t i : made)
                    delete grid[i];
                m_rebuilding = false;
                chain = appendError(chain, CString(kSourcePath), __LINE__, g_emptyString, g_emptyString);
                return appendError(chain, CString(kSourcePath), __LINE__, g_emptyString, g_emptyString);
            }
            grid[index] = fresh;
            made.push_back(index);
        }
    }

    // Dropped sectors must go while m_sectors still holds their pointers, as the new grid
    // overwrites them below.
    for (int i = 0; i < m_sectors.count(); ++i) {
        if (oldToNew[i] < 0)
            delete sector(i);
    }
    // Dirty sectors that were kept follow their cell's new number; the others are gone.
    CIndexList dirty;
    // When 8 columns grow to 10, a kept sector with old index 9 (column 1, row 1) becomes 1 + 1 x
    // 10 = 11.
    for (int32_t index : dirtySectors) {
        if (index >= 0 && index < static_cast<int32_t>(oldToNew.size()) && oldToNew[index] >= 0)
            dirty.append(oldToNew[index]);
    }
    dirtySectors = dirty;
    m_sectors.setCount(static_cast<int>(cells));
    for (int64_t i = 0; i < cells; ++i) {
        *m_sectors.at(static_cast<int>(i)) = grid[i];
        grid[i]->backgroundValid = false;
    }
    m_columns = columns;
    m_rows = rows;
    // Filing waits until m_columns and m_rows hold the new size, because addViewTree uses them for
    // ranges and cell numbers. A fresh sector enters the dirty list with an empty dirty rectangle
    // and no valid background.
    for (int32_t index : made) {
        addViewTree(index % columns, index / columns, rootView);
        addDirtyIndex(index);
    }
    m_rebuilding = false;
    return nullptr;
}

void CSectorMap::addViewTree(int32_t column, int32_t row, CView* view)
{
    if (view == nullptr)
        return;
    int32_t c0, c1, r0, r1;
    getSectorRange(view->windowRect, c0, c1, r0, r1);
    // The append does not check for duplicates as file does, so the sector must not hold the view
    // yet. A parent is appended before its children, which puts children of the same z-index above
    // it.
    if (inRange(column, row, c0, c1, r0, r1))
        sector(column + row * m_columns)->viewsByZIndex.findOrInsert(view->zIndex)->value.append(view);
    for (int i = 0; i < view->children.count(); ++i) {
        CView* child = dynamic_cast<CView*>(view->children.getAs<CObject>(i));
        if (child != nullptr && child->parentView != nullptr)
            addViewTree(column, row, child);
    }
}

CView* CSectorMap::getViewAt(double x, double y, bool forHint)
{
    const int32_t px = roundHalfAwayToInt32(x);
    const int32_t py = roundHalfAwayToInt32(y);
    if (px < 0 || py < 0 || (px >> kSectorShift) >= m_columns || (py >> kSectorShift) >= m_rows)
        return nullptr;
    const CIdArrayMap& views = sector((px >> kSectorShift) + (py >> kSectorShift) * m_columns)->viewsByZIndex;
    const std::vector<int32_t> keys = zIndexKeys(views);
    CView* taken = nullptr;
    // Highest z-index first, and the last filed first within it: the reverse of the drawing order,
    // so the first hit is the topmost view.
    for (auto key = keys.rbegin(); key != keys.rend() && taken == nullptr; ++key) {
        const CPtrArray& list = views.find(*key)->value;
        for (int i = list.count() - 1; i >= 0; --i) {
            CView* view = list.getAs<CView>(i);
            const bool candidate = view->isAreaVisible && (!view->isDecorative || (forHint && !view->hint.isEmpty()));
            if (candidate && view->windowRect.contains(x, y)) {
                taken = view;
                break;
            }
        }
    }
    if (taken == nullptr)
        return nullptr;
    if (forHint) {
        while (taken != nullptr && taken->hint.isEmpty())
            taken = taken->parentView;
        if (taken == nullptr)
            return nullptr;
    }
    // The redirect is followed one step: the target's own redirect, hint and rectangle are not
    // looked at.
    if (CView* redirected = taken->redirectGetViewAt.resolve())
        return redirected;
    return taken;
}

} // namespace qor
