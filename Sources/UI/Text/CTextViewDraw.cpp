// The text view's paint: one tile (sector) at a time, from the document's line tree.
#include "CTextView.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CDynList.h"
#include "UI/View/CViewColorSlots.h"

#include "Other/CDynamicPalette.h"
#include "Other/CImage.h"
#include "Other/CPalette.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

int32_t nearest(double v)
{
    return static_cast<int32_t>(std::round(v));
}

} // namespace

bool CTextView::isSlotSet(int32_t slot)
{
    // A slot without a name of its own would read the base colour: it counts as not set.
    if (colorSlots == nullptr || slot < 0 || slot >= colorSlots->slotCount() || colorSlots->slotNames[slot].isEmpty())
        return false;
    const CColor* color = colorSlots->getColor(slot);
    return color != nullptr && color != colorSlots->defaultColor();
}

const CColor* CTextView::groupColor(const CString& group, const CImageLayer& layer)
{
    if (colorSlots == nullptr)
        return nullptr;
    CString name(group);
    if (layer.slot != 0) {
        name.appendC("[");
        name.append(CString::fromInt(layer.slot));
        name.appendC("]");
    }
    colorSlots->resolve();
    if (colorSlots->palette != nullptr) {
        const CColor* color = colorSlots->palette->findColor(name, 0.0);
        return color == colorSlots->palette->defaultColor ? nullptr : color;
    }
    if (colorSlots->dynamicPalette != nullptr) {
        const CColor* color = colorSlots->dynamicPalette->findColor(name, 0.0);
        return color == colorSlots->defaultColor() ? nullptr : color;
    }
    return nullptr;
}

void CTextView::paint()
{
    if (wrapper == nullptr || colorSlots == nullptr)
        return;
    CTextWrapper& doc = *wrapper;
    colorSlots->resolve();
    if (doc.selectedParagraph != -1 && isSlotSet(slotParagraphSelect) && !isDisabledInTree())
        fillItemRect(selectedParagraphItem, colorSlots->getColor(slotParagraphSelect), 255);
    if (isSlotSet(slotParagraphHover))
        fillItemRect(hoverItem, colorSlots->getColor(slotParagraphHover), 255);

    const double sectorLeft = paintOriginX;
    const double sectorRight = sectorLeft + paintWidth;
    const double top = paintOriginY - totalRect.y;
    const double bottom = top + paintHeight;
    const bool hasArrows = dynList != nullptr && listArrowLayer != nullptr;
    // What the view shows of its text: what it shows of itself, inside its inner borders, which keep
    // the text clear of what is drawn beside it (a drop-down arrow, a rounded end). A line that runs
    // past it shows only the letters that lie in it whole: a letter cut at the edge reads as another
    // letter (a cut "W" as a "V").
    double clipLeft = totalRect.x;
    double clipRight = totalRect.x + totalRect.width;
    if (area != nullptr) {
        clipLeft = std::max(area->clipRect.x, totalRect.x + area->var(CViewArea::VAR_INNER_LEFT));
        clipRight = std::min(area->clipRect.x + area->clipRect.width,
                             totalRect.x + totalRect.width - area->var(CViewArea::VAR_INNER_RIGHT));
    }
    // The lines that cross the tile: the first from the line tree, the rest along the line links
    // while their (centred) tops lie above the tile's bottom.
    for (const CTextLine* line = doc.lineFrom(top); line != nullptr && line->y < bottom; line = line->next) {
        if (line->paragraph == editedParagraph)
            continue;
        const CTextParagraph* paragraph = doc.getParagraph(line->paragraph);
        const double opacity = paragraph->isNotAvailable ? disabledParagraphOpacity : 1.0;
        const bool selected = line->paragraph == doc.selectedParagraph;
        double x = line->x + totalRect.x;
        const double lineTop = std::round(totalRect.y) + line->y;
        const double lineLeft = nearest(x);
        const bool isCut =
            !isScrollable && (lineLeft < std::floor(clipLeft) || lineLeft + line->width - 1.0 > std::ceil(clipRight));
        for (size_t g = 0; g < line->glyphs.size() && (g == 0 || !(x > sectorRight)); ++g) {
            const CTextGlyph& glyph = line->glyphs[g];
            // A glyph's advance holds one pixel of spacing after its ink.
            const bool isWhole = !isCut || (nearest(x) >= std::floor(clipLeft) &&
                                            nearest(x) + glyph.advance - 1.0 <= std::ceil(clipRight));
            if (glyph.range != nullptr && isWhole && x + glyph.advance >= sectorLeft) {
                const CString* group = nullptr;
                if (glyph.imageGroup >= 0 && glyph.imageGroup < paragraph->imageGroups.count())
                    group = paragraph->imageGroups.at(glyph.imageGroup);
                const int32_t gx = nearest(x);
                const int32_t gy = nearest(line->baselineShift + lineTop + glyph.yOffset);
                for (int k = 0; k < glyph.range->layers.count(); ++k) {
                    const CImageLayer& layer = glyph.range->layers[k];
                    const CColor* color = nullptr;
                    if (selected && glyph.isCharacter)
                        color = colorSlots->getColor(slotParagraphSelectText);
                    else if (glyph.imageGroup != -1)
                        color = group != nullptr ? groupColor(*group, layer) : groupColor(CString(), layer);
                    else
                        color = colorSlots->getColor(glyph.colorIndex + slotText);
                    drawImageLayerInItem(&layer, gx, gy, textItem, color, opacity, true, false);
                }
            }
            x += glyph.advance;
            if (glyph.isSpace)
                x += line->justifyGap;
        }
        if (hasArrows && dynList->getSubListId(dynListId, line->paragraph) != -1) {
            const double w = listArrowLayer->geometry.fullWidth;
            const double h = listArrowLayer->geometry.fullHeight;
            drawImageLayerInItem(listArrowLayer, nearest(totalRect.x + totalRect.width - w),
                                 nearest(line->y + line->baselineShift + (line->height - h) * 0.5 + totalRect.y),
                                 textItem, colorSlots->getColor(slotParagraphHover), 1.0, true, false);
        }
    }
    if (hasInvertedItems) {
        for (int32_t item : selectionItems)
            invertItemRect(item);
        invertItemRect(caretItem);
    }
}

} // namespace qor
