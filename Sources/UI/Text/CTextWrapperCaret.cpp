// Caret, selection, blinking and the pointer of the text document.
#include "CTextWrapper.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Turns character numbers and pointer positions into caret places and keeps the caret, the
// selection and the hovered and selected paragraph in step with them. A place holds its line's top
// rather than a line pointer, so it is looked up through lineAt each time, which runs the layout
// first. Pointer input goes through placeAtPoint to placeAtX, character numbers through
// placeAtIndex. A changed caret or selection is redrawn before and after the change, so both the
// old and the new area are repainted. A lineY of -1 means no line.
bool nearly(double a, double b)
{
    // The tolerance is absolute and tiny: from 2 upwards neighbouring doubles lie further apart
    // than this, so for most pixel values it amounts to exact equality.
    return std::fabs(a - b) <= CTextWrapper::kEpsilon;
}

bool samePlace(const CTextPosition& a, const CTextPosition& b)
{
    // lineY takes part because the same character number can stand at the end of one wrapped line
    // and at the start of the next. preferredX is left out.
    return nearly(a.lineY, b.lineY) && a.charIndex == b.charIndex && nearly(a.x, b.x);
}

// The x after glyph index on line, justification included.
double advanceOver(const CTextLine& line, const CTextGlyph& glyph)
{
    return glyph.advance + (glyph.isSpace != 0 ? line.justifyGap : 0.0);
}

} // namespace

CTextLine* CTextWrapper::lineFrom(double y)
{
    layout();
    // The tree holds the tops before vertical centring: the node of the greatest key not above
    // y moved back by the centring, else the first.
    const double key = y - centringShift;
    // Descends the tree, remembering the last node whose key is not above the target. With keys 0,
    // 20 and 40, a shift of 10 and y 35, the target is 25: 20 is kept, 40 is passed over.
    const CMap<double, CTextLine*>::CNode* found = nullptr;
    for (auto* node = lineTree.root(); node != nullptr;) {
        if (node->key <= key) {
            found = node;
            node = lineTree.right(node);
        } else {
            node = lineTree.left(node);
        }
    }
    if (found == nullptr) {
        const auto first = lineTree.begin();
        return first == lineTree.end() ? nullptr : first.node()->value;
    }
    // A centred top is rounded and may lie up to half a pixel below y: then the band starts on the
    // line before.
    CTextLine* line = found->value;
    // For example, key 20 with a shift of 10.6 may be drawn at 31; y 30.6 finds that key, yet the
    // line starts below y, so the previous one is returned.
    return line->y > y && line->prev != nullptr ? line->prev : line;
}

CTextLine* CTextWrapper::lineAt(double y, bool includeRule)
{
    // Written as a negation so that NaN is refused along with negative values, including the -1 of
    // a place without a line.
    if (!(y >= 0.0))
        return nullptr;
    CTextLine* line = lineFrom(y);
    if (line == nullptr)
        return nullptr;
    const auto covers = [y](const CTextLine* candidate) {
        // Half-open: a y exactly on the boundary of two touching lines belongs to the lower one. A
        // y in the spacing between paragraphs is covered by neither and gives null.
        return candidate->y <= y && y < candidate->y + candidate->height;
    };
    // A centred top is rounded, so y may lie up to half a pixel before its line's key.
    if (!covers(line) && line->next != nullptr && covers(line->next))
        line = line->next;
    if (!covers(line))
        return nullptr;
    if (!includeRule && isRuleParagraph(line->paragraph))
        return nullptr;
    return line;
}

void CTextWrapper::invalidateCaretOf(const CTextPosition& place)
{
    if (view == nullptr)
        return;
    if (const CTextLine* line = lineAt(place.lineY, false))
        invalidateRect(caretRect(place, *line));
}

void CTextWrapper::normalise(int32_t& p, int32_t& c) const
{
    const int32_t count = paragraphCount();
    if (count == 0) {
        p = 0;
        c = 0;
        return;
    }
    p = std::clamp(p, 0, count - 1);
    // Borrows from earlier paragraphs, the break counting one. With paragraph 0 five characters
    // long, (1, -1) becomes (0, 5), its end.
    while (c < 0) {
        if (p < 1) {
            p = 0;
            c = 0;
            return;
        }
        p -= 1;
        c += paragraphAt(p)->text.length() + 1;
    }
    // Carries into later paragraphs. A character number equal to the length is valid and means the
    // end; with length 5, (0, 7) becomes (1, 1). Past the last paragraph it stops at that
    // paragraph's end.
    for (;;) {
        const int32_t length = paragraphAt(p)->text.length();
        if (c <= length)
            return;
        if (p == count - 1) {
            c = length;
            return;
        }
        c -= length + 1;
        p += 1;
    }
}

void CTextWrapper::orderRange(int32_t& p1, int32_t& c1, int32_t& p2, int32_t& c2) const
{
    normalise(p1, c1);
    normalise(p2, c2);
    if (p2 < p1 || (p2 == p1 && c2 < c1)) {
        std::swap(p1, p2);
        std::swap(c1, c2);
    }
}

// Walks the paragraph's lines, adding up advances until a glyph matches. A character number inside
// mark-up is replaced by the matched glyph's own. When no line exists, only lineY and x are reset;
// charIndex and preferredX keep their old values.
void CTextWrapper::placeAtIndex(int32_t p, int32_t c, CTextPosition& place, bool invalidate, bool setPreferredX,
                                bool snapBack)
{
    if (invalidate)
        invalidateCaretOf(place);
    layout();
    normalise(p, c);
    const CTextParagraph* paragraph = paragraphAt(p);
    const int32_t lineCount = paragraph != nullptr ? paragraph->lineCount() : 0;
    double x = 0.0;
    const CTextLine* on = nullptr;
    for (int32_t l = 0; l < lineCount; ++l) {
        const CTextLine& line = *paragraph->line(l);
        if (c < line.firstChar)
            break;
        // Tells that c may belong to the next line, so running out of glyphs here is not yet the
        // end of the search.
        const bool laterLineStarts = l + 1 < lineCount && paragraph->line(l + 1)->firstChar <= c;
        x = line.x;
        on = &line;
        bool matched = false;
        const auto count = static_cast<int32_t>(line.glyphs.size());
        for (int32_t j = 0; j < count; ++j) {
            const CTextGlyph& glyph = line.glyphs[static_cast<size_t>(j)];
            // In "a[B]b" the glyphs have character numbers 0 and 4. For c = 2 the forward rule
            // picks 4, while snapBack picks 0, because 2 still lies before the next glyph. With
            // snapBack the line's last glyph matches only if no later line starts at or before c.
            const bool match =
                snapBack ? (j + 1 < count ? c < line.glyphs[static_cast<size_t>(j) + 1].charIndex : !laterLineStarts)
                         : glyph.charIndex >= c;
            if (match) {
                c = glyph.charIndex;
                matched = true;
                break;
            }
            x += advanceOver(line, glyph);
        }
        // Without a match on the last candidate line, the place is behind its last glyph and c
        // stays as given.
        if (matched || !laterLineStarts)
            break;
    }
    if (on == nullptr) {
        place.lineY = -1.0;
        place.x = 0.0;
    } else {
        place.lineY = on->y;
        place.charIndex = c;
        place.x = x;
        if (setPreferredX)
            place.preferredX = x;
    }
    if (invalidate)
        invalidateCaretOf(place);
}

void CTextWrapper::placeAtX(double x, CTextLine* line, CTextPosition& place, bool invalidate, bool setPreferredX)
{
    if (invalidate)
        invalidateCaretOf(place);
    if (line == nullptr) {
        place.lineY = -1.0;
    } else {
        // e is the left edge of glyph i. With advances of 10 from 0, x = 4 gives the boundary at 0
        // and x = 5 the one at 10. An x inside a justification gap falls to the glyph after it.
        double e = line->x;
        const auto n = static_cast<int32_t>(line->glyphs.size());
        int32_t i = 0;
        for (; i < n; ++i) {
            const CTextGlyph& glyph = line->glyphs[static_cast<size_t>(i)];
            if (x < e + glyph.advance * 0.5)
                break;
            e += glyph.advance;
            if (x < e) {
                ++i;
                break;
            }
            if (glyph.isSpace != 0)
                e += line->justifyGap;
        }
        // An empty line has no glyph to ask, so its first character is used. Behind the last glyph
        // the number is that glyph's plus one.
        if (n == 0)
            place.charIndex = line->firstChar;
        else
            place.charIndex = line->glyphs[static_cast<size_t>(std::min(i, n - 1))].charIndex + (i == n ? 1 : 0);
        place.lineY = line->y;
        place.x = std::max(e, 0.0);
        if (setPreferredX)
            place.preferredX = place.x;
    }
    if (invalidate)
        invalidateCaretOf(place);
}

CTextPosition CTextWrapper::placeAtPoint(double x, double y)
{
    CTextPosition place;
    place.lineY = -1.0;
    placeAtX(x, lineAt(y, false), place, false, false);
    // placeAtX changes only lineY when there is no line, so the other fields are set here.
    if (!place.hasLine()) {
        place.charIndex = 0;
        place.x = 0.0;
    }
    return place;
}

bool CTextWrapper::isSelectionEmpty() const
{
    return samePlace(selectionAnchor, selectionEnd);
}

// Splits the selection into at most three rectangles: the rest of the first line, the full-width
// block between, and the start of the last line. All are emptied when an end has no line or both
// ends coincide.
void CTextWrapper::updateSelectionRects()
{
    const CTextLine* a = lineAt(selectionAnchor.lineY, false);
    const CTextLine* b = lineAt(selectionEnd.lineY, false);
    if (a == nullptr || b == nullptr || isSelectionEmpty()) {
        for (CRealRect& rect : selectionRects)
            rect = CRealRect{};
        return;
    }
    // The ends are ordered by paragraph and character, so a selection dragged backwards gives the
    // same rectangles.
    const bool endFirst = b->paragraph < a->paragraph ||
                          (b->paragraph == a->paragraph && selectionEnd.charIndex < selectionAnchor.charIndex);
    const CTextLine* first = endFirst ? b : a;
    const CTextLine* second = endFirst ? a : b;
    const double x1 = endFirst ? selectionEnd.x : selectionAnchor.x;
    const double x2 = endFirst ? selectionAnchor.x : selectionEnd.x;
    if (first == second) {
        selectionRects[0] = CRealRect{x1, first->y, x2 - x1 + 1.0, first->height};
        selectionRects[1] = CRealRect{};
        selectionRects[2] = CRealRect{};
        return;
    }
    selectionRects[0] = CRealRect{x1, first->y, viewWidth - x1, first->height};
    selectionRects[2] = CRealRect{0.0, second->y, x2 + 1.0, second->height};
    // With a first line at 0 of height 20 and a last line at 60, the middle block runs from 20 for
    // 40 pixels; for touching lines its height is 0.
    const double gap = second->y - (first->y + first->height);
    selectionRects[1] = gap >= 0.0 ? CRealRect{0.0, first->y + first->height, viewWidth, gap} : CRealRect{};
}

void CTextWrapper::moveCaretTo(const CTextPosition& place)
{
    invalidateCaretOf(caret);
    caret = place;
    caret.preferredX = place.x;
    invalidateCaretOf(caret);
    collapseSelection(true);
}

// The first redraw must come before the ends move, while selectionRects still describes the old
// selection.
void CTextWrapper::collapseSelection(bool invalidateFirst)
{
    if (invalidateFirst)
        invalidateSelection();
    selectionAnchor = caret;
    selectionEnd = caret;
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::selectAll(bool moveCaret)
{
    if (moveCaret) {
        // The end of the first line, wherever vertical centring put it.
        layout();
        const double firstY = lineTree.isEmpty() ? 0.0 : lineTree.begin()->value->y;
        // The large x lies beyond the end of an ordinary line, which makes placeAtX stop behind
        // the last glyph.
        const CTextPosition place = placeAtPoint(9999.0, firstY);
        if (!samePlace(place, caret))
            moveCaretTo(place);
    }
    invalidateSelection();
    layout();
    // In a document without paragraphs both ends get no line, and updateSelectionRects then clears
    // the rectangles.
    placeAtIndex(0, 0, selectionAnchor, false, false, false);
    const int32_t last = std::max(paragraphCount() - 1, 0);
    const int32_t lastLength = paragraphCount() > 0 ? paragraphAt(last)->text.length() : 0;
    placeAtIndex(last, lastLength, selectionEnd, false, false, false);
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::refreshCaret()
{
    // The paragraph is taken from whatever line now lies at the old height, and the character
    // number is then applied to it. If no line lies there, the caret stays untouched.
    const CTextLine* line = lineAt(caret.lineY, false);
    if (line == nullptr)
        return;
    const int32_t paragraph = line->paragraph;
    invalidateCaretOf(caret);
    placeAtIndex(paragraph, caret.charIndex, caret, true, true, false);
    invalidateCaretOf(caret);
}

void CTextWrapper::onFocus(bool selectAllNow, bool hold)
{
    isCaretShown = 1;
    // Makes the next blinkCaret tick pass without a toggle, so the caret does not vanish right
    // after the focus arrives.
    holdBlink = 1;
    isCancelled = 0;
    invalidateCaretOf(caret);
    if (selectAllNow && isReadOnly == 0) {
        // While this is set, a press selects everything again and dragging is ignored, so the
        // click that gave the focus cannot undo the selection; mouseRelease clears it.
        holdSelectAll = hold ? 1 : 0;
        selectAll(true);
    }
}

void CTextWrapper::onBlur()
{
    isCaretShown = 0;
    holdBlink = 0;
    // Has to precede the reset of the caret, which loses the place to redraw.
    invalidateCaretOf(caret);
    caret = CTextPosition{};
    collapseSelection(true);
}

void CTextWrapper::blinkCaret()
{
    if (holdBlink != 0) {
        holdBlink = 0;
        return;
    }
    isCaretShown = isCaretShown != 0 ? 0 : 1;
    invalidateCaretOf(caret);
}

bool CTextWrapper::isInertAt(double /*x*/, double y)
{
    if (y < 0.0)
        return true;
    // Rules are included in the lookup and then refused by the test below, along with heights
    // where no line lies.
    const CTextLine* line = lineAt(y, true);
    if (line == nullptr || isRuleParagraph(line->paragraph))
        return true;
    return paragraphAt(line->paragraph)->isNotAvailable != 0;
}

void CTextWrapper::mousePress(double x, double y, bool isDoubleClick)
{
    if (isInertAt(x, y))
        return;
    if (isReadOnly == 0) {
        if (isDoubleClick)
            selectAll(true);
        else
            moveCaretTo(placeAtPoint(x, y));
    }
    if (holdSelectAll != 0)
        selectAll(true);
}

void CTextWrapper::mouseMove(double x, double y, bool isDragging)
{
    // The horizontal check affects hovering only. A drag past the left or right edge still extends
    // the selection, since placeAtPoint looks the line up by y alone.
    const CTextLine* line = x < 0.0 || x > viewWidth ? nullptr : lineAt(y, false);
    if (isParagraphHoverable != 0) {
        int32_t hovered = line != nullptr ? line->paragraph : -1;
        if (hovered >= 0 && paragraphAt(hovered)->isNotAvailable != 0)
            hovered = -1;
        if (hovered != hoverParagraph) {
            invalidateParagraph(hoverParagraph);
            hoverParagraph = hovered;
            invalidateParagraph(hoverParagraph);
        }
    }
    if (!isDragging || holdSelectAll != 0)
        return;
    CTextPosition place = placeAtPoint(x, y);
    // Dragging over a rule or outside the lines keeps the last selection end. The anchor is not
    // moved by a drag.
    if (!place.hasLine())
        return;
    invalidateSelection();
    place.preferredX = 0.0;
    selectionEnd = place;
    updateSelectionRects();
    invalidateSelection();
}

void CTextWrapper::mouseRelease(double x, double y)
{
    if (isInertAt(x, y))
        return;
    const CTextLine* line = lineAt(y, true);
    if (isParagraphSelectable != 0 && line != nullptr && line->paragraph != selectedParagraph) {
        invalidateParagraph(selectedParagraph);
        selectedParagraph = line->paragraph;
        invalidateParagraph(selectedParagraph);
    }
    if (holdSelectAll != 0) {
        holdSelectAll = 0;
        selectAll(true);
    }
}

bool CTextWrapper::setSelectedParagraph(int32_t index)
{
    const CTextParagraph* chosen = paragraphAt(index);
    if (chosen != nullptr && chosen->isNotAvailable != 0) {
        const CTextParagraph* previous = paragraphAt(selectedParagraph);
        // An unavailable choice falls back to the current one, so nothing changes, unless that one
        // is itself unavailable: then the selection is dropped to -1. With 2 selected and 5
        // unavailable, asking for 5 leaves 2 and returns false.
        index = previous != nullptr && previous->isNotAvailable != 0 ? -1 : selectedParagraph;
    }
    if (isParagraphSelectable == 0 || index == selectedParagraph)
        return false;
    invalidateParagraph(selectedParagraph);
    selectedParagraph = index;
    invalidateParagraph(selectedParagraph);
    return true;
}

} // namespace qor
