/*
 * Draws a view tree's layout on top of a finished picture. The walk goes depth first from the
 * root, and each visible view gets its frame and then its name before its children are visited.
 * Frames and text share one colour table, built on first use, and change nothing but the picture's
 * pixels.
 */
#include "CViewOutline.h"

#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "UI/Window/CLinearBitmap.h"
#include "UI/View/CView.h"

#include <algorithm>

namespace qor {

namespace {

// The outline colour: a magenta that no colour scheme of the skin uses, so outlines stand out
// over every scheme. Shade s maps to s/255 of it.
const CColor& outlineColor()
{
    static const CColor color = [] {
        CColor made;
        uint8_t* table = made.makeOwnTable();
        for (int s = 0; s < 256; ++s) {
            table[s] = static_cast<uint8_t>(s);                  // red
            // Green is scaled down in whole numbers: shade 255 gives 255 * 40 / 255 = 40, so full
            // strength is (255, 40, 255).
            table[256 + s] = static_cast<uint8_t>(s * 40 / 255); // green
            table[512 + s] = static_cast<uint8_t>(s);            // blue
        }
        return made;
    }();
    return color;
}

void drawOutline(CLinearBitmap& picture, const CRealRect& rect)
{
    // The edges are rounded, not the width, so views that touch share the same rounded edge: x
    // 10.4 and width 5.2 give left 10 and right 16.
    const int32_t left = roundHalfAwayToInt32(rect.x);
    const int32_t top = roundHalfAwayToInt32(rect.y);
    const int32_t right = roundHalfAwayToInt32(rect.x + rect.width);
    const int32_t bottom = roundHalfAwayToInt32(rect.y + rect.height);
    // A rectangle that rounds to no pixels gets no frame.
    if (right <= left || bottom <= top)
        return;
    const CColorRef color = outlineColor().toRef();
    picture.fillRect(CIntRect{left, top, right - left, 1}, color, 255, 1.0);
    picture.fillRect(CIntRect{left, bottom - 1, right - left, 1}, color, 255, 1.0);
    picture.fillRect(CIntRect{left, top, 1, bottom - top}, color, 255, 1.0);
    picture.fillRect(CIntRect{right - 1, top, 1, bottom - top}, color, 255, 1.0);
}

void drawTree(CLinearBitmap& picture, const CView& view, const CFont* font)
{
    // Returning here leaves out the whole subtree, even children marked visible themselves.
    if (!view.isAreaVisible)
        return;
    drawOutline(picture, view.totalRect);
    if (font != nullptr) {
        const int32_t x = roundHalfAwayToInt32(view.totalRect.x) + 2;
        // The ascent is multiplied by the UI scale to reach the baseline from the view's top: top
        // 20, ascent 10 and scale 1.25 give 32.5, rounded to 33, plus 1 is 34.
        const int32_t baseline = roundHalfAwayToInt32(view.totalRect.y + font->ascent * uiScale) + 1;
        CViewOutline::drawText(picture, *font, view.getAttr(CString("name")), x, baseline);
    }
    for (int i = 0; i < view.children.count(); ++i)
        if (const auto* child = dynamic_cast<const CView*>(view.children.getAs<CObject>(i)))
            drawTree(picture, *child, font);
}

} // namespace

int32_t CViewOutline::drawText(CLinearBitmap& picture, const CFont& font, const CString& text, int32_t x,
                               int32_t baseline)
{
    const CColorRef color = outlineColor().toRef();
    for (int i = 0; i < text.length(); ++i) {
        const CImage* glyph = font.glyph(static_cast<int32_t>(text.charAt(i)));
        if (glyph == nullptr || glyph->layers.isEmpty())
            continue;
        const CImageLayer& layer = glyph->layers[0];
        picture.drawImageLayer(layer.toRef(), x, baseline, picture.bounds(), color, 1.0, false);
        // The pen moves by whole pixels, as the cast drops any fraction of the advance.
        x += static_cast<int32_t>(layer.geometry.advance);
    }
    return x;
}

void CViewOutline::draw(CLinearBitmap& picture, const CView& root, const CFont* font)
{
    drawTree(picture, root, font);
}

} // namespace qor
