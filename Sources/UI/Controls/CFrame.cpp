/*
 * Paints a view as a coloured fill, either alone or inside a three by three grid of border images.
 * An area update only marks the layout as pending; the next prepareToPaint computes the cell
 * rectangles and then the image coordinates, and paint draws from both. opaqueRectsInTile reads
 * the same stored layout to report which parts of a tile the frame hides. The border items exist
 * only when hasBorders was set at init, so each user of them checks that flag first, and
 * isDrawable holds back frames that are too small.
 */
#include "CFrame.h"

#include "Core/CErrorTrace.h"
#include "UI/View/CDrawItem.h"

#include <algorithm>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CFrame";

// Ties a grid cell to its picture in the image set and to the edges it is aligned with: -1 for
// left or top, 1 for right or bottom.
struct CCell {
    int32_t image; // -1: the centre
    int32_t alignH;
    int32_t alignV;
};

// [column][row]
constexpr CCell kCells[3][3] = {
    {{6, -1, -1}, {1, -1, -1}, {4, -1, 1}},
    {{3, -1, -1}, {-1, 0, 0}, {0, -1, 1}},
    {{7, 1, -1}, {2, 1, -1}, {5, 1, 1}},
};

// Selects the colour entry for the fill. The bottom right cell uses the same number as an image
// index, so the two uses must be kept apart when the table changes.
constexpr int32_t kFillImage = 5;

} // namespace

CObject* CFrame::create(CObjectClass* record)
{
    CFrame* object = new CFrame();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

CErrorTrace* CFrame::init()
{
    if (CErrorTrace* chain = CView::init())
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    hasBorders = getAttrBool("has-borders");
    isFixedFrame = getAttrBool("is-fixed-frame");
    isIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
    if (hasBorders) {
        // Adds nine items column by column, top to bottom, which matches the [column][row] order
        // of kCells and borderImageCoords.
        for (auto& column : borderItems) {
            for (int32_t& index : column)
                index = addItem();
        }
    }
    return nullptr;
}

CErrorTrace* CFrame::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return appendError(chain, CString(kSourcePath), __LINE__, fullName, g_emptyString);
    // Only marked here; several area updates before a paint then cost one layout.
    isLayoutPending = true;
    return nullptr;
}

bool CFrame::prepareToPaint()
{
    const CColor* color = nullptr;
    int32_t shade = 0;
    getRangeImageColor(kFillImage, true, color, shade);
    // Without borders there is nothing to lay out, and without a colour there is nothing to paint.
    if (!hasBorders)
        return color != nullptr;
    if (isLayoutPending) {
        isLayoutPending = false;
        // Rectangles first: the image coordinates are computed from the item rectangles set by
        // this call.
        updateBorderItems();
        updateBorderImageCoords();
    }
    return isDrawable;
}

void CFrame::updateBorderItems()
{
    // Cleared up front so that the early return for a tiny frame leaves nothing to paint, although
    // the items keep their former rectangles.
    isDrawable = false;
    const CRealRect frame = isFixedFrame ? windowRect : totalRect;
    const double w = frame.width;
    const double h = frame.height;
    if (w < 0.1 || h < 0.1)
        return;
    double size[8][2];
    for (int32_t i = 0; i < 8; ++i)
        getImageSize(i, true, size[i][0], size[i][1]);
    // The corner images set the border thickness, each side taking the larger of its two corners.
    // The edge images have no say in it.
    double left = std::max(size[4][0], size[6][0]);
    double right = std::max(size[7][0], size[5][0]);
    double top = std::max(size[7][1], size[6][1]);
    double bottom = std::max(size[4][1], size[5][1]);
    // Splits the shortage evenly: borders of 10 and 20 in a width of 24 lack 6, so they become 7
    // and 17 and the middle column gets 0. A border thinner than its share goes negative, and its
    // cells are then left empty below.
    if (w < left + right) {
        const double s = (left + right - w) / 2.0;
        left -= s;
        right -= s;
    }
    if (h < top + bottom) {
        const double s = (top + bottom - h) / 2.0;
        top -= s;
        bottom -= s;
    }
    const double xs[3] = {0.0, left, w - right};
    const double ws[3] = {left, w - left - right, right};
    const double ys[3] = {0.0, top, h - bottom};
    const double hs[3] = {top, h - top - bottom, bottom};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            CRealRect cell{};
            if (ws[c] > 0.1 && hs[r] > 0.1)
                cell = CRealRect{xs[c], ys[r], ws[c], hs[r]};
            // The top left cell alone decides whether the frame is drawn. If the left or top
            // border has shrunk to nothing, paint skips the other cells too.
            if (c == 0 && r == 0)
                isDrawable = !cell.isEmpty();
            // Cells are measured from the origin of totalRect, so a frame fixed to the window is
            // shifted by the distance between the two: window at 30 and total at 10 gives 20.
            if (isFixedFrame) {
                cell.x += windowRect.x - totalRect.x;
                cell.y += windowRect.y - totalRect.y;
            }
            setItemRect(borderItems[c][r], cell);
        }
    }
}

void CFrame::updateBorderImageCoords()
{
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            const CCell& cell = kCells[c][r];
            if (cell.image < 0)
                continue;
            getAlignedImageCoords(cell.image, true, cell.alignH, cell.alignV, borderItems[c][r],
                                  borderImageCoords[c][r][0], borderImageCoords[c][r][1]);
        }
    }
}

// Writes at most room rectangles to out and returns their number; 0 means nothing is reported as
// hidden. It uses the stored layout without refreshing it.
int32_t CFrame::opaqueRectsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect* out, int32_t room)
{
    if ((hasBorders && !isDrawable) || room <= 0 || !selectStraightPaintState())
        return 0;
    const CColor* color = nullptr;
    int32_t shade = 0;
    getRangeImageColor(kFillImage, true, color, shade);
    const bool fillHides = color != nullptr && fillHidesBeneath(color);
    if (!hasBorders) {
        const CDrawItem* fill = item(fixedItemIndex);
        return fillHides && fill != nullptr && fill->tileRect(column, row, clip, out[0]) && !out[0].isEmpty() ? 1 : 0;
    }
    CIntRect hidden[9];
    int32_t count = 0;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            const CCell& cell = kCells[c][r];
            CIntRect rect;
            bool hides = false;
            if (cell.image < 0) {
                const CDrawItem* fill = item(borderItems[c][r]);
                hides = fillHides && fill != nullptr && fill->tileRect(column, row, clip, rect);
            } else {
                // Takes the same coordinates and middle column and row flags as the
                // drawImageSetRange call in paint. Change both together, or the answer no longer
                // describes what is drawn.
                hides =
                    imageHidesBeneath(cell.image, true, borderImageCoords[c][r][0], borderImageCoords[c][r][1],
                                      borderItems[c][r], c == 1, r == 1, isIgnoreColorOpacity, column, row, clip, rect);
            }
            if (hides && !rect.isEmpty())
                hidden[count++] = rect;
        }
    }
    // Rectangles that share a side whole become one, until none do.
    for (bool joined = true; joined;) {
        joined = false;
        for (int32_t i = 0; i < count && !joined; ++i) {
            for (int32_t j = i + 1; j < count && !joined; ++j) {
                CIntRect& a = hidden[i];
                const CIntRect& b = hidden[j];
                // For example, {0, 0, 10, 5} and {0, 5, 10, 20} share their full width and meet at
                // y = 5, so they become {0, 0, 10, 25}.
                if (a.x == b.x && a.width == b.width && (a.y + a.height == b.y || b.y + b.height == a.y))
                    a = CIntRect{a.x, std::min(a.y, b.y), a.width, a.height + b.height};
                else if (a.y == b.y && a.height == b.height && (a.x + a.width == b.x || b.x + b.width == a.x))
                    a = CIntRect{std::min(a.x, b.x), a.y, a.width + b.width, a.height};
                else
                    continue;
                // The last rectangle fills the gap at j, which changes the order, so the scan
                // starts over. Each join lowers count by one, which is why the loop ends.
                hidden[j] = hidden[--count];
                joined = true;
            }
        }
    }
    // Surplus rectangles are dropped, so a small room makes the report cover less than is hidden,
    // never more.
    count = std::min(count, room);
    std::copy(hidden, hidden + count, out);
    return count;
}

void CFrame::paint()
{
    const CColor* color = nullptr;
    int32_t shade = 0;
    getRangeImageColor(kFillImage, true, color, shade);
    if (!hasBorders) {
        if (color != nullptr)
            fillItemRect(fixedItemIndex, color, shade);
        return;
    }
    if (!isDrawable)
        return;
    // The fill covers the centre cell only; the colour does not show behind the border images.
    if (color != nullptr)
        fillItemRect(borderItems[1][1], color, shade);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            const CCell& cell = kCells[c][r];
            if (cell.image < 0)
                continue;
            drawImageSetRange(cell.image, true, borderImageCoords[c][r][0], borderImageCoords[c][r][1],
                              borderItems[c][r], 1.0, c == 1, r == 1, isIgnoreColorOpacity);
        }
    }
}

} // namespace qor
