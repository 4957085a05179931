// CScrollerBar ("ui:scroller-bar"): shows and changes which part of a scrolled view is visible along
// one axis. The model is two fractions of the scrolled view's whole content: offset (where the
// visible part begins) and ratio (how much of it is visible), 0 <= ratio <= 1 and
// 0 <= offset <= 1 - ratio. They are drawn as a thumb on the track (thumbOffset, thumbRatio:
// fractions of the bar's length L), never shorter than min(L, 40) / L, so the thumb can be longer
// than the ratio; a resizeable bar ("is-resizeable") has a handle at each end of the thumb with
// which the user changes the ratio.
//
// Setting. The bar is named "bar" and lives in a scroller strip (a view placed "scroller-h" or
// "scroller-v") whose "scrolled-view" names the scrolled view by a path from the strip. The bar
// follows the view's notification "update-scroller" and writes the view's "offset-x"/"ratio-x"
// (or "-y" for a vertical bar) when the user scrolls; it sets the strip's view state "shown" while
// anything is hidden and unsets it when the whole content is visible (a resizeable bar's strip is
// always shown). Two optional UI parameters under the bar, "ui-param-offset" and "ui-param-ratio",
// carry the model both ways. Without a parent view (a bar that is a root view) and without a
// scrolled view the bar changes nothing.
//
// Attributes read once at init: "is-resizeable", "is-show-real-range" (the exact visible range is
// marked by an inverted strip), "is-snapshots-enabled" (a double click or "switch-snapshot"
// swaps the view's range with a remembered one), "is-vertical", "scroll-fps" and "timer-tag" (the
// run-time template of the scroll timer, which must exist), and the strip's "scrolled-view".
//
// Images of the bar's image-set range, by index: 0 the thumb's body (tiled along the axis), 1 its
// end cap, 2 its start cap, 3 the end handle, 4 the start handle. Image slot 0 is the bar's colour,
// slot 1 that colour followed by "Edge"; the thumb is drawn in the colour row "Hilite" while
// hovered, a hovered handle in "Hover".
//
// Pointer: a press on the thumb drags it (the offset follows, held to the range unless the bar is
// resizeable), a press on a handle drags the ratio, a press beside the thumb pages on the scroll
// timer until the release, the wheel scrolls (or zooms a resizeable bar) by a tenth of the content,
// the right button drags like the left but never pages, and zooms a resizeable thumb. A cancel (the
// release went elsewhere, or the bar was disabled or its window blocked since the press) ends the
// drag and the paging as the release would, then runs its "mouse-cancel" commands. Commands:
// "change-ratio-by", "scroll", "scroll-by", "scroll-start", "scroll-stop", "scroll-timer",
// "scrolled-view-changed", "switch-snapshot", "update-scroller".
//
// Errors: every chain received from a call is returned with this class's location line; what was
// changed before stays changed. Threading: the editor's thread only.
#pragma once

#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/View/CDragInfo.h"
#include "UI/View/CView.h"

#include "Core/CAttrMap.h"
#include "Core/CTarget.h"

namespace qor {

class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    // Parts of the thumb, for hoverPart and pressedPart.
    enum Part { PART_NONE = -1, PART_BODY = 0, PART_END_HANDLE = 1, PART_START_HANDLE = 2 };
    // Changes at or below this are dropped before anything is written or redrawn.
    static constexpr double kEpsilon = 2.220446049250313e-16;
    // The shortest drawn thumb in layout units (the whole bar when it is shorter).
    static constexpr double kMinThumbLength = 40.0;
    // Timer ticks let pass after the first step of timed scrolling.
    static constexpr int32_t kScrollDelayTicks = 4;

    CScrollerBar() = default;
    // Ends a running drag and forgets the named parameters; the timer and the strip are children
    // and parent in the tree and are not touched.
    ~CScrollerBar() override;

    static CObject* create(CObjectClass* record);
    // CView's names, then the nine commands (the bar registers no attribute of its own).
    static void registerHandlers(CObjectClass* record);

    // CView::init, then the attributes, the draw items, the scroll timer (fails with
    // "Run-time template '%1' does not exist." for a missing "timer-tag"), the colour slots, the
    // scrolled view's link and the binding of its "update-scroller".
    CErrorTrace* init() override;
    // CView's handling, then updateParts with the thumb's fractions unchanged.
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    void paint() override;

    // --- the model ----------------------------------------------------------------------------
    // offset := v held to 0 .. 1 - ratio; with notify the scrolled view's offset and the offset
    // parameter follow, with moveThumb the drawn thumb. Nothing without a scrolled view.
    CErrorTrace* setOffset(double value, bool notify, bool moveThumb);
    // ratio := v held to the scrolled view's minimum ratio .. 1, keeping the start (anchor -1), the
    // centre (0) or the end (+1) of the visible part in place; recomputes the drawn thumb; with
    // notify the view and the ratio parameter follow; opens or closes the strip. Nothing without a
    // scrolled view or before the bar has been laid out (L < 0.1).
    CErrorTrace* setRatio(double value, int32_t anchor, bool notify);
    // Places the draw items, the part rectangles, the image positions and the range marker from
    // the model and L. Nothing while L < 0.1.
    void updateParts();
    // Takes offset and ratio from the scrolled view (0 and 1 when its area cannot scroll).
    CErrorTrace* updateFromScrolledView();
    // Remembers the view's range in one snapshot and shows the other (snapshots enabled only).
    CErrorTrace* switchSnapshot();
    // The bar's length along its axis after the last layout pass.
    double length() const;

    // --- UI parameters ------------------------------------------------------------------------
    // A change covering the whole parameter (count 0) moves the scrolled view to the parameters'
    // values; any other notice is ignored.
    [[nodiscard]] CErrorTrace* onNamedUIParamChange(const CNamedChange& change) override;

    // --- pointer ------------------------------------------------------------------------------
    // The view commands of "mouse-exit" do not run and the view state "hover" stays.
    [[nodiscard]] CErrorTrace* onMouseExit() override;
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePressR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseReleaseR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    [[nodiscard]] CErrorTrace* onMouseCancelR() override;
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;
    // Picks the pressed part and starts its drag, or pages when asked and nothing was hit.
    CErrorTrace* pressAt(double x, double y, bool right, bool pan, bool paging);

    // --- commands -----------------------------------------------------------------------------
    // "delta": ratio + delta about the centre; resizeable bars only.
    [[nodiscard]] virtual CErrorTrace* onChangeRatioBy(CAttrMap& args);
    // "offset": offset := value.
    [[nodiscard]] virtual CErrorTrace* onScroll(CAttrMap& args);
    // "delta": offset := offset + delta.
    [[nodiscard]] virtual CErrorTrace* onScrollBy(CAttrMap& args);
    // "delta": steps by 0.1 x delta at once, then on every tick of the scroll timer after the next
    // four, until "scroll-stop".
    [[nodiscard]] virtual CErrorTrace* onScrollStart(CAttrMap& args);
    // Ends timed scrolling; never fails.
    [[nodiscard]] virtual CErrorTrace* onScrollStop();
    // One tick of timed scrolling.
    [[nodiscard]] virtual CErrorTrace* onScrollTimer();
    // The scrolled view was found (again): the parameters' values reach it and the bar's next
    // layout pass reports its area.
    [[nodiscard]] virtual CErrorTrace* onScrolledViewChanged();
    [[nodiscard]] virtual CErrorTrace* onSwitchSnapshot();
    // updateFromScrolledView, unless a part is being dragged.
    [[nodiscard]] virtual CErrorTrace* onUpdateScroller();

    struct CPoint {
        int32_t x = 0;
        int32_t y = 0;
    };
    struct CRange {
        double offset = 0.0;
        double ratio = 1.0;
    };

    int32_t imageItems[5] = {};
    CPoint imagePositions[5];
    int32_t snapshotIndex = 0;
    int32_t panMoveCount = 0;
    int32_t hoverPart = PART_NONE;
    CDragInfo drag;
    bool isPointerHidden = false;
    bool isPopupMovePress = false;
    bool isButtonDown = false;
    bool isResizeable = false;
    bool isShowRealRange = false;
    bool isSnapshotsEnabled = false;
    bool isVertical = false;
    int32_t pressedPart = PART_NONE;
    CRealRect partRects[3];
    int32_t realRangeItem = -1;
    CTarget<CView> scrolledViewTarget;
    double offset = 0.0;
    double ratio = 1.0;
    CObject* scrollTimer = nullptr; // a child of the bar
    // The timer's run-time attributes ("fps"), which the timer keeps referenced for its life.
    CAttrMap timerAttributes;
    int32_t scrollDelayTicks = 0;
    double scrollStep = 0.0;
    CRange snapshots[2];
    double createdTime = 0.0;
    int32_t offsetParamId = -1;
    int32_t ratioParamId = -1;
    double thumbOffset = 0.0;
    double thumbRatio = 1.0;

private:
    // The scrolled view, resolved afresh; null without a parent view or when nothing is found.
    CView* scrolledView();
    // The scrolled view's attributes of the bar's axis: "offset-x" and "ratio-x", or "-y".
    CString offsetName() const;
    CString ratioName() const;
    // The view's offset and ratio along the bar's axis (0 and 1 when its area cannot scroll).
    void readViewRange(CView* view, double& viewOffset, double& viewRatio) const;
    // The parameter bound to a name id while the handler is active, else null.
    CUIParam* activeParam(int32_t id) const;
    // Redraws the bar and the scrolled view.
    void invalidateBoth(CView* view);
    // Places one item along the axis (start, length) across the whole thickness, or the part of
    // it given by acrossStart and acrossLength.
    CRealRect axisRect(double start, double along, double acrossStart, double acrossLength) const;
    // Ends a press begun by a move in a popup window.
    void endPopupMovePress();
    // What a release of the left button or the other buttons does after its view commands, and a
    // cancel before its own: the drag ends (a hidden pointer comes back centred on the dragged
    // part), and for the left button the paging stops.
    CErrorTrace* endPress(CAttrMap& args);
    void endPressR(CAttrMap& args);
};

} // namespace qor
