// CControlSurfaceEvents: the registered attributes and commands of the control surface.
//
// Attributes: "is-crosshair-shown" (repaint on a change), "is-slider-mode" (a change forces the
// area through the next layout pass), "ui-style-shadow-hidden" (repaint every time) and
// "update-fps" (creates, retunes or releases the update timer child "update-timer", made from the
// template that "timer-tag" names; its "tick" runs "update-timer" only while a press holds it
// bound, so the timer alone sends nothing).
//
// Commands: "auto-scroll-timer", "copy-group" {"text": group number from 1}, "min-max-update"
// {"sender"}, "reset", "sel-next", "sel-prev", "toggle-freeform-drawing", "unhold-timer" and
// "update-timer". Each failure
// carries this class's location.
//
// Auto-scroll: while a selection rectangle grows, each tick of the 60 fps "auto-scroll-timer"
// moves the scroller base views ("scroller-base-view-x", "-y") towards the pointer when it is
// within 20 pixels of the visible part's edge, and the rectangle follows the pointer; after the
// points changed (onPointsChanged) the views move until the selected points and the current point
// are in view. A tick goes 15 % of the way. Nothing in slider mode, during a group drag or a
// freehand stroke, for a surface narrower or lower than 0.1 pixel, or without such views.
//
// Pointer gestures (CControlSurfaceTracking.cpp, CControlSurfaceEditing.cpp): a left press selects
// and grabs points (or a segment, or opens a selection rectangle); the moves that follow drag the
// selection, draw freehand, grow the rectangle or, with both buttons or Alt, change the selected
// points' bandwidth; the release ends the gesture as at most one undo step. A cancel of either
// button (the release went elsewhere, or the surface was disabled or its window blocked by a modal
// window since the press) ends the gesture as the release would, its "mouse-cancel" commands
// instead of the "mouse-release" ones, and acts as no click: the selection a click there would
// make, the zoom to a rectangle and the reset do not happen. Moves only mark points as changed: the
// update timer (its "tick" bound from the press to the release) or the release sends them, so a
// drag writes parameters at most "update-fps" times a second. The parameters of the editable layers
// are held from the press until the unhold timer fires 0.2 s after the release, so the echoes of a
// drag do not move its points. Positions of the handlers are view pixels.
//
// The wheel (CControlSurfaceWheel.cpp) steps a slider point's position by the global wheel step
// (Shift: finer), in simple-xy mode the vertical position of the point nearest in x, otherwise the
// hovered point's bandwidth; outside a left press each wheel event is an undo step of its own.
//
// Threading: the editor's thread only.
#pragma once

#include "CControlSurfaceBase.h"

#include "UI/View/CDragInfo.h"

#include <vector>

namespace qor {

class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    // CView's names, then the four attributes and the commands above.
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] virtual CErrorTrace* attrIsCrosshairShown(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsSliderMode(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrUiStyleShadowHidden(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrUpdateFps(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onAutoScrollTimer();
    // Copies the current group of every editable, active layer's first bound parameter (count,
    // xy, x, y, bw, dyn, filter-mode, prev-filter-mode) into group "text" - 1. Only the groups 1
    // to the parameter's group count are taken; anything else copies nothing.
    [[nodiscard]] virtual CErrorTrace* onCopyGroup(CAttrMap& args);
    // Re-applies the position parameters of the layers whose range is the sender; an unknown
    // sender logs "Unable to find min/max object: %s" and succeeds.
    [[nodiscard]] virtual CErrorTrace* onMinMaxUpdate(CAttrMap& args);
    // Resets every bound parameter of every active layer to its default, all elements.
    [[nodiscard]] virtual CErrorTrace* onReset();
    // Step the current point (not in simple-xy mode).
    [[nodiscard]] virtual CErrorTrace* onSelNext();
    [[nodiscard]] virtual CErrorTrace* onSelPrev();
    // Switches the active layer's freeform drawing to the opposite of its mode.
    [[nodiscard]] virtual CErrorTrace* onToggleFreeformDrawing(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onUnholdTimer();
    [[nodiscard]] virtual CErrorTrace* onUpdateTimer();

    // Starts the auto-scroll from the scroller views' present offsets.
    void onPointsChanged() override;
    // One smoothing step of both offsets towards their targets; clears autoScrollPending once
    // neither moves.
    [[nodiscard]] CErrorTrace* stepScrollOffsets();

    // --- pointer tracking (CControlSurfaceTracking.cpp) ------------------------------------------
    [[nodiscard]] CErrorTrace* onMouseEnter() override;
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    // Starts the bandwidth drag of the selected points (once per gesture).
    [[nodiscard]] CErrorTrace* beginGroupDrag();
    // One step of the point drag: the selection follows the drag position from dragStartPositions,
    // within the graph, the layers' ranges and "min-distance"; a linked move queues the opposite
    // step for the same point of the layer named by "linked-layer".
    void dragSelectedPoints(bool linkedMove, bool fine, bool wrap);
    // One step of a freehand stroke to (x, y): each marker the stroke reaches or crosses takes the
    // stroke's position on its free axis.
    void drawFreehand(double x, double y, bool ctrl);
    // The selection rectangle from its anchor to (x, y), the pixel under the pointer included.
    void updateSelectionArea(double x, double y);
    // The point of the first slider whose bar holds (x, y); none in the base, which has no sliders.
    virtual CPointRef findSliderBarAt(double x, double y) const { return CPointRef(); }
    // The hovered point or segment and, in slider mode, the slider whose bar is under (x, y).
    void hitTestHover(double x, double y);

    // --- point editing (CControlSurfaceEditing.cpp) ----------------------------------------------
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    // The end of a left-button gesture, the release's and the cancel's: where the pointer goes
    // back to is taken before a sweep's temporary points go; then the release acts as a click at
    // clickAt (view pixels; a cancel passes null and acts as none); then the selection a grabbed
    // segment made and a slider's selection go, the last moves reach the parameters, the
    // transaction ends as one undo step (none for a sweep), the drags end and the pointer comes
    // back on the dragged point, the update tick is unbound and the unhold timer restarted.
    [[nodiscard]] CErrorTrace* endLeftGesture(const double* clickAt);
    // What a release does as a click at (x, y): after a press that did not move, what lies there
    // is selected (on empty ground, with nothing selected at the press, the current layer's reset
    // is set); a selection rectangle selects the points inside it, or zooms to it.
    [[nodiscard]] CErrorTrace* actAsClick(double x, double y);
    // Empties the hover state; the view's own "mouse-exit" commands do not run.
    [[nodiscard]] CErrorTrace* onMouseExit() override;
    // selectAt (editable layers only), the hit marker marked when it ends selected.
    [[nodiscard]] CErrorTrace* selectAtMarking(double x, double y, bool toggle);
    // Whether the last laid-out layer is vertical (the axis of a point drag); the base lays out
    // nothing.
    virtual bool isLayoutVertical() const { return false; }
    // Binds (or unbinds) the update timer's "tick" to "update-timer".
    void bindUpdateTick(bool bind);

    // --- right button, filter-type popup and X buttons (CControlSurfaceButtons.cpp) ------------
    // Freehand drawing when allowed, else the filter-type popup of the pressed point; the
    // parameters of the editable layers are held from here.
    [[nodiscard]] CErrorTrace* onMousePressR(CAttrMap& args) override;
    // Ends the right-button gesture as one undo step ("Filter position change"); a click on empty
    // ground (or a stroke shorter than "freehand-right-button-delta") selects the current layer.
    [[nodiscard]] CErrorTrace* onMouseReleaseR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancelR() override;
    // The end of a right-button gesture, the release's and the cancel's: the last moves reach the
    // parameters, the transaction ends as one undo step, the update tick is unbound, the unhold
    // timer restarted and a group drag ended.
    [[nodiscard]] CErrorTrace* endRightGesture();
    // Entry "index" of the popup list: a filter type for each selected point (an undo step each),
    // or the entry before the first type removes the first selected point. Without a selection a
    // point is added ("Control point add") where the last right press outside slider mode was, on
    // the layer that was current then; before any such press nothing happens.
    [[nodiscard]] CErrorTrace* onPopupResult(CAttrMap& args) override;
    // X button 1 steps the hovered point's filter type forwards, 2 backwards, wrapping.
    [[nodiscard]] CErrorTrace* onMouseXbuttonRelease(CAttrMap& args) override;

    // --- the wheel and the zoom (CControlSurfaceWheel.cpp) ---------------------------------------
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;
    // "offset-x" 0 and "ratio-x" 1 on "scroller-base-view-x"; the same in y on
    // "scroller-base-view-y-alt".
    [[nodiscard]] CErrorTrace* resetZoom();
    // Zooms the scroller views to the rectangle from zoomStart to (endX, endY) (fractions of the
    // graph); nothing for a diagonal below 10 pixels.
    [[nodiscard]] CErrorTrace* zoomToRect(double endX, double endY);

    bool autoScrollPending = false;

    CDragInfo groupDragInfo;
    std::vector<double> groupDragStartValues;
    std::vector<CUIParam*> dragParams;
    std::vector<CPointRef> savedSelection;
    bool isPointDragArmed = false;
    bool isDragBegun = false;
    bool isGroupDragActive = false;
    bool isFreehandActive = false;
    bool isSelectionAreaActive = false;
    bool isShiftPress = false;
    bool hadSelectionAtPress = false;
    bool isZoomRectActive = false;
    bool isReleaseSuppressed = false;
    bool isPointerRestorePending = false;
    double freehandLastPos[2] = {0.0, 0.0};
    double freehandPathLength = 0.0;
    double selectionAnchor[2] = {0.0, 0.0};
    double selectionCorner[2] = {0.0, 0.0};
    int32_t selectionCornerMarks[4][2] = {};
    double pressOffset[2] = {0.0, 0.0};
    // Where a popup result adds a point when nothing is selected: the current layer and the
    // pointer (view pixels) of the last right press outside slider mode; layer -1 before one.
    int32_t popupAddLayer = -1;
    double popupAddPos[2] = {0.0, 0.0};
    double zoomStart[2] = {0.0, 0.0};

protected:
    CControlSurfaceEvents() = default;
};

} // namespace qor
