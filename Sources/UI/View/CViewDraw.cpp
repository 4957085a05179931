// CView's drawing: draw items, the tile paint with its opacity buffer and morph, and the drawing
// operations that view classes call from paint.
#include "CView.h"

#include "CDrawItem.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/Window/CSectorMap.h"
#include "UI/Layout/CViewArea.h"
#include "CViewColorSlots.h"

#include "Core/CLogListener.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageSet.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// From this opacity up, a view is painted straight into the tile instead of through the opacity
// buffer.
constexpr double kOpaqueFrom = 0.999;
constexpr double kInvisibleBelow = 0.001;
// A morph side whose weight is at or below this is not painted at all. At factor 0.995 the old
// state's weight is 0.005, so just the new state is drawn.
constexpr double kSkippedWeight = 0.01;

// Tiles of size w from x (after it was brought to the left of origin) until they pass origin +
// extent, counted by division: the start moves left by whole tiles until it lies at or before the
// origin, and the count runs until both the original tile and the origin + extent are covered.
void tileSpan(int32_t position, int32_t size, int32_t origin, int32_t extent, int64_t& start, int64_t& count)
{
    // The size must be positive, since it is a divisor. With position 0, size 50, origin 128 and
    // extent 128, x moves to 100, the first tile ends at 150 and three more are needed to reach
    // 256: start 100, count 4. With position 300, x stays, four tiles are added to its left and
    // the result is start 100, count 5. The sums are 64-bit so that positions near the int32
    // limits do not overflow.
    int64_t x = position;
    if (x < origin)
        x += int64_t(size) * ((int64_t(origin) - x) / size);
    const int64_t shifted = x > origin ? (x - origin + size - 1) / size : 0;
    int64_t end = x + size;
    const int64_t need = int64_t(origin) + extent;
    const int64_t extra = end < need ? (need - end + size - 1) / size : 0;
    start = x - shifted * size;
    count = shifted + 1 + extra;
}

} // namespace

// --- draw items ---------------------------------------------------------------------------------

int32_t CView::addItem()
{
    CDrawItem* added = new CDrawItem();
    // The first item has no clip item and bounds the others; paintBoundsInTile relies on this.
    if (!drawItems.isEmpty())
        added->clipItem = drawItems.getAs<CDrawItem>(0);
    drawItems.append(added);
    return drawItems.count() - 1;
}

CDrawItem* CView::item(int32_t index) const
{
    if (index < 0 || index >= drawItems.count())
        return nullptr;
    return drawItems.getAs<CDrawItem>(index);
}

// Takes a rectangle relative to the view and stores it offset by the view's total rectangle: x 5
// in a view at 100 becomes 105. Items up to fixedItemIndex cannot be changed here, and an unknown
// index is ignored.
void CView::setItemRect(int32_t index, const CRealRect& rect)
{
    CDrawItem* it = item(index);
    if (index <= fixedItemIndex || it == nullptr)
        return;
    it->requested = CRealRect{rect.x + totalRect.x, rect.y + totalRect.y, rect.width, rect.height};
    // The item's sectors follow from its requested rectangle, so they must be renewed after each
    // change to it.
    it->updateSectors();
}

// Empties the item but keeps it in the list, so the indexes of the other items stay valid.
void CView::clearItemRect(int32_t index)
{
    CDrawItem* it = item(index);
    if (index <= fixedItemIndex || it == nullptr)
        return;
    it->requested = CRealRect{};
    it->updateSectors();
}

// Relies on the tile position and clip that renderTile stores, so it has meaning just for the tile
// being painted. Code that asks about another tile passes the position itself, as
// paintBoundsInTile does.
bool CView::itemInTile(int32_t index, CIntRect& out) const
{
    const CDrawItem* it = item(index);
    return it != nullptr && it->tileRect(paintColumn, paintRow, paintClip, out);
}

// --- the tile paint -----------------------------------------------------------------------------

bool CView::prepareToPaint()
{
    return true;
}

bool CView::prepareToPaintOnce(int32_t renderCount)
{
    // A view can cover many tiles, yet prepareToPaint runs once per render: a count that is not
    // above the last one gets the stored answer. Counts must therefore rise from render to render.
    if (renderCount <= m_lastRenderCount)
        return m_paintAnswer;
    m_lastRenderCount = renderCount;
    m_paintAnswer = prepareToPaint();
    return m_paintAnswer;
}

void CView::paint() {}

bool CView::paintBoundsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect& out) const
{
    // Every other item is clipped by item 0, and every drawing operation stays inside an item.
    const CDrawItem* it = item(0);
    return it != nullptr && it->tileRect(column, row, clip, out) && !out.isEmpty();
}

// The base view claims no opaque area; a class that can vouch for one overrides this.
int32_t CView::opaqueRectsInTile(int32_t, int32_t, const CIntRect&, CIntRect*, int32_t)
{
    return 0;
}

// Sets up the range name, colour row and disabled flag as renderTile would, so that
// fillHidesBeneath and imageHidesBeneath can be asked outside a paint. It refuses whenever the
// result could not be judged from one state painted at full strength, or when the colour row
// belongs to another view's table. The negated comparisons also turn NaN into a refusal.
bool CView::selectStraightPaintState()
{
    if (!(windowRect.width > 0.1) || !(windowRect.height > 0.1) || !(cumulativeOpacity >= kOpaqueFrom) ||
        morphRunning || sharesColorSlots || sectorMap == nullptr || sectorMap->columns() <= 0)
        return false;
    drawingRangeName = fromState.imageRange;
    selectColorRow(fromState);
    disabledWhilePainting = isDisabledInTree();
    return true;
}

bool CView::fillHidesBeneath(const CColor* color)
{
    // Makes the same substitution as fillItemRect, so the answer is about the colour that will
    // really be painted.
    if (disabledWhilePainting && colorSlots != nullptr) {
        colorSlots->resolve();
        color = colorSlots->disabledColor;
    }
    return CLinearBitmap::fillAlpha(CColor::refOf(color), cumulativeDrawOpacity) == 255;
}

void CView::selectColorRow(const CVisualState& state)
{
    // A shared table's current row is the choice of the view that owns it; selecting one here
    // would change that view's colours.
    if (colorSlots != nullptr && !sharesColorSlots)
        colorSlots->selectRow(state.colorState);
}

void CView::paintState(const CVisualState& state)
{
    // The drawing operations called from paint read the range name and the current colour row, so
    // both must be in place first.
    drawingRangeName = state.imageRange;
    selectColorRow(state);
    paint();
}

void CView::xorRect(const CIntRect& rect)
{
    paintTarget->xorRect(rect, 255, 255, 255, 64);
}

// Paints the view's part of one tile. The target is the tile itself, or the opacity buffer for a
// translucent view; during a morph each state is painted in a buffer of its own and blended into
// that target. The drawing operations reach the pixels through paintTarget, which is switched
// along the way.
void CView::renderTile(CLinearBitmap& tile, int32_t sectorIndex, const CIntRect& clip)
{
    if (!(windowRect.width > 0.1) || !(windowRect.height > 0.1) || !(cumulativeOpacity >= kInvisibleBelow))
        return;
    if (sectorMap == nullptr || sectorMap->columns() <= 0)
        return;
    paintTarget = &tile;
    // Sectors are numbered row by row. With 5 columns, sector 13 is column 3, row 2, and its
    // origin is 384, 256.
    paintColumn = sectorIndex % sectorMap->columns();
    paintRow = sectorIndex / sectorMap->columns();
    paintOriginX = paintColumn * 128;
    paintOriginY = paintRow * 128;
    paintClip = clip;
    const bool throughBuffer = cumulativeOpacity < kOpaqueFrom && opacityBuffer != nullptr;
    if (throughBuffer) {
        // The buffer starts as a copy of what lies beneath, so pixels the view does not touch come
        // out unchanged when it is blended back.
        opacityBuffer->copyRect(tile, clip);
        paintTarget = opacityBuffer;
    }
    disabledWhilePainting = isDisabledInTree();
    if (morphRunning && morphFromBuffer != nullptr && morphToBuffer != nullptr) {
        // Remembers the tile or the opacity buffer, because paintTarget points to the morph
        // buffers during the two paints.
        CLinearBitmap* target = paintTarget;
        const double f = morphFactor;
        morphFromBuffer->copyRect(*target, clip);
        paintTarget = morphFromBuffer;
        drawingRangeName = fromState.imageRange;
        if (1.0 - f > kSkippedWeight) {
            paintState(fromState);
            target->blendRect(*morphFromBuffer, 1.0 - f, clip);
        }
        // Copied after the old state was blended in, so the new state is painted over that result
        // and not over the bare background.
        morphToBuffer->copyRect(*target, clip);
        paintTarget = morphToBuffer;
        drawingRangeName = toState.imageRange;
        if (f > kSkippedWeight) {
            paintState(toState);
            target->blendRect(*morphToBuffer, f, clip);
        }
        paintTarget = target;
    } else {
        paintState(fromState);
    }
    CIntRect marked;
    // Marked before the final blend, so the debug mark fades with the view.
    if (debugArea && itemInTile(fixedItemIndex, marked) && !marked.isEmpty())
        xorRect(marked);
    if (throughBuffer)
        tile.blendRect(*opacityBuffer, cumulativeOpacity, clip);
    paintTarget = &tile;
}

// --- drawing operations -------------------------------------------------------------------------

CColor* CView::layerColor(const CImageLayer& layer)
{
    if (colorSlots == nullptr)
        return nullptr;
    if (disabledWhilePainting) {
        // disabledColor is a plain field, so the table has to be brought up to date by hand;
        // getImageColor below does that itself.
        colorSlots->resolve();
        return colorSlots->disabledColor;
    }
    return colorSlots->getImageColor(layer.slot);
}

void CView::fillItemRect(int32_t index, const CColor* color, int32_t shade)
{
    CIntRect rect;
    if (paintTarget == nullptr || !itemInTile(index, rect))
        return;
    // In a disabled view the caller's colour gives way to the table's disabled colour, while the
    // shade and opacity still apply.
    if (disabledWhilePainting && colorSlots != nullptr) {
        colorSlots->resolve();
        color = colorSlots->disabledColor;
    }
    paintTarget->fillRect(rect, CColor::refOf(color), shade, cumulativeDrawOpacity);
}

void CView::invertItemRect(int32_t index)
{
    CIntRect rect;
    if (paintTarget == nullptr || !itemInTile(index, rect))
        return;
    xorRect(rect);
}

// Turns an image number into an image of the set, counted from the start of the range when
// useRange is set: image 2 in a range that starts at 10 is image 12. The range of the state being
// drawn goes before the view's own. A range that is not found is logged and the number then counts
// from the start of the set. A returned image has at least one layer, which is why callers read
// layers[0] unchecked.
const CImage* CView::rangeImage(int32_t image, bool useRange) const
{
    if (imageSet == nullptr)
        return nullptr;
    int64_t k = image;
    if (useRange) {
        const CString& range = drawingRangeName.isEmpty() ? imageRangeName : drawingRangeName;
        if (const CImageRange* found = imageSet->findRange(range))
            k += found->first;
        else if (!range.isEmpty())
            CImageSet::logRangeNotFound(range);
    }
    if (k < 0 || k >= imageSet->imageCount())
        return nullptr;
    const CImage* found = imageSet->image(static_cast<int32_t>(k));
    if (found == nullptr || found->layers.isEmpty())
        return nullptr;
    return found;
}

// Draws each layer of the image, clipped to the item's part of the tile. x and y are in window
// coordinates, like the items, and are brought into the tile by subtracting its origin. A
// direction that is not tiled keeps its single position.
void CView::drawImageSetRange(int32_t image, bool useRange, int32_t x, int32_t y, int32_t index, double opacity,
                              bool tileX, bool tileY, bool fullAlpha)
{
    const CImage* picture = rangeImage(image, useRange);
    CIntRect rect;
    if (picture == nullptr || paintTarget == nullptr || !itemInTile(index, rect))
        return;
    const double strength = opacity * cumulativeDrawOpacity;
    if (!tileX && !tileY) {
        for (int i = 0; i < picture->layers.count(); ++i) {
            const CImageLayer& layer = picture->layers[i];
            paintTarget->drawImageLayer(layer.toRef(), x - paintOriginX, y - paintOriginY, rect,
                                        CColor::refOf(layerColor(layer)), strength, fullAlpha);
        }
        return;
    }
    // The first layer's full size is the tiling step for all layers, which keeps them in register.
    const int32_t w = picture->layers[0].geometry.fullWidth;
    const int32_t h = picture->layers[0].geometry.fullHeight;
    if (w <= 0 || h <= 0)
        return;
    int64_t startX = x, columns = 1, startY = y, rows = 1;
    if (tileX)
        tileSpan(x, w, paintOriginX, paintWidth, startX, columns);
    if (tileY)
        tileSpan(y, h, paintOriginY, paintHeight, startY, rows);
    for (int i = 0; i < picture->layers.count(); ++i) {
        const CImageLayer& layer = picture->layers[i];
        // Colour and layer reference are the same for every repetition, so they are fetched once
        // per layer.
        const CColorRef color = CColor::refOf(layerColor(layer));
        const CImageLayerRef ref = layer.toRef();
        for (int64_t r = 0; r < rows; ++r) {
            for (int64_t c = 0; c < columns; ++c) {
                paintTarget->drawImageLayer(ref, static_cast<int32_t>(startX + c * w - paintOriginX),
                                            static_cast<int32_t>(startY + r * h - paintOriginY), rect, color, strength,
                                            fullAlpha);
            }
        }
    }
}

// Tells whether the image surely covers what lies beneath it in a tile, and where. It goes from
// the top layer down and gives the rectangle of the first opaque layer that reaches the item, in
// tile pixels; out is untouched when the answer is false.
bool CView::imageHidesBeneath(int32_t image, bool useRange, int32_t x, int32_t y, int32_t index, bool tileX, bool tileY,
                              bool fullAlpha, int32_t column, int32_t row, const CIntRect& clip, CIntRect& out)
{
    const CImage* picture = rangeImage(image, useRange);
    const CDrawItem* it = item(index);
    CIntRect itemRect;
    if (picture == nullptr || it == nullptr || !it->tileRect(column, row, clip, itemRect) || itemRect.isEmpty())
        return false;
    const int32_t periodX = picture->layers[0].geometry.fullWidth;
    const int32_t periodY = picture->layers[0].geometry.fullHeight;
    // Any opaque layer hides what was there before it; the layers after it blend over it.
    for (int i = picture->layers.count() - 1; i >= 0; --i) {
        const CImageLayer& layer = picture->layers[i];
        const CColorRef color = CColor::refOf(layerColor(layer));
        // A layer without four bytes per pixel takes its colour from the slot, so without shades
        // it cannot count as covering.
        if ((layer.bytesPerPixel != 4 && color.shades == nullptr) ||
            !CLinearBitmap::drawsLayerOpaquely(color, cumulativeDrawOpacity, fullAlpha) || !layer.isOpaque())
            continue;
        const CImageLayerGeometry& g = layer.geometry;
        // The layer's rectangle in tile pixels; a tiled direction reaches across the whole tile.
        int64_t left = int64_t(x) + g.x - int64_t(column) * CDrawItem::kSectorSize;
        int64_t right = left + g.width;
        int64_t top = int64_t(y) + g.y - int64_t(row) * CDrawItem::kSectorSize;
        int64_t bottom = top + g.height;
        if (tileX) {
            // A tiled layer covers the whole direction just when it fills the full step. With a
            // step of 64, offset 0 and width 64 pass; offset 2 and width 62 would leave a gap of 2
            // pixels in each repetition.
            if (periodX <= 0 || g.x > 0 || int64_t(g.x) + g.width < periodX)
                continue;
            left = itemRect.x;
            right = int64_t(itemRect.x) + itemRect.width;
        }
        if (tileY) {
            if (periodY <= 0 || g.y > 0 || int64_t(g.y) + g.height < periodY)
                continue;
            top = itemRect.y;
            bottom = int64_t(itemRect.y) + itemRect.height;
        }
        left = std::max<int64_t>(left, itemRect.x);
        top = std::max<int64_t>(top, itemRect.y);
        right = std::min<int64_t>(right, int64_t(itemRect.x) + itemRect.width);
        bottom = std::min<int64_t>(bottom, int64_t(itemRect.y) + itemRect.height);
        // An opaque layer that misses the item does not end the search, as a lower one may still
        // reach it.
        if (right <= left || bottom <= top)
            continue;
        out = CIntRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
        return true;
    }
    return false;
}

// Draws a single layer at window coordinates in the caller's colour. In a disabled view
// disabledText chooses which of the two disabled colours replaces it.
void CView::drawImageLayerInItem(const CImageLayer* layer, int32_t x, int32_t y, int32_t index, const CColor* color,
                                 double opacity, bool disabledText, bool fullAlpha)
{
    CIntRect rect;
    if (layer == nullptr || paintTarget == nullptr || !itemInTile(index, rect))
        return;
    if (disabledWhilePainting && colorSlots != nullptr) {
        colorSlots->resolve();
        color = disabledText ? colorSlots->disabledTextColor : colorSlots->disabledColor;
    }
    paintTarget->drawImageLayer(layer->toRef(), x - paintOriginX, y - paintOriginY, rect, CColor::refOf(color),
                                opacity * cumulativeDrawOpacity, fullAlpha);
}

// Strokes a line through x, y pairs with the selected brush, clipped to the fixed item. With
// xSorted the points must lie one pixel apart in x, because the point index is worked out from the
// distance to the first x; points that cannot touch the clip are then left out.
void CView::drawPolygon(const double* points, int32_t count, double opacity, const CColor* color, int32_t shade,
                        bool xSorted)
{
    CIntRect rect;
    if (selectedBrush == nullptr || points == nullptr || count <= 0 || paintTarget == nullptr ||
        !itemInTile(fixedItemIndex, rect))
        return;
    int64_t first = 0;
    int64_t n = count;
    if (xSorted) {
        const double fx = std::floor(points[0]);
        // Also refuses NaN and infinity, which must not reach the integer cast.
        if (!(std::fabs(fx) < 1e9))
            return;
        const int64_t x0 = static_cast<int64_t>(fx);
        const int64_t half = static_cast<int64_t>(std::ceil(selectedBrush->diameter * 0.5));
        // The limits are widened by half the brush, so strokes centred just outside the clip still
        // show. For clip 0 to 128, origin 256 and diameter 4 they are 253 and 388. With 1000
        // points from x 100, 153 are skipped and 135 kept, covering x 253 to 387.
        const int64_t right = int64_t(paintClip.x) + paintClip.width + paintOriginX + half + 2;
        if (x0 >= right)
            return;
        const int64_t left = int64_t(paintClip.x) + paintOriginX - half - 1;
        if (x0 < left) {
            first = left - x0;
            n -= first;
            if (n <= 0)
                return;
        }
        if (right < x0 + first + n)
            n = right - x0 - first;
    }
    // Each point is two doubles, hence the doubled offset. The negative origin moves the points
    // into the tile.
    paintTarget->strokePolyline(points + 2 * first, static_cast<int>(n), -paintOriginX, -paintOriginY,
                                selectedBrush->toRef(), rect, CColor::refOf(color), shade,
                                opacity * cumulativeDrawOpacity);
}

// Finds where to draw an image so that it sits aligned in an item: 0 centres, 1 goes to the right
// or bottom, and other values keep the left or top edge. The result is in the coordinates
// drawImageSetRange takes. Without an image or item the outputs keep their old values, so callers
// should set them beforehand.
void CView::getAlignedImageCoords(int32_t image, bool useRange, int32_t alignH, int32_t alignV, int32_t index,
                                  int32_t& outX, int32_t& outY)
{
    if (index == 0) {
        CString line("getAlignedImageCoords CLIP 0");
        if (!fullName.isEmpty()) {
            line.appendC(" // ");
            line.append(fullName);
        }
        logLine(line);
    }
    const CImage* picture = rangeImage(image, useRange);
    const CDrawItem* it = item(index);
    if (picture == nullptr || it == nullptr)
        return;
    const CImageLayerGeometry& g = picture->layers[0].geometry;
    double x = it->requested.x;
    double y = it->requested.y;
    if (alignH == 0)
        x += (it->requested.width - g.fullWidth) * 0.5;
    else if (alignH == 1)
        x += it->requested.width - g.fullWidth;
    if (alignV == 0)
        y += (it->requested.height - g.fullHeight) * 0.5;
    else if (alignV == 1)
        y += it->requested.height - g.fullHeight;
    // Clamped before the cast, because converting a double outside the int32 range is undefined.
    outX = static_cast<int32_t>(std::clamp(std::round(x), -2147483648.0, 2147483647.0));
    outY = static_cast<int32_t>(std::clamp(std::round(y), -2147483648.0, 2147483647.0));
}

// Gives the colour and shade that stand for an image, taken from its first layer alone. The
// disabled colour is not applied here; fillItemRect does that when the pair is used.
void CView::getRangeImageColor(int32_t image, bool useRange, const CColor*& color, int32_t& shade)
{
    const CImage* picture = rangeImage(image, useRange);
    if (picture == nullptr || colorSlots == nullptr) {
        color = nullptr;
        shade = 0;
        return;
    }
    const CImageLayer& layer = picture->layers[0];
    color = colorSlots->getColor(layer.slot);
    shade = static_cast<int32_t>(layer.shadeSample);
}

// Reports the first layer's full size, or 0 by 0 when there is no such image.
void CView::getImageSize(int32_t image, bool useRange, double& width, double& height)
{
    const CImage* picture = rangeImage(image, useRange);
    width = picture != nullptr ? picture->layers[0].geometry.fullWidth : 0.0;
    height = picture != nullptr ? picture->layers[0].geometry.fullHeight : 0.0;
}

} // namespace qor
