// CControlSurfaceEvents: the left-button gestures. The press selects and grabs, or handles a double
// click completely; the release turns the gesture into at most one undo step and hands the held
// parameter updates back, and so does a cancel, without acting as a click.
#include "CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Window/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Undo step titles. endLeftGesture picks between them by the selection size at commit time, after
// slider mode has cleared the selection and a segment drag has put the earlier one back.
constexpr const char* kTitleOnePoint = "Control point position change";
constexpr const char* kTitleGroup = "Control points group position change";

} // namespace

// Routes the timer's tick to the "update-timer" command, whose handler flushes queued point moves
// while a gesture runs. onMousePress binds it and endLeftGesture unbinds it. With no timer this
// does nothing, and the moves still arrive through the flush in endLeftGesture.
void CControlSurfaceEvents::bindUpdateTick(bool bind)
{
    if (updateTimer == nullptr)
        return;
    if (bind)
        listenObject(updateTimer->fullName, CString("tick"), CString("update-timer"));
    else
        unlistenObject(updateTimer->fullName, CString("tick"));
}

// Tries the complete actions first (zoom reset, freehand stroke, double clicks) and returns from
// them before any drag is armed. What remains is an ordinary press: it updates the selection,
// holds parameter updates, decides between rectangle, sweep, point and segment, and records the
// start values the drag works from. The order of the cases matters, since an earlier one takes the
// press away from those below it.
CErrorTrace* CControlSurfaceEvents::onMousePress(CAttrMap& args)
{
    // A gesture still running lost its release: it ends here as that release would have ended
    // it, as an undo step of its own.
    if (isPointDragArmed || isFreehandActive) {
        // The new press's arguments stand in for the missing release, so its x and y become the
        // click position of the old gesture.
        if (CErrorTrace* chain = onMouseRelease(args))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (CErrorTrace* chain = runCommand(CString("mouse-press"), &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const bool doubleClick = args[CString("is-double-click")].getBool(false);
    const bool alt = args[CString("is-alt")].getBool(false);
    const bool ctrl = args[CString("is-ctrl")].getBool(false);
    const bool shift = args[CString("is-shift")].getBool(false);
    const double x = args[CString("x")].getDouble(0.0);
    const double y = args[CString("y")].getDouble(0.0);

    if (alt && zoomingEnabled && doubleClick) {
        isZoomRectActive = false;
        if (CErrorTrace* chain = resetZoom())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    const CControlSurfaceRecord* current = layerAt(activeLayer);
    // Tested before the plain double-click cases, so a double click on a freeform layer starts
    // another stroke. This path returns without setting isPointDragArmed; isFreehandActive alone
    // marks the gesture as running.
    if (simpleXYParamMode && current != nullptr && current->freeformDrawing && !ctrl && !shift) {
        freehandPathLength = 0.0;
        freehandLastPos[0] = x;
        freehandLastPos[1] = y;
        draggedRefs.clear();
        hoverRef = CPointRef();
        requestGraphRepaint();
        hoverLabelRef = CPointRef();
        isFreehandActive = true;
        dragParams.clear();
        drawFreehand(x, y, false);
        bindUpdateTick(true);
        return nullptr;
    }
    if (sliderMode && doubleClick) {
        resetPointAt(x, y, ctrl);
        return nullptr;
    }
    // With Ctrl, a double click resets what is selected and the pointer position plays no part.
    // Without Ctrl it acts on the point under the pointer, or adds one on empty ground.
    if (!sliderMode && doubleClick) {
        if (ctrl) {
            if (simpleXYParamMode && selection.size() == 1) {
                if (CErrorTrace* chain = reloadSimpleXYPoint(selection.front()))
                    return appendError(chain, QOR_HERE, fullName, g_emptyString);
                return nullptr;
            }
            for (const CPointRef& ref : selection) {
                const CControlSurfaceRecord* record = layerAt(ref.layer);
                // Negative point indices are skipped because -1 is what onReset passes in this
                // place when it resets whole parameters.
                if (record != nullptr && record->paramY != nullptr && ref.point >= 0)
                    record->paramY->resetToDefault(ref.point, true, false, -1);
            }
            // The release that follows must not reach endLeftGesture, where it would act as a
            // click and could change the selection just reset. The flag is used up by the next
            // release or cancel.
            isReleaseSuppressed = true;
            return nullptr;
        }
        // The result is an index into hitRecords, not a point number, and is negative when nothing
        // is hit. The layer and point are copied into ref before anything is edited.
        const int32_t found = findPointAt(x, y, true, false);
        if (found >= 0) {
            const CPointHitRecord& hit = hitRecords[static_cast<size_t>(found)];
            const CPointRef ref{hit.layer, hit.point};
            if (isValidPointRef(ref)) {
                if (simpleXYParamMode) {
                    if (CErrorTrace* chain = removePoint(ref, false, -1))
                        return appendError(chain, QOR_HERE, fullName, g_emptyString);
                    return nullptr;
                }
                toggleFilterType(ref, false, true);
                return nullptr;
            }
        } else if (dblclickAddPoint && !layers.empty()) {
            int32_t count = 0;
            int32_t max = 0;
            if (CErrorTrace* chain = getPointCount(activeLayer, count, max, -1))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            // A full layer ends the press here, with no gesture and no rectangle.
            if (count >= max)
                return nullptr;
            if (CErrorTrace* chain = addPoint(activeLayer, x, y, false, -1))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            // lastAddedRef stays set until the release, where actAsClick uses it in simple XY mode
            // to leave the selection alone. If no valid point came of the call, the press goes on
            // as an ordinary one.
            if (isValidPointRef(lastAddedRef))
                return nullptr;
        }
    }

    // Taken before the code below changes the selection. actAsClick needs it to tell a click on an
    // empty graph from one that only cleared a selection.
    hadSelectionAtPress = !selection.empty();
    isSelectionAreaActive = false;
    if (isSelectedPointAt(x, y)) {
        // A selection of two or more is not cleared here when one of its own points is pressed; a
        // single one is cleared and selected anew.
        if (!shift && selection.size() <= 1) {
            clearSelection(true);
            markedPoints.clear();
        }
        if (CErrorTrace* chain = selectAtMarking(x, y, shift))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    } else {
        // The size before the press shows whether a Shift press hit anything. With 3 points
        // selected, adding an unselected one gives 4, while an empty spot leaves 3 and starts a
        // selection rectangle.
        const size_t n = selection.size();
        const bool segmentInReach = findSegmentAt(x, y, true) >= 0;
        if (!shift) {
            // Copied before any clearing, because endLeftGesture puts this selection back after a
            // segment drag.
            savedSelection = selection;
            if (!segmentInReach) {
                clearSelection(true);
                markedPoints.clear();
            }
        }
        // Near a segment the old selection has survived so far; a single selected point is dropped
        // here so that it does not mix with what the press selects.
        if (segmentInReach && selection.size() == 1) {
            clearSelection(true);
            markedPoints.clear();
        }
        if (CErrorTrace* chain = selectAtMarking(x, y, shift))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (shift && selection.size() == n)
            isSelectionAreaActive = true;
    }

    // From here on the gesture counts as running: updates are held and the armed flag is set, so
    // even the early return below relies on the release to run endLeftGesture and restart the
    // unhold timer.
    holdUpdates();
    isPointDragArmed = true;
    // actAsClick goes by Shift as it was at the press, not at the release.
    isShiftPress = shift;
    // Nothing under the pointer: a selection rectangle, except for Ctrl, which belongs to the
    // temporary point.
    if (selection.empty()) {
        isSelectionAreaActive = !ctrl || sliderMode || (simpleXYParamMode && tempPoint.filterMode == -1);
        if (!isSelectionAreaActive) {
            if (CErrorTrace* chain = tempPoint.beginSweep(x, y))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    // Width and height, at indices 2 and 3, start at zero. actAsClick treats a rectangle with
    // either below 1e-5 as not drawn.
    selectionRect[0] = selectionRect[1] = selectionRect[2] = selectionRect[3] = 0.0;
    selectionAnchor[0] = x;
    selectionAnchor[1] = y;
    clearItemRect(selectionItem);
    // With selection rectangles turned off nothing is dragged, so the drag setup and the update
    // tick are skipped. The gesture stays armed until its release.
    if (isSelectionAreaActive && !selectionAreaEnabled) {
        isSelectionAreaActive = false;
        return nullptr;
    }

    if (CErrorTrace* chain = dragInfo.start(this, nullptr, isLayoutVertical(), true, false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isDragBegun = false;
    heldSegmentChanged = false;

    // Decides what the drag holds, in this order: the sweep's temporary point, a point under the
    // pointer, a segment in reach. At most one of dragRef and selectedSegment names something
    // afterwards.
    const int32_t found = findPointAt(x, y, true, false);
    dragSegmentPos = 0.0;
    if (tempPoint.isSweeping()) {
        dragRef = tempPoint.sweepPoint;
        selectedSegment = -1;
    } else if (found >= 0) {
        const CPointHitRecord& hit = hitRecords[static_cast<size_t>(found)];
        dragRef = CPointRef{hit.layer, hit.point};
        selectedSegment = -1;
    } else {
        dragRef = CPointRef();
        selectedSegment = findSegmentAt(x, y, true);
        double projected[2] = {x, y};
        if (selectedSegment >= 0)
            dragSegmentPos = projectOnSegment(x, y, selectedSegment, projected);
    }
    double reference[2] = {0.0, 0.0};
    // Keeps the distance between pointer and held item. A press at (103, 48) on a point at (100,
    // 50) stores (3, -2); if the point ends at (200, 80), endLeftGesture puts the cursor at (203,
    // 78).
    pressOffset[0] = pressOffset[1] = 0.0;
    if (getDragPosition(reference)) {
        pressOffset[0] = x - reference[0];
        pressOffset[1] = y - reference[1];
    }

    dragStartPositions.clear();
    // The bounds start inverted so that the first point sets both ends; this works because the
    // start values are clamped to 0..1. Vertical values are flipped, as point y grows upwards and
    // view y downwards. With plotX 10 and plotWidth 500, points at x 0.2 and 0.6 give a left edge
    // of 110 and a width of 200.
    double minX = 1.0, maxX = 0.0, minY = 1.0, maxY = 0.0;
    for (const CPointRef& ref : selection) {
        CDragStart start;
        if (const CControlSurfacePoint* point = getPoint(ref)) {
            start.x = std::clamp(point->x, 0.0, 1.0);
            start.y = std::clamp(point->y, 0.0, 1.0);
        }
        // Pushed even when the point no longer exists, with the default start, so that
        // dragStartPositions keeps the same order and length as the selection copied into
        // draggedRefs.
        dragStartPositions.push_back(start);
        minX = std::min(minX, start.x);
        maxX = std::max(maxX, start.x);
        minY = std::min(minY, 1.0 - start.y);
        maxY = std::max(maxY, 1.0 - start.y);
    }
    // The selection's rectangle keeps touching the graph.
    dragInfo.setLimitsFromRects(CRealRect{plotX, plotY, plotWidth, plotHeight},
                                CRealRect{minX * plotWidth + plotX, minY * plotHeight + plotY,
                                          (maxX - minX) * plotWidth, (maxY - minY) * plotHeight});
    draggedRefs = selection;
    // Only a drag of points or segments moves the cursor back at its end; a rectangle leaves it
    // where it is.
    isPointerRestorePending = !isSelectionAreaActive;
    // Alt turns the rectangle into a zoom: actAsClick then calls zoomToRect instead of selecting
    // points.
    if (isSelectionAreaActive && alt && zoomingEnabled) {
        isZoomRectActive = true;
        zoomStart[0] = std::clamp(x / plotWidth, 0.0, 1.0);
        zoomStart[1] = std::clamp(y / plotHeight, 0.0, 1.0);
    }
    bindUpdateTick(true);
    if (CErrorTrace* chain = updateCursorReadout())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Ends the gesture before running the "mouse-release" command, so the command finds the undo step
// already made. A suppressed release skips both.
CErrorTrace* CControlSurfaceEvents::onMouseRelease(CAttrMap& args)
{
    const double at[2] = {args[CString("x")].getDouble(0.0), args[CString("y")].getDouble(0.0)};
    // A Ctrl double click that reset the selection's y began no gesture.
    if (isReleaseSuppressed) {
        isFreehandActive = false;
        isReleaseSuppressed = false;
        return nullptr;
    }
    if (CErrorTrace* chain = endLeftGesture(at))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = runCommand(CString("mouse-release"), &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// The release went elsewhere, or the surface can no longer take it (disabled, or its window
// blocked by a modal window since the press): the drag would otherwise run on until the next
// press, the pointer hidden and the undo step not made.
CErrorTrace* CControlSurfaceEvents::onMouseCancel()
{
    // The suppression is used up here as well; left set, it would swallow the release of a later
    // press.
    if (isReleaseSuppressed) {
        isFreehandActive = false;
        isReleaseSuppressed = false;
    } else if (CErrorTrace* chain = endLeftGesture(nullptr)) {
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (CErrorTrace* chain = CView::onMouseCancel())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Shared end of release and cancel; a null clickAt means cancel and skips actAsClick. The order is
// essential: the held position is read first, the selection is settled next, then the moves are
// flushed and committed, and only after that are the drag flags cleared.
CErrorTrace* CControlSurfaceEvents::endLeftGesture(const double* clickAt)
{
    isFreehandActive = false;
    double reference[2] = {0.0, 0.0};
    bool hasReference = false;
    // In tablet mode no reference is taken, so the cursor is not moved at the end; missing
    // settings count as no tablet mode. It is read this early because the sweep and the selection
    // it may depend on change below.
    if (CGlobalSettings* settings = globalSettings.get(); settings == nullptr || !settings->isTabletMode) {
        hasReference = getDragPosition(reference);
        if (hasReference) {
            reference[0] += pressOffset[0];
            reference[1] += pressOffset[1];
        }
    }

    bool sweepEnded = false;
    if (tempPoint.isSweeping()) {
        if (CErrorTrace* chain = tempPoint.endSweep())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        // Remembered because the sweep is over by the time the undo step is decided.
        sweepEnded = true;
    }

    if (clickAt != nullptr) {
        if (CErrorTrace* chain = actAsClick(clickAt[0], clickAt[1]))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    hadSelectionAtPress = false;
    // A grabbed segment selected its ends for the drag: the selection it replaced comes back.
    if (!isSelectionAreaActive && heldSegment != -1) {
        selection = savedSelection;
        heldSegment = -1;
        heldSegmentEnds.clear();
    }
    if (sliderMode) {
        clearSelection(false);
        markedPoints.clear();
    }

    // The last moves reach the parameters inside the gesture's transaction.
    if (CErrorTrace* chain = flushPointUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // A sweep's temporary points leave no undo step.
    if (sweepEnded)
        changeGroup.finish();
    else
        changeGroup.commit(CString(selection.size() > 1 ? kTitleGroup : kTitleOnePoint));
    dragParams.clear();
    // Ended after actAsClick, which reads the distance travelled from dragInfo. For the same
    // reason isGroupDragActive is dropped only now: it keeps a group drag from counting as a
    // click.
    dragInfo.finish();
    if (isGroupDragActive) {
        isGroupDragActive = false;
        groupDragInfo.finish();
        dragInfo.wrapCursor(true);
    }
    isPointDragArmed = false;
    isShiftPress = false;
    // The rectangle goes; the points it selected show their overlays.
    if (isSelectionAreaActive && !sliderMode)
        invalidate();
    isSelectionAreaActive = false;
    heldSegmentChanged = false;
    isZoomRectActive = false;
    if (CErrorTrace* chain = releaseFocus())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (isPointerRestorePending) {
        isPointerRestorePending = false;
        if (hasReference)
            setCursorPosInView(reference[0], reference[1], true);
        dragRef = CPointRef();
        selectedSegment = -1;
    }
    bindUpdateTick(false);
    // Held updates are not released at once; onUnholdTimer does that when the restarted timer
    // fires.
    if (CErrorTrace* chain = restartUnholdTimer())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = updateCursorReadout())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    refreshPointTrackers();
    // The drag sent its steps one by one; the curve as it ends goes once more as a whole.
    if (simpleXYParamMode) {
        for (size_t layer = 0; layer < layers.size(); ++layer) {
            if (CErrorTrace* chain = writeSimpleXYPoints(static_cast<int32_t>(layer), -1))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    // Cleared last: the release after a double click that added a point must still see it, but a
    // later click must not.
    lastAddedRef = CPointRef();
    return nullptr;
}

// Handles two things in turn: a press that hardly moved, as a click, and then the result of a
// rectangle if one was active.
CErrorTrace* CControlSurfaceEvents::actAsClick(double x, double y)
{
    // Movement counts as a click while its length is below 1: (0.6, 0.6) is about 0.85 and still a
    // click, (0.8, 0.7) is about 1.06 and a drag.
    if (!isShiftPress && std::hypot(dragInfo.posX, dragInfo.posY) < 1.0 && !isGroupDragActive) {
        const int32_t found = findPointAt(x, y, true, false);
        // The selection survives only when the click lands on one of its own points.
        if (found < 0 ||
            !contains(selection, CPointRef{hitRecords[size_t(found)].layer, hitRecords[size_t(found)].point})) {
            clearSelection(false);
            markedPoints.clear();
        }
        if (!(simpleXYParamMode && isValidPointRef(lastAddedRef))) {
            if (CErrorTrace* chain = selectAtMarking(x, y, false))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        const CControlSurfaceRecord* current = layerAt(activeLayer);
        // A click on an empty graph writes a default record to the layer's reset parameter. It
        // needs no selection before the press, none now, and no drawn rectangle, so a click that
        // just deselects does not reset.
        if (!hadSelectionAtPress && (selectionRect[2] < 1e-5 || selectionRect[3] < 1e-5) && selection.empty() &&
            current != nullptr && current->paramReset != nullptr)
            current->paramReset->setStoredValues(0, CParamValueRecord(), -1);
    }
    if (!isSelectionAreaActive)
        return nullptr;
    // Returns before the selection is rebuilt, so zooming does not select the points inside the
    // rectangle.
    if (isZoomRectActive) {
        if (CErrorTrace* chain = zoomToRect(std::clamp(x / plotWidth, 0.0, 1.0), std::clamp(y / plotHeight, 0.0, 1.0)))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    // Rebuilt from the hit records, so a point without one, or on a layer that is not editable,
    // cannot be picked by the rectangle.
    selection.clear();
    markedPoints.clear();
    for (const CPointHitRecord& hit : hitRecords) {
        const CControlSurfaceRecord* record = layerAt(hit.layer);
        if (record != nullptr && record->editable && isInSelectionArea(hit.x, hit.y))
            selectPoint(CPointRef{hit.layer, hit.point}, true);
    }
    // A single selected point is written as the band selection only when currentRef no longer
    // names an existing point.
    if (selection.size() == 1 && getPoint(currentRef) == nullptr)
        writeBandSelection(selection.front());
    return nullptr;
}

// Drops the hover state but leaves the gesture flags alone, so a running drag is not ended by
// leaving the view.
CErrorTrace* CControlSurfaceEvents::onMouseExit()
{
    draggedRefs.clear();
    hoverRef = CPointRef();
    requestGraphRepaint();
    hoverSegment = -1;
    pointerOutside = true;
    if (CErrorTrace* chain = updateCursorReadout())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    refreshPointTrackers();
    return nullptr;
}

// Keeps markedPoints in step with the selection for the point under the pointer: marked once if
// selectAt left it selected, unmarked if not. Marks of other points are untouched, which is why
// callers that clear the selection clear the marks too.
CErrorTrace* CControlSurfaceEvents::selectAtMarking(double x, double y, bool toggle)
{
    const int32_t found = findPointAt(x, y, true, false);
    if (CErrorTrace* chain = selectAt(x, y, toggle, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (found < 0)
        return nullptr;
    const CPointRef ref{hitRecords[size_t(found)].layer, hitRecords[size_t(found)].point};
    const auto marked = std::find(markedPoints.begin(), markedPoints.end(), ref);
    if (contains(selection, ref) && marked == markedPoints.end())
        markedPoints.push_back(ref);
    // The push above may invalidate the iterator, but the two conditions exclude each other, so
    // the erase always gets a valid one.
    if (!contains(selection, ref) && marked != markedPoints.end())
        markedPoints.erase(marked);
    return nullptr;
}

} // namespace qor
