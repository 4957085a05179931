// CControlSurfaceEvents: what the pointer does between a press and its release, and the hover test
// when no gesture runs.
#include "CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Window/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// The letter code of the left button in a move's "button".
constexpr int32_t kLeftButton = 76;

} // namespace

// Clears the flag first, so that whatever the readout update consults already sees the pointer as
// inside.
CErrorTrace* CControlSurfaceEvents::onMouseEnter()
{
    pointerOutside = false;
    if (CErrorTrace* chain = updateCursorReadout())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Handles one pointer move: it works out the axis holds and the running gesture from buttons and
// keys, then passes the move to one handler. A group drag comes first, then freehand drawing, the
// selection area, the point drag, and the hover test when none of these runs.
CErrorTrace* CControlSurfaceEvents::onMouseMove(CAttrMap& args)
{
    // The command runs before the arguments are read, and an error from it ends the move with no
    // gesture state touched.
    if (CErrorTrace* chain = runCommand(CString("mouse-move"), &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    const double x = args[CString("x")].getDouble(0.0);
    const double y = args[CString("y")].getDouble(0.0);
    const int32_t button = args[CString("button")].getInt(0);
    const bool left = args[CString("is-button-l")].getBool(false);
    const bool right = args[CString("is-button-r")].getBool(false);
    const bool alt = args[CString("is-alt")].getBool(false);
    const bool ctrl = args[CString("is-ctrl")].getBool(false);
    const bool shift = args[CString("is-shift")].getBool(false);
    const bool linkedMove = sliderMode && ctrl;
    // Fine movement comes with Shift, or in slider mode with the right button held during a
    // left-button move.
    const bool fine = shift || (sliderMode && button == kLeftButton && right);

    // Ctrl holds the point where it is when the key goes down: x alone, with Alt y alone.
    if (!sliderMode && !tempPoint.isSweeping()) {
        // Both holds are worked out anew on each such move, so letting go of Ctrl lifts them
        // without a separate key handler.
        dragInfo.isHeldX = ctrl && !alt;
        dragInfo.isHeldY = ctrl && alt;
        dragInfo.heldX = dragInfo.posX;
        dragInfo.heldY = dragInfo.posY;
    }
    if (dragInfo.isActive) {
        // These rules come after the general Ctrl rule and override it: for a grabbed segment Ctrl
        // lifts the x hold instead of setting it.
        if (selectedSegment != -1) {
            // A grabbed segment moves only vertically.
            dragInfo.isHeldX = !ctrl;
            // Drag positions count from the anchor, so holding at 0 means no sideways movement at
            // all.
            dragInfo.heldX = 0.0;
        } else if (simpleXYParamMode && drawSegments && selection.size() >= 2) {
            // Several selected points of a simple XY curve move sideways only, unless Ctrl is
            // down. The layer of the first selected point decides, and a layer with two markers or
            // fewer gets no such hold.
            const int32_t layer = selection.front().layer;
            const auto markers = std::count_if(hitRecords.begin(), hitRecords.end(),
                                               [layer](const CPointHitRecord& hit) { return hit.layer == layer; });
            if (markers > 2) {
                dragInfo.isHeldY = !ctrl;
                dragInfo.heldY = 0.0;
            }
        }
    }

    // Two gestures start a group drag: left and right together, or Alt with left alone and no
    // Ctrl. Neither counts in simple XY mode.
    const bool bothButtons = left && right && button == kLeftButton && !simpleXYParamMode;
    const bool altLeft = left && !right && button == kLeftButton && alt && !ctrl && !simpleXYParamMode;
    const bool groupGesture = bothButtons || altLeft;
    // Once the button or key combination is gone the group drag ends, and because the flag is
    // cleared here this same move already goes on to the other handlers below.
    if (isGroupDragActive && !groupGesture) {
        isGroupDragActive = false;
        groupDragInfo.finish();
        dragInfo.wrapCursor(true);
    }

    bool redraw = false;
    if (!sliderMode && groupGesture && !draggedRefs.empty()) {
        if (!isGroupDragActive) {
            if (CErrorTrace* chain = beginGroupDrag())
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        groupDragInfo.update(shift);
        groupDragInfo.wrapCursor(false);
        // Horizontal travel becomes a bandwidth change in plot widths: 100 pixels on a 400 pixel
        // plot add 0.25, so a point that started at 0.5 goes to 0.75.
        const double d = groupDragInfo.posX / plotWidth;
        for (size_t i = 0; i < selection.size() && i < groupDragStartValues.size(); ++i) {
            CControlSurfacePoint* point = getPoint(selection[i]);
            if (point == nullptr)
                continue;
            point->bandwidth = groupDragStartValues[i] + d;
            // The small margin keeps rounding noise at 0 or 1 from counting as overshoot. Past it
            // the drag is told to stop at its present position, and the value is held to 0 .. 1
            // either way.
            if (point->bandwidth < -0.0001 || point->bandwidth > 1.0001)
                groupDragInfo.limitAtCurrentPosition();
            point->bandwidth = std::clamp(point->bandwidth, 0.0, 1.0);
            markPointDirty(selection[i]);
        }
    } else if (!isGroupDragActive) {
        if (isFreehandActive) {
            drawFreehand(x, y, ctrl);
            redraw = true;
        } else if (isSelectionAreaActive) {
            updateSelectionArea(x, y);
        } else if (isPointDragArmed) {
            double cx = 0.0;
            double cy = 0.0;
            // Only the inside result matters here; the coordinates are not used. A pointer outside
            // the view makes the drag wrap the cursor.
            const bool inside = getCursorPosInView(cx, cy, true);
            dragSelectedPoints(linkedMove, fine, !inside);
        } else {
            hitTestHover(x, y);
        }
    }
    if (redraw || isPointDragArmed)
        refreshPointTrackers();
    if (CErrorTrace* chain = updateCursorReadout())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Starts a group drag once; later calls during the same drag return at once. The bandwidths are
// saved here because onMouseMove adds the total movement to them, not to the last value.
CErrorTrace* CControlSurfaceEvents::beginGroupDrag()
{
    if (isGroupDragActive)
        return nullptr;
    isGroupDragActive = true;
    if (CErrorTrace* chain = groupDragInfo.start(this, nullptr, false, true, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    groupDragStartValues.clear();
    for (const CPointRef& ref : selection) {
        if (const CControlSurfacePoint* point = getPoint(ref))
            groupDragStartValues.push_back(point->bandwidth);
    }
    return nullptr;
}

// Moves the selected points by the pointer's travel since the anchor, within the limits of their
// layer. Linked layers do not move here: their share is queued in pendingMoves.
void CControlSurfaceEvents::dragSelectedPoints(bool linkedMove, bool fine, bool wrap)
{
    // Both sizes are divisors further down.
    if (plotWidth < 1.0 || plotHeight < 1.0)
        return;
    if (CGlobalSettings* settings = globalSettings.get(); settings != nullptr && settings->isTabletMode) {
        // In tablet mode a position outside the view is ignored, so the points stay where they
        // were.
        double cx = 0.0;
        double cy = 0.0;
        if (!getCursorPosInView(cx, cy, false))
            return;
    }
    dragInfo.update(fine);
    // A click without movement moves nothing.
    if (dragInfo.getDistanceFromAnchor() < 1.0)
        return;
    if (wrap)
        dragInfo.wrapCursor(false);

    // Runs once per drag, at the first step of real movement, so a plain click neither touches
    // filter types nor adds parameters to the change group.
    if (!isDragBegun && (isValidPointRef(dragRef) || selectedSegment != -1)) {
        isDragBegun = true;
        for (size_t i = 0; i < selection.size(); ++i) {
            // The last argument is true for the final entry of the selection only.
            if (isValidPointRef(selection[i]))
                toggleFilterType(selection[i], true, i + 1 == selection.size());
        }
        int32_t pressed = dragRef.layer;
        // With a grabbed segment the segment's layer decides which parameters are being edited, in
        // place of the pressed point's.
        if (selectedSegment >= 0 && selectedSegment < static_cast<int32_t>(segmentRecords.size()))
            pressed = segmentRecords[static_cast<size_t>(selectedSegment)].layer;
        const CControlSurfaceRecord* record = layerAt(pressed);
        if (record == nullptr)
            return;
        dragParams.clear();
        for (CUIParam* param : {record->paramXY, record->paramX, record->paramY, record->paramBW, record->paramDyn}) {
            if (param == nullptr)
                continue;
            dragParams.push_back(param);
            changeGroup.add(param);
        }
    }

    // The drag position is the pointer's movement since the anchor, locks applied.
    double dx = dragInfo.posX / plotWidth;
    double dy = dragInfo.posY / plotHeight;
    for (size_t i = 0; i < selection.size(); ++i) {
        const CPointRef ref = selection[i];
        CControlSurfacePoint* point = getPoint(ref);
        if (point == nullptr)
            continue;
        CControlSurfaceRecord& layer = *layerAt(ref.layer);
        // The first and last point of a simple XY curve keep their x unless the layer is a sweep
        // layer: with 4 points these are 0 and 3.
        const bool isEnd = ref.point == 0 || ref.point == layer.pointCount - 1;
        const bool fixedX = point->fixedX || (simpleXYParamMode && isEnd && !isSweepLayer(ref.layer));
        if (!fixedX) {
            // Start position plus total movement, not the last position plus a step: a point
            // pushed past a limit comes back in line with the pointer, with no drift. A point
            // without a saved start stays put.
            double x = i < dragStartPositions.size() ? dragStartPositions[i].x + dx : point->x;
            if (simpleXYParamMode && !tempPoint.isSweeping()) {
                const double first = layer.pointAt(0)->x;
                const double last = layer.pointAt(layer.pointCount - 1)->x;
                // Keeps an inner point strictly between the ends: with ends at 0 and 1, x stays
                // within 0.001 .. 0.999.
                x = std::min(last - 0.001, std::max(first + 0.001, x));
            }
            // Neighbours are taken by index at their present place, which for a point earlier in
            // the selection is already this step's. With neighbours at 0.2 and 0.6 and minDistance
            // 0.05, x is held to 0.25 .. 0.55; the default of -1 turns the rule off.
            if (!layer.vertical && layer.minDistance > 0.0) {
                if (ref.point > 0)
                    x = std::max(x, layer.pointAt(ref.point - 1)->x + layer.minDistance);
                if (ref.point + 1 < layer.pointCount)
                    x = std::min(x, layer.pointAt(ref.point + 1)->x - layer.minDistance);
            }
            x = std::clamp(x, 0.0, 1.0);
            // The mapped ends of the axis are the last limit, so they win over the spacing rule
            // above.
            const double lo = mapAxisValue(0, ref.layer, 0.0, false);
            const double hi = mapAxisValue(0, ref.layer, 1.0, false);
            point->x = x < lo ? lo : std::min(x, hi);
            markPointDirty(ref);
        }
        if (!point->fixedY) {
            // Screen y grows downwards, a point's y upwards.
            double y = i < dragStartPositions.size() ? dragStartPositions[i].y - dy : point->y;
            // A vertical layer keeps its spacing along y, in the same way as x above.
            if (layer.vertical && layer.minDistance > 0.0) {
                if (ref.point > 0)
                    y = std::max(y, layer.pointAt(ref.point - 1)->y + layer.minDistance);
                if (ref.point + 1 < layer.pointCount)
                    y = std::min(y, layer.pointAt(ref.point + 1)->y - layer.minDistance);
            }
            y = std::clamp(y, 0.0, 1.0);
            const double lo = mapAxisValue(1, ref.layer, 0.0, false);
            const double hi = mapAxisValue(1, ref.layer, 1.0, false);
            point->y = y < lo ? lo : std::min(y, hi);
            markPointDirty(ref);
        }
        if (!linkedMove)
            continue;
        const int32_t linked = findLayerByName(layer.linkedLayer);
        if (linked < 0)
            continue;
        // One entry per linked point: further steps add to a move that is still queued.
        auto move = std::find_if(pendingMoves.begin(), pendingMoves.end(),
                                 [&](const CPointMove& m) { return m.layer == linked && m.point == ref.point; });
        if (move == pendingMoves.end()) {
            CPointMove fresh;
            fresh.layer = linked;
            fresh.point = ref.point;
            pendingMoves.push_back(fresh);
            // Taken again after push_back, which may reallocate and invalidate the old iterator.
            move = pendingMoves.end() - 1;
        }
        move->moveX = move->moveX || !point->fixedX;
        move->moveY = move->moveY || !point->fixedY;
        // The opposite of this step: x against the screen's x, y (upwards) with the screen's y.
        move->dx -= dragInfo.stepX / plotWidth;
        // Steps are added up here, not the total movement, since the entry accumulates. A step of
        // 5 pixels down on a 200 pixel plot adds 0.025 upwards.
        move->dy += dragInfo.stepY / plotHeight;
    }

    // The two refresh records name the layers with moved points. They are sorted before
    // onPointsChanged so that it runs with the new display order.
    for (int32_t layer : layersToRefresh)
        sortLayer(layer);
    for (const auto& [layer, points] : pointsToRefresh)
        sortLayer(layer);
    onPointsChanged();
    if (simpleXYParamMode)
        logErrorsAndDelete(flushPointUpdates());
}

// Sets the points that the stroke from the last pointer position to this one passes. In a
// horizontal layer a point's row is its key and the stroke gives x; in a vertical layer its column
// is the key and the stroke gives y.
void CControlSurfaceEvents::drawFreehand(double x, double y, bool ctrl)
{
    freehandPathLength += std::hypot(x - freehandLastPos[0], y - freehandLastPos[1]);
    const double ox = freehandLastPos[0];
    const double oy = freehandLastPos[1];
    freehandLastPos[0] = x;
    freehandLastPos[1] = y;
    // Outside slider mode nothing is drawn until the path is long enough. The last position has
    // already moved on, so the stretch before that is not drawn later.
    if (!sliderMode && freehandPathLength < freehandRightButtonDelta)
        return;

    struct Candidate {
        CPointRef ref;
        double key;
        bool vertical;
    };
    std::vector<Candidate> candidates;
    for (const CPointHitRecord& hit : hitRecords) {
        const CControlSurfaceRecord* record = layerAt(hit.layer);
        const CPointRef ref{hit.layer, hit.point};
        if (record == nullptr || !record->editable || record->inactive || getPoint(ref) == nullptr)
            continue;
        candidates.push_back(Candidate{ref, record->vertical ? hit.x : hit.y, record->vertical});
    }
    for (const Candidate& c : candidates) {
        // The gaps to the nearest keys on either side share the stroke between neighbours.
        double below = 1e10;
        double above = 1e10;
        for (const Candidate& other : candidates) {
            const double k = other.key;
            // Strict comparisons leave out the point itself and others on the same key. Without a
            // neighbour on one side the gap stays at 1e10, so the outermost point's zone is
            // practically open on that side.
            if (c.key - k > 0.0)
                below = std::min(below, c.key - k);
            if (k - c.key > 0.0)
                above = std::min(above, k - c.key);
        }
        const double from = c.vertical ? ox : oy;
        const double to = c.vertical ? x : y;
        double h = 0.0;
        // The stroke ends in this point's zone, so its end gives the value. With keys 100, 120 and
        // 160, the point at 120 owns the span from 110 to 140.
        if (to > c.key - below / 2.0 && to < c.key + above / 2.0) {
            h = 1.0;
        } else if ((from < c.key && c.key < to) || (to < c.key && c.key < from)) {
            // The stroke jumped over the key, so the value is interpolated where it crossed: from
            // 100 to 200 with the key at 130, h is 0.3. A nearly zero length takes the end instead
            // of dividing by it.
            h = std::fabs(to - from) <= kEps ? 1.0 : std::fabs((c.key - from) / (to - from));
        } else {
            continue;
        }
        CControlSurfaceRecord& layer = *layerAt(c.ref.layer);
        CControlSurfacePoint* point = getPoint(c.ref);
        CUIParam* param = nullptr;
        if (c.vertical) {
            param = layer.paramXY != nullptr ? layer.paramXY : layer.paramY;
            // Turns window y into a value that grows upwards: with plotY 20 and plotHeight 200, y
            // 70 gives 0.75.
            double value = std::clamp(1.0 - (oy - h * (oy - y) - plotY) / plotHeight, 0.0, 1.0);
            // With Ctrl the point keeps the value its parameter holds.
            if (ctrl && layer.paramY != nullptr)
                value = layer.paramY->getNormalizedValue(c.ref.point, 0);
            toggleFilterType(c.ref, true, true);
            point->y = value;
        } else {
            param = layer.paramXY != nullptr ? layer.paramXY : layer.paramX;
            const double value = std::clamp((ox - h * (ox - x) - plotX) / plotWidth, 0.0, 1.0);
            toggleFilterType(c.ref, true, true);
            // With Ctrl a horizontal layer keeps its x: its y parameter says nothing about x.
            if (!(ctrl && layer.paramY != nullptr))
                point->x = value;
        }
        markPointDirty(c.ref);
        if (dragParams.empty() && param != nullptr) {
            changeGroup.add(param);
            dragParams.push_back(param);
        }
    }
}

// Stretches the selection rectangle from its anchor to the pointer, in whichever direction the
// pointer went.
void CControlSurfaceEvents::updateSelectionArea(double x, double y)
{
    // Going right or down, the corner takes in the pixel under the pointer: anchor 10 and x 14
    // give corner 15 and width 5. Going left to 6 gives width 4.
    selectionCorner[0] = x > selectionAnchor[0] ? x + 1.0 : x;
    selectionCorner[1] = y > selectionAnchor[1] ? y + 1.0 : y;
    selectionRect[0] = std::min(selectionCorner[0], selectionAnchor[0]);
    selectionRect[1] = std::min(selectionCorner[1], selectionAnchor[1]);
    selectionRect[2] = std::fabs(selectionCorner[0] - selectionAnchor[0]);
    selectionRect[3] = std::fabs(selectionCorner[1] - selectionAnchor[1]);
    // The item gets its rectangle before the corner marks are worked out, since they are aligned
    // to that item.
    setItemRect(selectionItem, CRealRect{selectionRect[0], selectionRect[1], selectionRect[2], selectionRect[3]});
    getAlignedImageCoords(50, true, -1, -1, selectionItem, selectionCornerMarks[1][0], selectionCornerMarks[1][1]);
    getAlignedImageCoords(60, true, -1, -1, selectionItem, selectionCornerMarks[0][0], selectionCornerMarks[0][1]);
    getAlignedImageCoords(50, true, 1, 1, selectionItem, selectionCornerMarks[3][0], selectionCornerMarks[3][1]);
    getAlignedImageCoords(60, true, 1, 1, selectionItem, selectionCornerMarks[2][0], selectionCornerMarks[2][1]);
    // The rectangle and the markers it would select are drawn outside slider mode only.
    if (!sliderMode)
        invalidate();
}

// Updates the point under the pointer; in slider mode the bar under it also decides whose label is
// hovered.
void CControlSurfaceEvents::hitTestHover(double x, double y)
{
    updateHover(x, y);
    if (!sliderMode)
        return;
    hoverLabelRef = findSliderBarAt(x, y);
}

} // namespace qor
