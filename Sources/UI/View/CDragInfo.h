// CDragInfo: turns the pointer's movement during a mouse drag into a drag position and a per-update
// step for the control that drags (knobs, scroller bars, the control surface, window drag areas).
// A plain member of that control, not a described object: the control calls start on a press,
// update on every move (then optionally wrapCursor) and finish on release or cancel, and reads
// posX/posY or, in range mode, stepX/stepY after each update.
//
// Movement is measured from the shared pointer state's frame pointer (CHIDInfo), which every mouse
// event and render pass bring up to date, so update never asks the system. Positions and steps are
// doubles in screen pixels. isFine scales a step by the global settings' shiftFactor. Limits hold
// the position (setLimitsFromRects, limitAtCurrentPosition) or, in range mode (setRange), the
// accumulated movement on the drag axis, where the step is cut at the limit. A linked drag copies
// its leader's steps. The pointer can be hidden during the drag and put back on the anchor at the
// end; in tablet mode it is never hidden, moved, centred or restored.
//
// While active the tracker is one of the shared pointer state's update handlers, so a programmed
// pointer move re-measures from the anchor; finish (and the destructor) take it out again, show a
// hidden pointer and restore it to the anchor when asked.
//
// While a drag hides the pointer, the pointer is also confined to the dragged view's visible
// rectangle on screen grown by 2 pixels (enough to step past an edge and be wrapped): a drag that
// moves the pointer makes Wine's X11 driver lose its pointer grab, and a release outside the
// editor's windows would never arrive, nor would the system learn that the button went up. A linked
// drag leaves the pointer to its leader's confinement. finish lifts the confinement before it puts
// the pointer back and shows it; every cancel of a press (the view's cancel, the editor closing,
// the idle check) goes through finish.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CHIDInfoUpdateHandler.h"
#include "UI/Window/CRealRect.h"

#include "Core/CTarget.h"

namespace qor {

class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    CDragInfo() = default;
    // Finishes a running drag first.
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Re-measures from the anchor after the program moved the pointer.
    void onCursorPosSet() override;

    // Begins (or restarts) a drag of view: clears limits, hold flags, steps and positions (the
    // limit and hold values stay), takes the anchor (the linked drag's, else the frame pointer)
    // and enters the update handlers once. Always succeeds (null).
    CErrorTrace* start(CView* view, CDragInfo* linked, bool vertical, bool hidingPointer, bool restoringPointer);
    // Measures the pointer and moves the drag; nothing when not active.
    void update(bool isFine);
    // Ends the drag; nothing when none runs.
    void finish();
    // Keeps the pointer inside the dragged view (re-entering at the opposite edge), or puts it
    // back on the anchor; nothing for a linked drag.
    void wrapCursor(bool toAnchor);
    // Moves the pointer to the centre of a rectangle in view coordinates and anchors there.
    void centerCursorOnRect(const CRealRect& rect);
    // The distance between the anchor and the frame pointer (0 without a view).
    double getDistanceFromAnchor();
    // Range mode on the drag axis between min and max.
    void setRange(double min, double max);
    // One limit at the current position on the drag axis (the max above 0, else the min).
    void limitAtCurrentPosition();
    // Four limits that keep the dragged rectangle overlapping the bounds.
    void setLimitsFromRects(const CRealRect& bounds, const CRealRect& dragged);

    bool hasMinX = false, hasMinY = false, hasMaxX = false, hasMaxY = false;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    CTarget<CGlobalSettings> globalSettings;
    bool isRangeMode = false;
    bool isHeldX = false, isHeldY = false;
    bool isHidingPointer = false;
    bool isRestoringPointer = false;
    bool isActive = false;
    bool isVertical = false;
    double lastX = 0.0, lastY = 0.0;
    double stepX = 0.0, stepY = 0.0;
    CDragInfo* linkedDrag = nullptr;
    double anchorX = 0.0, anchorY = 0.0;
    CView* view = nullptr;
    double posX = 0.0, posY = 0.0;
    double totalX = 0.0, totalY = 0.0;
    double heldX = 0.0, heldY = 0.0;

private:
    bool isTabletMode();
    // The dragged view's visible rectangle in screen pixels; false outside a window.
    bool getScreenRect(double& left, double& top, double& right, double& bottom);
    // Keeps the pointer within the view's visible rectangle and a margin (one drag confines at a time).
    void confinePointer();
};

} // namespace qor
