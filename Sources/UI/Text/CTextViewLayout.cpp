// The text view's area update and compact size: wrap width and height for the document, the
// automatic height under "max-text-height", the published compact size, the scroll ratios and the
// centring of the selected paragraph.
#include "CTextView.h"
#include "CTextViewPrivate.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/Window/UiClock.h"

#include "Core/CErrorTrace.h"
#include "Core/UiScale.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = textview::kTextViewSourcePath;
using textview::passUpText;

// Sizes within the tolerance count as equal, so rounding noise in the layout does not cause a new
// wrap or another compact update.
bool differs(double a, double b)
{
    return std::fabs(a - b) > CTextWrapper::kEpsilon;
}

void queueCompact(CViewArea* area)
{
    if (area != nullptr && area->graph != nullptr)
        area->graph->queueCompactUpdate(area);
}

} // namespace

// The base class goes first. Each later step compares with the value stored by the previous pass,
// so a pass with unchanged geometry queues nothing; without these checks an update could keep
// requesting the next one.
CErrorTrace* CTextView::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return passUpText(chain, __LINE__, this);
    if (wrapper == nullptr || area == nullptr)
        return nullptr;
    CTextWrapper& doc = *wrapper;
    const double left = area->var(CViewArea::VAR_INNER_LEFT);
    const double right = area->var(CViewArea::VAR_INNER_RIGHT);
    const double top = area->var(CViewArea::VAR_INNER_TOP);
    const double bottom = area->var(CViewArea::VAR_INNER_BOTTOM);
    // Must come before measure, which would otherwise work from a wrap made for the old borders.
    if (differs(left, doc.borderLeft) || differs(right, doc.borderRight) || differs(top, doc.borderTop) ||
        differs(bottom, doc.borderBottom)) {
        doc.borderLeft = left;
        doc.borderRight = right;
        doc.borderTop = top;
        doc.borderBottom = bottom;
        doc.invalidateWrap();
    }
    double textWidth = 0.0, textHeight = 0.0;
    doc.measure(textWidth, textHeight);
    // The automatic height is on only for a maximum above 1, and it is set again only when the
    // measured text height has changed.
    if (maxTextHeight > 1.0 && differs(textHeight, lastTextHeight)) {
        const double h = textHeight / uiScale;
        lastTextHeight = textHeight;
        // Works in UI-scale units and lets the text exceed the maximum by less than 8 before
        // capping it. With a maximum of 100, a text of 107 gives a height of 107.3, while one of
        // 108 gives 100.
        const double height = maxTextHeight + 8.0 > h ? h + 0.3 : maxTextHeight;
        if (CErrorTrace* chain = setAttrDouble(CString("height"), height, true))
            return passUpText(chain, __LINE__, this);
        queueCompact(area);
    }
    if (differs(total.width, doc.viewWidth)) {
        doc.setViewWidth(total.width);
        queueCompact(area);
    }
    if (differs(total.height, doc.viewHeight)) {
        doc.setViewHeight(total.height);
        queueCompact(area);
    }
    // Runs after the borders and the view size have reached the document, so that the rectangles
    // match the new layout.
    updateItemRects();
    // Deferred requests run here, on the view's final geometry. A failed box is not retried. A box
    // asked for but not yet open when another view's press is under way is dropped: had it been open,
    // that press would have ended it, and the press's own pass (a button's, before its release runs
    // the button's command) is where it would open, under what the press starts.
    if (editBoxRequested != 0) {
        editBoxRequested = 0;
        if (!isOtherViewPressedInWindow()) {
            if (CErrorTrace* chain = openEditBox())
                return passUpText(chain, __LINE__, this);
        }
    }
    if (virtualKeyboardRequested != 0) {
        if (CErrorTrace* chain = openVirtualKeyboard())
            return passUpText(chain, __LINE__, this);
    }
    return nullptr;
}

CErrorTrace* CTextView::updateCompactSize()
{
    if (wrapper == nullptr)
        return nullptr;
    double textWidth = 0.0, textHeight = 0.0;
    wrapper->measure(textWidth, textHeight);
    // Wrapped text publishes no compact width, since its width follows from the view. Otherwise an
    // editable text gets two extra pixels before scaling: 100 pixels at a UI scale of 2 publish
    // 51.
    if (!isTextWrapped) {
        const double w = textWidth + (wrapper->isReadOnly ? 0.0 : 2.0);
        if (CErrorTrace* chain = setAttrDouble(CString("compact-width"), w / uiScale, true))
            return passUpText(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = setAttrDouble(CString("compact-height"), textHeight / uiScale, true))
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = updateScrollRatios())
        return passUpText(chain, __LINE__, this);
    wrapper->refreshCaret();
    // Until this time has passed, each size update centres the selection again, because an offset
    // worked out from an earlier text height would no longer fit.
    if (scrollToSelectionUntil > uiClock) {
        if (CErrorTrace* chain = centerSelectedParagraph())
            return passUpText(chain, __LINE__, this);
    }
    return nullptr;
}

// Ratios are the visible share of the content including its inner borders, and offsets are
// fractions of that same content. A clip height of 200 over a content height of 800 gives a ratio
// of 0.25 and a largest offset of 0.75.
CErrorTrace* CTextView::updateScrollRatios()
{
    if (!isScrollable || area == nullptr || wrapper == nullptr || area->clipRect.height < 1.0)
        return nullptr;
    double textWidth = 0.0, textHeight = 0.0;
    wrapper->measure(textWidth, textHeight);
    const double w =
        std::round(area->var(CViewArea::VAR_INNER_LEFT) + textWidth + area->var(CViewArea::VAR_INNER_RIGHT));
    const double h =
        std::round(area->var(CViewArea::VAR_INNER_TOP) + textHeight + area->var(CViewArea::VAR_INNER_BOTTOM));
    const double ox = getAttrDouble(CString("offset-x"));
    const double oy = getAttrDouble(CString("offset-y"));
    // Content of one pixel or less counts as wholly visible, which also avoids dividing by zero.
    double rx = w > 1.0 ? area->clipRect.width / w : 1.0;
    double ry = h > 1.0 ? area->clipRect.height / h : 1.0;
    rx = std::clamp(rx, 0.0, 1.0);
    ry = std::clamp(ry, 0.0, 1.0);
    // A share just short of full snaps to 1, so that rounding does not leave a sliver to scroll.
    if (rx > 0.99)
        rx = 1.0;
    if (ry > 0.99)
        ry = 1.0;
    // Pulls the view back when the content has shrunk beneath it: an offset of 0.9 with a ratio of
    // 0.25 becomes 0.75, and with a ratio of 1 any positive offset becomes 0.
    if (ox > 1.0 - rx) {
        if (CErrorTrace* chain = setAttrDouble(CString("offset-x"), 1.0 - rx, true))
            return passUpText(chain, __LINE__, this);
    }
    if (oy > 1.0 - ry) {
        if (CErrorTrace* chain = setAttrDouble(CString("offset-y"), 1.0 - ry, true))
            return passUpText(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = setAttrDouble(CString("ratio-x"), rx, true))
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = setAttrDouble(CString("ratio-y"), ry, true))
        return passUpText(chain, __LINE__, this);
    if (CErrorTrace* chain = requestScrollerUpdate())
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CTextView::centerSelectedParagraph()
{
    if (wrapper == nullptr || area == nullptr)
        return nullptr;
    const int32_t s = wrapper->selectedParagraph;
    if (s < 0 || area->totalRect.height < 1.0)
        return nullptr;
    wrapper->layout();
    // A view that does not scroll counts as showing everything, which limits the offset to 0
    // below.
    const double ratio = area->isScrollable ? area->var(CViewArea::VAR_RATIO_Y) : 1.0;
    // A selection index past the last paragraph scrolls to the very end of the text.
    if (s >= wrapper->paragraphCount()) {
        if (CErrorTrace* chain = setAttrDouble(CString("offset-y"), 1.0 - ratio, true))
            return passUpText(chain, __LINE__, this);
    } else {
        const double y1 = wrapper->getParagraph(s)->y;
        // The top of the following paragraph serves as the bottom of this one. If it lies below
        // one pixel it is no usable bottom, and the paragraph's own top is taken instead.
        double y2 = wrapper->getParagraph(s + 1)->y;
        if (y1 <= 1.0)
            return nullptr;
        if (y2 < 1.0)
            y2 = y1;
        double textWidth = 0.0, textHeight = 0.0;
        wrapper->measure(textWidth, textHeight);
        // A text lower than a pixel has nothing to centre (and would divide by next to nothing).
        double offset = textHeight >= 1.0 ? ((y1 + y2) - area->clipRect.height) * 0.5 / textHeight : 0.0;
        // Keeps the view inside the text. Tops of 400 and 440 with a clip of 200 and a text of
        // 1000 give (840 - 200) * 0.5 / 1000 = 0.32; tops of 20 and 60 give -0.06, which becomes
        // 0.
        offset = offset < 0.0 ? 0.0 : std::min(1.0 - ratio, offset);
        if (CErrorTrace* chain = setAttrDouble(CString("offset-y"), offset, true))
            return passUpText(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = requestScrollerUpdate())
        return passUpText(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
