/*
 * Shows and changes, along one axis, the visible part of a scrolled view, kept as offset and
 * ratio, both fractions of the whole content. Pointer input, wheel, commands and timer ticks end
 * in setOffset or setRatio, which clamp the value, place the thumb, optionally write to the view
 * and the active UI parameters, then rebuild the part rectangles and repaint. Changes coming from
 * the view or the parameters pass through updateFromScrolledView, which writes nothing back. The
 * thumb has its own offset and ratio, because a very small visible part still needs a thumb long
 * enough to grab. init must come first: it finds the view and makes the items and the timer.
 */
#include "CScrollerBar.h"

#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/View/EventArgs.h"
#include "UI/Window/UiClock.h"

#include "Core/CErrorTrace.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CScrollerBar";
const char kShownState[] = "shown";
// Serves both as the event listened for on the scrolled view and as the bar's command that answers
// it, so the two uses change together.
const char kUpdateScroller[] = "update-scroller";
const char kScrollStart[] = "scroll-start";
const char kScrollStop[] = "scroll-stop";
// The command run on each tick of the timer. The child's name below has the same text but is a
// separate name.
const char kScrollTimer[] = "scroll-timer";
const char kScrolledViewChanged[] = "scrolled-view-changed";
const char kTick[] = "tick";
// The scroll timer, a child of the bar.
const char kTimerName[] = "scroll-timer";

// Adds one entry to an error trace on its way up. The line is the caller's __LINE__, so it has to
// be passed from the place that failed.
CErrorTrace* passUpBar(CErrorTrace* chain, int line, const CObject* bar)
{
    return appendError(chain, CString(kSourcePath), line, bar->fullName, g_emptyString);
}

// Needs low <= high. With the bounds reversed the high one wins: clampTo(0.5, 0.0, -0.1) gives
// -0.1.
double clampTo(double value, double low, double high)
{
    return value < low ? low : std::min(value, high);
}

// The multiple of 0.1 nearest to x, ties away from zero.
double tenth(double x)
{
    return std::round(x * 10.0) / 10.0;
}

} // namespace

CScrollerBar::~CScrollerBar()
{
    // The drag was started with this bar as its owner, so it is ended while the bar is still
    // whole.
    drag.finish();
    namedParams.clear();
}

CObject* CScrollerBar::create(CObjectClass* record)
{
    CScrollerBar* object = new CScrollerBar();
    object->classRecord = record;
    // Points into the class record instead of copying it, so the record must outlive the bar.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CScrollerBar::registerHandlers(CObjectClass* record)
{
    using B = CScrollerBar;
    CView::registerHandlers(record);
    // Besides outside callers, the bar's own listeners come back through these names: init and
    // onScrollStart pass some of them to listenObject. Renaming one here alone would cut that
    // link.
    record->registerCommandWithArgs("change-ratio-by", QOR_COMMAND_ARGS_HANDLER(B, onChangeRatioBy, kSourcePath));
    record->registerCommandWithArgs("scroll", QOR_COMMAND_ARGS_HANDLER(B, onScroll, kSourcePath));
    record->registerCommandWithArgs("scroll-by", QOR_COMMAND_ARGS_HANDLER(B, onScrollBy, kSourcePath));
    record->registerCommandWithArgs(kScrollStart, QOR_COMMAND_ARGS_HANDLER(B, onScrollStart, kSourcePath));
    record->registerCommand(kScrollStop, QOR_COMMAND_HANDLER(B, onScrollStop, kSourcePath));
    record->registerCommand(kScrollTimer, QOR_COMMAND_HANDLER(B, onScrollTimer, kSourcePath));
    record->registerCommand(kScrolledViewChanged, QOR_COMMAND_HANDLER(B, onScrolledViewChanged, kSourcePath));
    record->registerCommand("switch-snapshot", QOR_COMMAND_HANDLER(B, onSwitchSnapshot, kSourcePath));
    record->registerCommand(kUpdateScroller, QOR_COMMAND_HANDLER(B, onUpdateScroller, kSourcePath));
}

CErrorTrace* CScrollerBar::init()
{
    if (CErrorTrace* chain = CView::init())
        return passUpBar(chain, __LINE__, this);
    disableOnMissing = false;
    offsetParamId = registerUIParamName(CString(".ui-param-offset"));
    ratioParamId = registerUIParamName(CString(".ui-param-ratio"));
    snapshotIndex = 0;
    isResizeable = getAttrBool("is-resizeable");
    isShowRealRange = getAttrBool("is-show-real-range");
    isSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
    isVertical = getAttrBool("is-vertical");
    // setRatio compares with this time to decide whether the parent's shown state changes at once
    // or not.
    createdTime = uiClock;
    // The items are stored by image number, so imageItems[i] always belongs to image i in
    // updateParts and paint.
    for (int32_t& item : imageItems)
        item = addItem();
    if (isShowRealRange)
        realRangeItem = addItem();

    // The rate goes after the template's attributes.
    timerAttributes[CString("fps")].setDouble(getAttrDouble("scroll-fps"));
    if (CErrorTrace* chain =
            createChild(scrollTimer, getAttr("timer-tag"), CString(kTimerName), true, &timerAttributes, nullptr))
        return passUpBar(chain, __LINE__, this);

    colorSlots->defineImageSlot(0, CString());
    colorSlots->defineImageSlot(1, CString("Edge"));
    // A bar without a parent view has no strip and no scrolled view: it stays as it is.
    if (parentView == nullptr)
        return nullptr;
    // A resizeable bar is shown from the start and stays so, since setRatio touches the shown
    // state only for the other kind. Even at ratio 1 its handles are needed to shrink the visible
    // part.
    if (isResizeable) {
        if (CErrorTrace* chain = parentView->setStates(CString(kShownState), true))
            return passUpBar(chain, __LINE__, this);
    }
    scrolledViewTarget.setup(parent, CString("scrolled-view"), true, CString(kScrolledViewChanged), this);
    scrolledViewTarget.setReportMissing(false);
    // The name is resolved relative to the parent, as the target above is. An empty name means
    // there is nothing to listen to.
    const CString viewName = parent->resolvePath(parent->getAttr("scrolled-view"));
    if (!viewName.isEmpty())
        listenObject(viewName, CString(kUpdateScroller), CString(kUpdateScroller));
    return nullptr;
}

CString CScrollerBar::offsetName() const
{
    return CString(isVertical ? "offset-y" : "offset-x");
}

CString CScrollerBar::ratioName() const
{
    return CString(isVertical ? "ratio-y" : "ratio-x");
}

// Without a parent view init returned before setting up the target, so it must not be resolved.
// Callers take null as "nothing to scroll" and do nothing.
CView* CScrollerBar::scrolledView()
{
    return parentView != nullptr ? scrolledViewTarget.resolve() : nullptr;
}

// Gives 0 without an area. Callers compare the result with 0.1 before dividing by it, which covers
// both a missing area and a collapsed bar.
double CScrollerBar::length() const
{
    if (area == nullptr)
        return 0.0;
    return area->var(isVertical ? CViewArea::VAR_HEIGHT : CViewArea::VAR_WIDTH);
}

// A view that has no area or does not scroll reads as offset 0 and ratio 1, meaning that
// everything is visible.
void CScrollerBar::readViewRange(CView* view, double& viewOffset, double& viewRatio) const
{
    viewOffset = 0.0;
    viewRatio = 1.0;
    if (view->area == nullptr || !view->area->isScrollable)
        return;
    viewOffset = view->area->var(isVertical ? CViewArea::VAR_OFFSET_Y : CViewArea::VAR_OFFSET_X);
    viewRatio = view->area->var(isVertical ? CViewArea::VAR_RATIO_Y : CViewArea::VAR_RATIO_X);
}

// Null unless the bar is in named mode and active, so the model writes to parameters only then.
CUIParam* CScrollerBar::activeParam(int32_t id) const
{
    return namedMode && active ? namedParam(id) : nullptr;
}

void CScrollerBar::invalidateBoth(CView* view)
{
    invalidate();
    view->invalidate();
}

// --- the model ----------------------------------------------------------------------------------

CErrorTrace* CScrollerBar::setOffset(double value, bool notify, bool moveThumb)
{
    CView* view = scrolledView();
    if (view == nullptr)
        return nullptr;
    // The negated test also turns a NaN into 0. The upper limit keeps the visible part inside the
    // content: with ratio 0.25 the offset stops at 0.75.
    const double o = !(value > 0.0) ? 0.0 : std::min(value, 1.0 - ratio);
    const double d = o - offset;
    // Returning here skips the writes, the part rectangles and the repaint too. A caller that has
    // changed something else, as setRatio has, must do those itself.
    if (std::fabs(d) <= kEpsilon)
        return nullptr;
    offset = o;
    // setRatio passes false because it places the thumb by its own rules.
    if (moveThumb) {
        if (thumbRatio <= ratio) {
            // A thumb no longer than the visible part moves by the same distance as the offset.
            thumbOffset += d;
        } else {
            // The thumb is longer than the visible part: it moves at half speed while the visible
            // part stays inside it, and its ends follow the visible part's ends beyond that.
            const double t = thumbOffset + d / 2.0;
            if (d < 0.0 && t > o)
                thumbOffset = o;
            else if (d > 0.0 && o + ratio > t + thumbRatio)
                thumbOffset = o + ratio - thumbRatio;
            else
                thumbOffset = t;
        }
        thumbOffset = clampTo(thumbOffset, 0.0, 1.0 - thumbRatio);
    }
    // False when the value came from the view itself, so following the view does not write back to
    // it.
    if (notify) {
        if (CErrorTrace* chain = view->setAttrDouble(offsetName(), offset, true))
            return passUpBar(chain, __LINE__, this);
        if (CUIParam* param = activeParam(offsetParamId))
            param->setConvertedValues(0, CParamValueRecord{{offset, 0.0, 0.0, 0.0}}, -1);
    }
    updateParts();
    invalidateBoth(view);
    return nullptr;
}

CErrorTrace* CScrollerBar::setRatio(double value, int32_t anchor, bool notify)
{
    CView* view = scrolledView();
    if (view == nullptr)
        return nullptr;
    const double bar = length();
    if (bar < 0.1)
        return nullptr;
    // The smallest thumb as a fraction of the bar. A bar shorter than kMinThumbLength gives 1, a
    // thumb that fills it, and never more.
    const double m = std::min(bar, kMinThumbLength) / bar;
    // The view's own lower limit for this axis; without an area a small positive ratio is used so
    // that the visible part never becomes empty.
    const double minRatio = view->area != nullptr ? (isVertical ? view->area->minRatioY : view->area->minRatioX) : 1e-4;
    const double r = value < minRatio ? minRatio : std::min(value, 1.0);
    const double d = r - ratio;
    if (std::fabs(d) <= kEpsilon)
        return nullptr;
    // The old values are kept because ratio and offset are overwritten on the way, while the thumb
    // is worked out from where things stood before.
    const double r0 = ratio;
    const double o0 = offset;
    const double to = thumbOffset;
    const double tr = thumbRatio;
    if (anchor < 0) {
        // Negative anchor: the start stays and only the end moves, up to the end of the content.
        // With offset 0.7 and 0.5 asked for, the ratio becomes 0.3.
        ratio = o0 > 1.0 - r ? 1.0 - o0 : r;
        if (ratio > m) {
            thumbOffset = o0;
            thumbRatio = ratio;
        } else {
            thumbRatio = m;
            // At minimum length the thumb stays put until the growing visible part passes its end,
            // then it is pushed just far enough to cover that end.
            if (ratio > r0 && o0 + ratio - m > to)
                thumbOffset = o0 + ratio - m;
        }
    } else if (anchor == 0) {
        // The ratio is set before setOffset is called, because setOffset limits the offset to 1 -
        // ratio and needs the new one.
        ratio = r;
        // Anchor 0 keeps the centre: offset 0.4 with ratio 0.2 growing to 0.4 gives offset 0.3, so
        // 0.4..0.6 becomes 0.3..0.7. Near the end the part is pushed back instead: from offset 0.7
        // the same growth gives 0.6.
        if (CErrorTrace* chain = setOffset(o0 > 1.01 - r ? 1.0 - r : o0 - d / 2.0, notify, false))
            return passUpBar(chain, __LINE__, this);
        if (ratio < m) {
            thumbRatio = m;
            // Centres the minimum thumb on the smaller visible part, except where that would push
            // it off the bar.
            thumbOffset = clampTo(offset + (ratio - m) / 2.0, 0.0, 1.0 - m);
        } else {
            thumbRatio = ratio;
            thumbOffset = offset;
        }
    } else {
        // The start cannot pass 0: growth is limited to the offset.
        const double e = o0 - d < 0.0 ? o0 : d;
        ratio = r0 + e;
        if (ratio > m) {
            thumbRatio = ratio;
            thumbOffset = clampTo(o0 - e, 0.0, 1.0 - ratio);
        } else {
            thumbRatio = m;
            thumbOffset = ratio > r0 && to > o0 && to + tr > ratio + o0 ? o0 : to + tr - m;
        }
        if (CErrorTrace* chain = setOffset(o0 - e, notify, false))
            return passUpBar(chain, __LINE__, this);
    }
    // The ratio reached is written, which the anchor may have made smaller than the value asked
    // for.
    if (notify) {
        if (CErrorTrace* chain = view->setAttrDouble(ratioName(), ratio, true))
            return passUpBar(chain, __LINE__, this);
        if (CUIParam* param = activeParam(ratioParamId))
            param->setConvertedValues(0, CParamValueRecord{{ratio, 0.0, 0.0, 0.0}}, -1);
    }
    // A bar that cannot resize has no use while everything is visible, so its parent loses the
    // shown state at ratio 1. Shortly after creation the change is immediate.
    if (!isResizeable && parentView != nullptr) {
        const bool immediate = uiClock - createdTime < 1.0;
        CErrorTrace* chain = std::fabs(ratio - 1.0) > kEpsilon
                                 ? parentView->setStates(CString(kShownState), immediate)
                                 : parentView->unsetStates(CString(kShownState), immediate);
        if (chain != nullptr)
            return passUpBar(chain, __LINE__, this);
    }
    updateParts();
    invalidateBoth(view);
    return nullptr;
}

// Lets the layout be written once for both directions. Start 50, length 100 and thickness 12 give
// {50, 0, 100, 12} on a horizontal bar and {0, 50, 12, 100} on a vertical one.
CRealRect CScrollerBar::axisRect(double start, double along, double acrossStart, double acrossLength) const
{
    return isVertical ? CRealRect{acrossStart, start, acrossLength, along}
                      : CRealRect{start, acrossStart, along, acrossLength};
}

// Turns the thumb's fractions into drawn items and hit rectangles. It must run after any change of
// offset, ratio or bar size, since paint and the pointer code only read its results.
void CScrollerBar::updateParts()
{
    const double bar = length();
    // This also guards the use of area below, as length() is 0 without one.
    if (bar < 0.1)
        return;
    const double thickness = area->var(isVertical ? CViewArea::VAR_WIDTH : CViewArea::VAR_HEIGHT);
    double sizes[5] = {};
    for (int32_t i = 0; i < 5; ++i) {
        double w = 0.0, h = 0.0;
        getImageSize(i, true, w, h);
        sizes[i] = isVertical ? h : w;
    }
    const double e = sizes[2];
    const double h = sizes[1];
    // A bar that cannot resize gets handles of length 0, so the body rectangle covers the whole
    // thumb.
    const double f = isResizeable ? sizes[4] : 0.0;
    const double g = isResizeable ? sizes[3] : 0.0;
    // On a bar of 200 with thumbOffset 0.25 and thumbRatio 0.5, b is 50 and c is 100. With ends of
    // 8 the start image covers 50..58, the middle 58..142 and the end 142..150; with handles of 10
    // the body to press is 60..140.
    const double b = thumbOffset * bar;
    const double c = thumbRatio * bar;
    if (isShowRealRange)
        setItemRect(realRangeItem, axisRect(offset * bar, ratio * bar, 0.4 * thickness, 0.2 * thickness));
    setItemRect(imageItems[2], axisRect(tenth(b), e, 0.0, thickness));
    setItemRect(imageItems[0], axisRect(tenth(b + e), c - e - h, 0.0, thickness));
    setItemRect(imageItems[1], axisRect(tenth(b + c - h), h, 0.0, thickness));
    setItemRect(imageItems[4], axisRect(b, f, 0.0, thickness));
    setItemRect(imageItems[3], axisRect(b + c - g, g, 0.0, thickness));
    partRects[PART_BODY] = axisRect(b + f, c - g - f, 0.0, thickness);
    partRects[PART_END_HANDLE] = axisRect(b + c - g, g, 0.0, thickness);
    partRects[PART_START_HANDLE] = axisRect(b, f, 0.0, thickness);
    for (int32_t i = 0; i < 5; ++i) {
        getAlignedImageCoords(i, true, isVertical ? 0 : -1, isVertical ? -1 : 0, imageItems[i], imagePositions[i].x,
                              imagePositions[i].y);
    }
}

CErrorTrace* CScrollerBar::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return passUpBar(chain, __LINE__, this);
    // The rectangles are in the bar's units while the model is in fractions, so a new size changes
    // them even when nothing scrolled. The base goes first so that the area is up to date.
    updateParts();
    return nullptr;
}

void CScrollerBar::paint()
{
    // The selected row applies to the draws that follow, so each group selects its own, with the
    // empty name when it is not hovered.
    colorSlots->selectRow(CString(hoverPart == PART_BODY ? "Hilite" : ""));
    for (int32_t i = 0; i < 3; ++i) {
        // Only the middle image is tiled, and only along the bar, to fill whatever length the
        // thumb has.
        const bool tiled = i == 0;
        drawImageSetRange(i, true, imagePositions[i].x, imagePositions[i].y, imageItems[i], 1.0, tiled && !isVertical,
                          tiled && isVertical, false);
    }
    if (isResizeable) {
        colorSlots->selectRow(CString(hoverPart == PART_END_HANDLE ? "Hover" : ""));
        drawImageSetRange(3, true, imagePositions[3].x, imagePositions[3].y, imageItems[3], 1.0, false, false, false);
        colorSlots->selectRow(CString(hoverPart == PART_START_HANDLE ? "Hover" : ""));
        drawImageSetRange(4, true, imagePositions[4].x, imagePositions[4].y, imageItems[4], 1.0, false, false, false);
    }
    if (isShowRealRange)
        invertItemRect(realRangeItem);
}

// --- following the scrolled view -------------------------------------------------------------

CErrorTrace* CScrollerBar::updateFromScrolledView()
{
    CView* view = scrolledView();
    if (view == nullptr)
        return nullptr;
    double viewOffset = 0.0, viewRatio = 1.0;
    readViewRange(view, viewOffset, viewRatio);
    // The offset is set on both sides of the ratio because each limits the other. From offset 0
    // and ratio 1, a view at 0.5 and 0.2 first leaves the offset at 0; the ratio change then moves
    // it to 0.4, and only the last call reaches 0.5.
    if (CErrorTrace* chain = setOffset(viewOffset, false, true))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = setRatio(viewRatio, 0, false))
        return passUpBar(chain, __LINE__, this);
    // The centred ratio change moved the offset: the view's own comes back.
    if (CErrorTrace* chain = setOffset(viewOffset, false, true))
        return passUpBar(chain, __LINE__, this);
    updateParts();
    return nullptr;
}

CErrorTrace* CScrollerBar::onUpdateScroller()
{
    // A drag of the bar is the source of this change.
    if (pressedPart != PART_NONE)
        return nullptr;
    if (CErrorTrace* chain = updateFromScrolledView())
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onScrolledViewChanged()
{
    if (scrolledView() == nullptr)
        return nullptr;
    // When both parameters are active they decide the range of the newly found view: a hand-made
    // change sends their values through the usual handler.
    if (activeParam(offsetParamId) != nullptr && activeParam(ratioParamId) != nullptr) {
        if (CErrorTrace* chain = onNamedUIParamChange(CNamedChange{0, 0, namedParam(offsetParamId), offsetParamId}))
            return passUpBar(chain, __LINE__, this);
    }
    if (area != nullptr)
        area->forceNotify();
    return nullptr;
}

CErrorTrace* CScrollerBar::onNamedUIParamChange(const CNamedChange& change)
{
    if (change.count != 0)
        return nullptr;
    CView* view = scrolledView();
    if (view == nullptr)
        return nullptr;
    CUIParam* offsetParam = namedParam(offsetParamId);
    CUIParam* ratioParam = namedParam(ratioParamId);
    if (offsetParam == nullptr || ratioParam == nullptr)
        return nullptr;
    const double o = offsetParam->getConvertedValues(0, -1).v[0];
    const double r = ratioParam->getConvertedValues(0, -1).v[0];
    // Whichever parameter changed, both values go to the view. The bar then reads them back from
    // the view instead of using o and r directly, so it shows what the view holds.
    if (CErrorTrace* chain = view->setAttrDouble(ratioName(), r, true))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = view->setAttrDouble(offsetName(), o, true))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = updateFromScrolledView())
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::switchSnapshot()
{
    if (!isSnapshotsEnabled)
        return nullptr;
    CView* view = scrolledView();
    if (view == nullptr)
        return nullptr;
    double viewOffset = 0.0, viewRatio = 1.0;
    readViewRange(view, viewOffset, viewRatio);
    // snapshotIndex is the slot the current range is saved into. At 0 the range goes to slot 0 and
    // slot 1 is shown; the next switch saves into slot 1 and brings slot 0 back.
    const int32_t i = snapshotIndex;
    snapshotIndex = 1 - i;
    snapshots[i] = CRange{viewOffset, viewRatio};
    const CRange shown = snapshots[1 - i];
    if (CErrorTrace* chain = view->setAttrDouble(offsetName(), shown.offset, true))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = view->setAttrDouble(ratioName(), shown.ratio, true))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = view->requestScrollerUpdate())
        return passUpBar(chain, __LINE__, this);
    // The parameters are written here because this path sets the view's attributes directly and
    // does not go through the notifying form of setOffset and setRatio.
    if (CUIParam* param = activeParam(offsetParamId))
        param->setConvertedValues(0, CParamValueRecord{{shown.offset, 0.0, 0.0, 0.0}}, -1);
    if (CUIParam* param = activeParam(ratioParamId))
        param->setConvertedValues(0, CParamValueRecord{{shown.ratio, 0.0, 0.0, 0.0}}, -1);
    hoverPart = PART_NONE;
    invalidate();
    return nullptr;
}

CErrorTrace* CScrollerBar::onSwitchSnapshot()
{
    if (CErrorTrace* chain = switchSnapshot())
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

// --- pointer -------------------------------------------------------------------------------------

CErrorTrace* CScrollerBar::pressAt(double x, double y, bool right, bool pan, bool paging)
{
    for (int32_t part = PART_BODY; part <= PART_START_HANDLE; ++part) {
        // A pan has no meaningful position on the bar, so it takes the body wherever the pointer
        // is. A part that is already pressed is skipped, so repeated calls do not restart its
        // drag.
        if (pan) {
            if (part != PART_BODY || pressedPart == PART_BODY)
                continue;
        } else if (!partRects[part].contains(x, y) || pressedPart == part) {
            continue;
        }
        pressedPart = part;
        // The pointer is hidden where it would not stay on the thumb, for example when the thumb
        // is longer than the visible part and moves at half speed. A press begun by a popup move
        // keeps it visible.
        bool hide = right || pan || part != PART_BODY || thumbRatio > ratio;
        if (isPopupMovePress)
            hide = false;
        isPointerHidden = hide;
        if (CErrorTrace* chain = drag.start(this, nullptr, isVertical, hide, false))
            return passUpBar(chain, __LINE__, this);
        if (!isResizeable) {
            // The movement from the press point carries the offset exactly to 0 and 1 - ratio.
            const double bar = length();
            drag.setRange(-offset * bar, (1.0 - ratio - offset) * bar);
        }
    }
    // What remains is a left press beside the thumb, which pages towards the pointer.
    if (!paging || right || pressedPart != PART_NONE)
        return nullptr;
    const CRealRect& body = partRects[PART_BODY];
    const bool before = isVertical ? y < body.y : x < body.x;
    CAttrMap args;
    // onScrollStart takes a tenth of the delta as its step, so the factor 10 makes each step one
    // whole visible part: ratio 0.2 gives delta 2.0 and a step of 0.2.
    args[CString("delta")].setDouble(before ? -10.0 * ratio : 10.0 * ratio);
    if (CErrorTrace* chain = runEvent(CString(kScrollStart), args))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

// Ends only the drag. Unlike endPress it raises no scroll-stop, because a press begun by a move is
// made with paging off.
void CScrollerBar::endPopupMovePress()
{
    drag.finish();
    pressedPart = PART_NONE;
    if (CView* view = scrolledView())
        view->invalidate();
    isPopupMovePress = false;
}

CErrorTrace* CScrollerBar::onMouseMove(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-move"), &args))
        return passUpBar(chain, __LINE__, this);
    const double bar = length();
    if (bar < 0.1)
        return nullptr;
    const double x = argDouble(args, "x");
    const double y = argDouble(args, "y");
    const bool pan = argBool(args, "is-pan");
    const int32_t button = argInt(args, "button");
    if (button == 'L' && !isButtonDown && rootView != nullptr && rootView->getAttrBool("is-popup-window")) {
        // The button went down elsewhere (on the control that opened the popup) and is held over
        // the bar: the move begins a drag.
        isPopupMovePress = true;
        // Runs on each such move, but pressAt skips a part that is already pressed, so the drag
        // continues over it. Paging is off, so entering the popup beside the thumb does not
        // scroll.
        if (CErrorTrace* chain = pressAt(x, y, false, pan, false))
            return passUpBar(chain, __LINE__, this);
    }
    bool hit = false;
    bool changed = false;
    for (int32_t part = PART_BODY; part <= PART_START_HANDLE; ++part) {
        if (pressedPart == PART_NONE) {
            if (partRects[part].contains(x, y) && !pan) {
                hit = true;
                if (part != hoverPart) {
                    hoverPart = part;
                    changed = true;
                }
            }
            continue;
        }
        if (part != pressedPart)
            continue;
        drag.update(argBool(args, "is-shift"));
        // A hidden pointer may run out of room during a long drag, so it is wrapped: on every
        // tenth move of a pan, otherwise once it leaves the bar's length.
        if (isPointerHidden) {
            if (pan) {
                ++panMoveCount;
                if (panMoveCount % 10 == 0)
                    drag.wrapCursor(true);
            } else {
                const double along = isVertical ? y : x;
                if (along < 0.0 || along > bar)
                    drag.wrapCursor(true);
            }
        }
        // The step as a fraction of the bar: 10 on a bar of 200 is 0.05.
        const double s = (isVertical ? drag.stepY : drag.stepX) / bar;
        CErrorTrace* chain = nullptr;
        // A right drag of a resizeable bar's body changes the ratio about its centre, with the
        // sign turned on a vertical bar. The end handle keeps the start fixed, and the start
        // handle keeps the end fixed and shrinks the part as it moves forward.
        if (part == PART_BODY) {
            if (isResizeable && button == 'R')
                chain = setRatio(isVertical ? ratio - s : ratio + s, 0, true);
            else
                chain = setOffset(offset + s, true, true);
        } else if (part == PART_END_HANDLE) {
            chain = setRatio(ratio + s, -1, true);
        } else {
            chain = setRatio(ratio - s, 1, true);
        }
        if (chain != nullptr)
            return passUpBar(chain, __LINE__, this);
    }
    if (pressedPart == PART_NONE && !hit) {
        hoverPart = PART_NONE;
        changed = true;
    }
    if (changed)
        invalidate();
    return nullptr;
}

CErrorTrace* CScrollerBar::onMousePress(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-press"), &args))
        return passUpBar(chain, __LINE__, this);
    // A real press replaces the one begun by a move; pressAt would otherwise skip the part still
    // marked as pressed.
    if (isPopupMovePress)
        endPopupMovePress();
    isButtonDown = true;
    if (scrolledView() == nullptr)
        return nullptr;
    const bool pan = argBool(args, "is-pan");
    // The switch takes the place of the press: no drag or paging starts from a double click.
    if (argBool(args, "is-double-click") && !pan && isSnapshotsEnabled) {
        if (CErrorTrace* chain = switchSnapshot())
            return passUpBar(chain, __LINE__, this);
        return nullptr;
    }
    if (CErrorTrace* chain = pressAt(argDouble(args, "x"), argDouble(args, "y"), false, pan, true))
        return passUpBar(chain, __LINE__, this);
    if (pan) {
        // The pointer need not be over the thumb during a pan, so the highlight is set by hand;
        // the release clears it again.
        hoverPart = PART_BODY;
        invalidate();
    }
    return nullptr;
}

CErrorTrace* CScrollerBar::onMousePressR(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-press-r"), &args))
        return passUpBar(chain, __LINE__, this);
    const bool pan = argBool(args, "is-pan");
    if (CErrorTrace* chain = pressAt(argDouble(args, "x"), argDouble(args, "y"), true, pan, true))
        return passUpBar(chain, __LINE__, this);
    if (pan) {
        hoverPart = PART_BODY;
        invalidate();
    }
    return nullptr;
}

CErrorTrace* CScrollerBar::onMouseRelease(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-release"), &args))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = endPress(args))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::endPress(CAttrMap& args)
{
    isButtonDown = false;
    const CHIDInfo* info = getHIDInfo();
    // The hidden pointer is put back on the part that was dragged. This needs pressedPart, so it
    // comes before the reset.
    if (info != nullptr && !info->isPointerVisible && pressedPart != PART_NONE)
        drag.centerCursorOnRect(partRects[pressedPart]);
    pressedPart = PART_NONE;
    if (argBool(args, "is-pan")) {
        hoverPart = PART_NONE;
        invalidate();
    }
    drag.finish();
    // Raised even when no part was pressed, since that is the state during paging, which this
    // ends.
    if (CErrorTrace* chain = runEvent(CString(kScrollStop)))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onMouseReleaseR(CAttrMap& args)
{
    if (CErrorTrace* chain = runCommand(CString("mouse-release-r"), &args))
        return passUpBar(chain, __LINE__, this);
    endPressR(args);
    return nullptr;
}

// Raises no scroll-stop, unlike endPress, because a right press never starts paging.
void CScrollerBar::endPressR(CAttrMap& args)
{
    if (pressedPart != PART_NONE) {
        if (argBool(args, "is-pan")) {
            hoverPart = PART_NONE;
            invalidate();
        } else {
            drag.centerCursorOnRect(partRects[pressedPart]);
        }
        pressedPart = PART_NONE;
    }
    drag.finish();
}

// The release went elsewhere, or the bar can no longer take it (disabled or its window blocked
// since the press): the drag or the paging ends as on a release, without its commands. It ends
// before the cancel's own commands run, so that one of them failing leaves no drag running.
CErrorTrace* CScrollerBar::onMouseCancel()
{
    CAttrMap none;
    if (CErrorTrace* chain = endPress(none))
        return passUpBar(chain, __LINE__, this);
    if (CErrorTrace* chain = CView::onMouseCancel())
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onMouseCancelR()
{
    CAttrMap none;
    endPressR(none);
    if (CErrorTrace* chain = CView::onMouseCancelR())
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onMouseWheel(CAttrMap& args)
{
    if (pressedPart != PART_NONE)
        return nullptr;
    if (hoverPart != PART_NONE) {
        hoverPart = PART_NONE;
        invalidate();
    }
    const double delta = argDouble(args, "delta");
    // A resizeable bar changes its ratio about the centre, others scroll: from offset 0.5 a delta
    // of 1 gives 0.4.
    CErrorTrace* chain =
        isResizeable ? setRatio(ratio + 0.1 * delta, 0, true) : setOffset(offset - 0.1 * delta, true, true);
    if (chain != nullptr)
        return passUpBar(chain, __LINE__, this);
    // The hover follows the moved thumb.
    if (CErrorTrace* moved = onMouseMove(args))
        return passUpBar(moved, __LINE__, this);
    return nullptr;
}

// A normal drag goes on outside the bar, so pressedPart is left alone; only a press begun by a
// popup move ends here.
CErrorTrace* CScrollerBar::onMouseExit()
{
    if (hoverPart != PART_NONE) {
        hoverPart = PART_NONE;
        invalidate();
    }
    if (isPopupMovePress)
        endPopupMovePress();
    return nullptr;
}

// --- commands ----------------------------------------------------------------------------------

CErrorTrace* CScrollerBar::onChangeRatioBy(CAttrMap& args)
{
    // Without handles the ratio belongs to the view alone, so the command has no effect.
    if (!isResizeable)
        return nullptr;
    if (CErrorTrace* chain = setRatio(ratio + argDouble(args, "delta"), 0, true))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onScroll(CAttrMap& args)
{
    if (CErrorTrace* chain = setOffset(argDouble(args, "offset"), true, true))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onScrollBy(CAttrMap& args)
{
    if (CErrorTrace* chain = setOffset(offset + argDouble(args, "delta"), true, true))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CScrollerBar::onScrollStart(CAttrMap& args)
{
    scrollStep = 0.1 * argDouble(args, "delta");
    // The first step is at once; a start while a countdown runs skips it.
    if (CErrorTrace* chain = onScrollTimer())
        return passUpBar(chain, __LINE__, this);
    // Set after the first step, so the steps repeat only once this many ticks have been counted
    // down. Without a timer the first step is the only one.
    scrollDelayTicks = kScrollDelayTicks;
    if (scrollTimer != nullptr)
        listenObject(scrollTimer->fullName, CString(kTick), CString(kScrollTimer));
    return nullptr;
}

CErrorTrace* CScrollerBar::onScrollStop()
{
    if (scrollTimer != nullptr)
        unlistenObject(scrollTimer->fullName, CString(kTick));
    // Cleared so that the next start makes its first step at once instead of counting it as a
    // tick.
    scrollDelayTicks = 0;
    return nullptr;
}

// Called directly by onScrollStart and then on each tick. Repeated steps stop at either end by
// themselves, since setOffset clamps the value and does nothing once it no longer changes.
CErrorTrace* CScrollerBar::onScrollTimer()
{
    if (scrollDelayTicks > 0) {
        --scrollDelayTicks;
        return nullptr;
    }
    if (CErrorTrace* chain = setOffset(offset + scrollStep, true, true))
        return passUpBar(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
