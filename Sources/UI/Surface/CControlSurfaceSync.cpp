// CControlSurfaceBase: each layer follows its UI parameters (the truth) into its point records;
// point counts, display order, the current point, held notices and the slider trackers.
#include "CControlSurfaceBase.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// Copies UI parameter values into the point records that the surface draws and edits. A change
// enters through onLayerParamChange, or for a whole layer through reloadLayer, which feeds the
// parameters through that same method; setPointCount and loadWholeCurve serve it for a new count
// and for a curve read straight from the bridge. The count has to be set before values are read,
// because the element range is derived from it. Points keep their index, which is also their
// parameter element, and sortLayer rearranges displayOrder alone. Errors travel up as CErrorTrace
// chains, null meaning success.
constexpr const char* kSourcePath = "Sources/UI/Surface/CControlSurfaceBase";

// Turns a parameter value into an index: 2.5 gives 3, -7 gives -1, NaN and infinity give -1. The
// clamp comes before the cast because converting a double outside the int32_t range is undefined.
int32_t roundedIndex(double value)
{
    if (!std::isfinite(value))
        return -1;
    return static_cast<int32_t>(std::clamp(roundHalfAway(value), -1.0, 1e6));
}

} // namespace

// Takes over a change of elements first .. first + count - 1; a count below 1 means the whole
// parameter. The freeform flag, the count and the selection are dealt with first and return early,
// while the value parameters go on to the element loop. An unknown layer or a null parameter is
// ignored without an error.
CErrorTrace* CControlSurfaceBase::onLayerParamChange(int32_t layer, CUIParam* param, int32_t first, int32_t count)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr || param == nullptr)
        return nullptr;
    // The element loop below copies nothing from this parameter, so its changes need no update
    // here.
    if (param == record->paramDyn)
        return nullptr;
    if (param == record->paramFreeformDrawing) {
        record->freeformDrawing = param->getStoredValues(0, -1).v[0] > 0.5;
        queueForcedAreaUpdate();
        return nullptr;
    }
    if (record->editable && layer == activeLayer) {
        CUIParam* position = simpleXYParamMode ? record->paramXY : record->paramX;
        if (position != nullptr && position->bridge != nullptr) {
            // Names the active layer's position parameter by group and bridge: group 2 gives
            // "Group=2,Bridge=" followed by the bridge's full name.
            groupKey = CString("Group=");
            groupKey.append(CString::fromInt(position->group));
            groupKey.appendC(",Bridge=");
            groupKey.append(position->bridge->fullName);
        }
    }
    if (param == record->paramCount) {
        int32_t n = 0;
        int32_t max = 0;
        // The count is read through getPointCount, which holds it to the layer's maximum.
        if (CErrorTrace* chain = getPointCount(layer, n, max, -1))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = setPointCount(layer, n))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    // In simple XY mode the count is read again before the element range is worked out.
    // setPointCount returns at once for an unchanged count, which also ends the recursion when it
    // calls back into this method.
    if (simpleXYParamMode) {
        int32_t n = 0;
        int32_t max = 0;
        if (CErrorTrace* chain = getPointCount(layer, n, max, -1))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = setPointCount(layer, n))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (param == record->paramSel) {
        // The selection parameter counts from 1: a stored 3 gives point 2, while 0 gives -1 and
        // clears the current point. A usable index is parked in pendingCurrentRef and not made
        // current here.
        const int32_t s = roundedIndex(param->getStoredValues(0, -1).v[0]) - 1;
        if (s != -1 && s >= 0) {
            pendingCurrentRef = CPointRef{layer, s};
            return nullptr;
        }
        if (CErrorTrace* chain = setCurrentPoint(CPointRef{layer, -1}))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }

    int32_t last = 0;
    if (count < 1) {
        first = 0;
        // A whole update may reach past the known points: with pointCount 4 and 6 elements, last
        // is 5. With no points and no elements it is -1 and the loops below do not run.
        last = std::max(record->pointCount, std::min(param->getElementCount(-1), kMaxPointCount)) - 1;
    } else if (first < 0 || record->pointCount < first + count) {
        // A range that does not fit the known points is replaced by the full one: with 4 points,
        // first 3 and count 2 would reach element 4, so 0 .. 3 is read instead.
        first = 0;
        last = record->pointCount - 1;
    } else {
        last = first + count - 1;
    }

    if (param == record->paramFilterMode) {
        // The attribute is brought up to date before the notices go out, so a handler that reads
        // it finds the state for the new mode.
        if (CErrorTrace* chain = updateCurrentGraphPoint(false))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        for (int32_t e = first; e <= last; ++e) {
            CAttrMap args;
            args[CString("index")].setInt(e);
            if (CErrorTrace* chain = notifyWithArgs(CString("band-mode-changed"), args, false))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }

    // Here last is -1 only while the record has no points, so the curve and its length are taken
    // from the bridge instead.
    if (simpleXYParamMode && first == 0 && last == -1 && param == record->paramXY && param->bridge != nullptr)
        return loadWholeCurve(layer);

    for (int32_t e = first; e <= last; ++e) {
        // Cleared so that markPointDirty records single points again after a whole-curve load.
        wholeLayerUpdate = false;
        CControlSurfacePoint* point = record->pointAt(e);
        if (param == record->paramXY) {
            const CParamValueRecord values = param->getConvertedValues(e, -1);
            point->x = mapAxisValue(0, layer, values.v[0], false);
            point->y = mapAxisValue(1, layer, values.v[1], false);
        } else if (param == record->paramX) {
            point->x = mapAxisValue(0, layer, param->getConvertedValues(e, -1).v[0], false);
        } else if (param == record->paramY) {
            point->y = mapAxisValue(1, layer, param->getConvertedValues(e, -1).v[0], false);
        } else if (param == record->paramBW) {
            point->bandwidth = param->getConvertedValues(e, -1).v[0];
        }
    }

    if (CErrorTrace* chain = updateCursorReadout())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    refreshPointTrackers();
    // Sorting has to follow the loop, since the order depends on the positions just written.
    sortLayer(layer);
    queueForcedAreaUpdate();
    onPointsChanged();
    return nullptr;
}

// Fills an empty layer from the first bridge group that has elements at or after the parameter's
// own element. The caller has checked that paramXY and its bridge exist. If no group has elements,
// the points stay as they are and no repaint is queued.
CErrorTrace* CControlSurfaceBase::loadWholeCurve(int32_t layer)
{
    CControlSurfaceRecord* record = layerAt(layer);
    CUIParam* xy = record->paramXY;
    wholeLayerUpdate = true;
    for (int32_t group = 0; group < kMaxGroups; ++group) {
        // A bridge group of 12 elements with the parameter starting at element 2 gives 10 points;
        // a start beyond the end gives 0 instead of a negative count.
        const int32_t n = std::clamp(xy->bridge->getElementCount(group) - xy->element, 0, kMaxPointCount);
        if (n == 0)
            continue;
        record->pointCount = n;
        for (int32_t j = 0; j < n; ++j) {
            CParamValueRecord stored;
            xy->bridge->getStoredValues(group, xy->element + j, stored);
            CControlSurfacePoint* point = record->pointAt(j);
            const double x = xy->bridge->plainToNormalized(stored.v[0], 0);
            const double y = xy->bridge->plainToNormalized(stored.v[1], 1);
            // The finite test is needed because std::clamp lets NaN through.
            point->x = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
            point->y = std::isfinite(y) ? std::clamp(y, 0.0, 1.0) : 0.0;
        }
        sortLayer(layer);
        queueForcedAreaUpdate();
        return nullptr;
    }
    return nullptr;
}

// Reads a layer again from its parameters. Errors are logged and not returned, so one failing
// parameter does not keep the next ones from loading.
void CControlSurfaceBase::reloadLayer(int32_t layer)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return;
    sortLayer(layer);
    // The count parameter stands first so that the value parameters after it work out their ranges
    // from the new pointCount.
    CUIParam* list[] = {record->paramCount, record->paramXY,  record->paramX,          record->paramY,
                        record->paramBW,    record->paramDyn, record->paramFilterMode, record->paramPrevFilterMode};
    for (CUIParam* param : list) {
        if (param == nullptr)
            continue;
        logErrorsAndDelete(onLayerParamChange(layer, param, 0, 0));
    }
    queueForcedAreaUpdate();
}

// Sets the number of points in use, held to 0 .. kMaxPointCount. Growing reads the added elements
// from the parameters; shrinking leaves the surplus records in storage, outside pointCount.
CErrorTrace* CControlSurfaceBase::setPointCount(int32_t layer, int32_t count)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return nullptr;
    count = std::clamp(count, 0, kMaxPointCount);
    if (count == record->pointCount)
        return nullptr;
    const int32_t old = record->pointCount;
    // Stored before the loop: onLayerParamChange checks its range against pointCount, and in
    // simple XY mode it calls back here, where an equal count ends the recursion.
    record->pointCount = count;
    if (count > old) {
        CUIParam* list[] = {record->paramXY, record->paramX, record->paramY, record->paramBW, record->paramDyn};
        for (CUIParam* param : list) {
            if (param == nullptr)
                continue;
            // Only the added elements are read: from 3 to 5 points this passes first 3 and count
            // 2, elements 3 and 4.
            if (CErrorTrace* chain = onLayerParamChange(layer, param, old, count - old))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    sortLayer(layer);
    // A changed count changes the markers, not only their look: the layout runs again.
    queueForcedAreaUpdate();
    return nullptr;
}

// Rebuilds displayOrder from scratch, so it again holds 0 .. pointCount - 1 once each. An unsorted
// layer keeps plain index order.
void CControlSurfaceBase::sortLayer(int32_t layer)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return;
    std::vector<int32_t>& order = record->displayOrder;
    order.clear();
    for (int32_t i = 0; i < record->pointCount; ++i)
        order.push_back(i);
    if (!record->sorted)
        return;
    const bool vertical = record->vertical;
    // Stable, so points at the same position stay in index order and do not swap between calls: x
    // values 0.5, 0.2, 0.2 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [record, vertical](int32_t a, int32_t b) {
        const CControlSurfacePoint& pa = *record->pointAt(a);
        const CControlSurfacePoint& pb = *record->pointAt(b);
        return vertical ? pa.y < pb.y : pa.x < pb.x;
    });
}

// Makes a point current and adds it to the selection; a reference outside the layer's points
// clears the current point instead. An attribute error is kept until the end, so the selection and
// the repaint still happen.
CErrorTrace* CControlSurfaceBase::setCurrentPoint(const CPointRef& ref)
{
    const CPointRef before = currentRef;
    const CControlSurfaceRecord* record = layerAt(ref.layer);
    const bool inRange = record != nullptr && ref.point >= 0 && ref.point < record->pointCount;
    currentRef = inRange ? ref : CPointRef();
    CErrorTrace* chain = nullptr;
    if (!readOnly)
        chain = setAttrInt(CString("curpos-band-sel"), inRange ? ref.point : -1, true);
    if (inRange)
        addToSelection(ref);
    if (currentRef != before)
        queueForcedAreaUpdate();
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Notes what flushPointUpdates has to handle. A layer is held either as a whole or by single
// points: the whole-layer entry removes its points, and later points of that layer are not added.
void CControlSurfaceBase::markPointDirty(const CPointRef& ref)
{
    if (simpleXYParamMode && wholeLayerUpdate) {
        layersToRefresh.insert(ref.layer);
        pointsToRefresh.erase(ref.layer);
        return;
    }
    if (layersToRefresh.count(ref.layer) != 0)
        return;
    pointsToRefresh[ref.layer].insert(ref.point);
}

// Takes one point's y back from the parameter, leaving x alone, then drops the selection, the
// dragged points and the hover. Does nothing outside simple XY mode.
CErrorTrace* CControlSurfaceBase::reloadSimpleXYPoint(const CPointRef& ref)
{
    if (!simpleXYParamMode)
        return nullptr;
    CControlSurfacePoint* point = getPoint(ref);
    CControlSurfaceRecord* record = layerAt(ref.layer);
    if (point == nullptr || record->paramXY == nullptr)
        return nullptr;
    point->y = std::clamp(mapAxisValue(1, ref.layer, record->paramXY->getConvertedValues(ref.point, -1).v[1], false),
                          0.0, 1.0);
    markPointDirty(ref);
    if (CErrorTrace* chain = flushPointUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    clearSelection(true);
    draggedRefs.clear();
    hoverRef = CPointRef();
    requestGraphRepaint();
    queueForcedAreaUpdate();
    return nullptr;
}

// Starts collecting the notices of the editable layers' value parameters; releaseHeldUpdates
// flushes them.
void CControlSurfaceBase::holdUpdates()
{
    for (const auto& record : layers) {
        if (!record->editable)
            continue;
        CUIParam* params[7];
        record->valueParams(params);
        for (CUIParam* param : params) {
            // A parameter that is already deferring is passed over, because clearing it again
            // would lose the notices collected so far.
            if (param == nullptr || param->deferringNotices)
                continue;
            param->deferredNotices.clear();
            param->deferNotices();
        }
    }
}

CErrorTrace* CControlSurfaceBase::releaseHeldUpdates()
{
    if (unholdTimer != nullptr) {
        // The timer is let go and its pointer cleared before the flush, so a second call does not
        // release it twice.
        unholdTimer->releaseBridgedChild();
        unholdTimer = nullptr;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!layers[i]->editable)
            continue;
        CUIParam* params[7];
        layers[i]->valueParams(params);
        for (CUIParam* param : params) {
            if (param == nullptr)
                continue;
            if (CErrorTrace* chain = param->flushElementUpdates())
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    return nullptr;
}

// Finds which slider knobs changed since they were last recorded and invalidates just their
// strips. Does nothing outside slider mode.
void CControlSurfaceBase::refreshPointTrackers()
{
    if (!sliderMode)
        return;
    // Trackers are built from hitRecords in order, so with equal sizes entry i of both describes
    // the same marker. Another size means a new layout, and the list is rebuilt below.
    if (pointTrackers.size() == hitRecords.size()) {
        for (size_t i = 0; i < pointTrackers.size(); ++i) {
            CPointTracker& tracker = pointTrackers[i];
            const CPointRef ref{tracker.layer, tracker.point};
            const CControlSurfacePoint* point = getPoint(ref);
            if (point == nullptr)
                continue;
            // The tracker's hovered flag follows draggedRefs, not hoverRef.
            const bool hovered = contains(draggedRefs, ref);
            const bool selected = contains(selection, ref);
            const bool changed = std::fabs(point->x - tracker.x) > kEps || std::fabs(point->y - tracker.y) > kEps ||
                                 hovered != tracker.hovered || selected != tracker.selected;
            if (!changed)
                continue;
            tracker.hovered = hovered;
            tracker.selected = selected;
            tracker.x = point->x;
            tracker.y = point->y;
            // The knob's row across the whole view (its column for a vertical layer), so that the
            // knob's old place is drawn again too.
            const CPointHitRecord& hit = hitRecords[i];
            trackersChanged = true;
            invalidateRect(layerAt(ref.layer)->vertical ? CRealRect{hit.left, 0.0, hit.width, totalRect.height}
                                                        : CRealRect{0.0, hit.top, totalRect.width, hit.height});
        }
        return;
    }
    pointTrackers.clear();
    for (const CPointHitRecord& hit : hitRecords) {
        CPointTracker tracker;
        tracker.layer = hit.layer;
        tracker.point = hit.point;
        const CPointRef ref{hit.layer, hit.point};
        if (const CControlSurfacePoint* point = getPoint(ref)) {
            tracker.x = point->x;
            tracker.y = point->y;
        }
        tracker.hovered = contains(draggedRefs, ref);
        tracker.selected = contains(selection, ref);
        pointTrackers.push_back(tracker);
    }
    trackersChanged = true;
    invalidate();
}

// Gives a one-character label, or an empty string when the point is missing or lies beyond the
// group and number limits.
CString CControlSurfaceBase::getPointLabel(const CPointRef& ref)
{
    const CControlSurfacePoint* point = getPoint(ref);
    if (point == nullptr)
        return CString();
    const CControlSurfaceRecord* record = layerAt(ref.layer);
    const CUIParam* param = record->paramX != nullptr   ? record->paramX
                            : record->paramY != nullptr ? record->paramY
                                                        : record->paramXY;
    if (param == nullptr || param->group < 0 || param->group >= maxPointNumberShownGroups ||
        ref.point >= maxPointNumberShown)
        return CString();
    // With labelBase 49, point 2 gives code 51, "3". The mask keeps the code within one byte.
    const unsigned code = static_cast<unsigned>(point->labelBase + ref.point) & 0xFFu;
    if (code == 0)
        return CString();
    CString text;
    text.appendChar(code);
    return text;
}

// Publishes the hovered point's index, or else the current point's, as current-graph-point; -1
// stands for none. With force the filter mode is not consulted.
CErrorTrace* CControlSurfaceBase::updateCurrentGraphPoint(bool force)
{
    const CPointRef ref = isValidPointRef(hoverRef) ? hoverRef : currentRef;
    int32_t index = -1;
    if (getPoint(ref) != nullptr) {
        const CControlSurfaceRecord* record = layerAt(ref.layer);
        bool on = force;
        // A stored mode of 0.4 rounds to 0 and counts as off, 0.5 rounds to 1 and counts as on.
        if (!on && record->paramFilterMode != nullptr)
            on = roundHalfAway(record->paramFilterMode->getStoredValues(ref.point, -1).v[0]) > 0.0;
        if (on)
            index = ref.point;
    }
    if (readOnly)
        return nullptr;
    if (CErrorTrace* chain = setAttrInt(CString("current-graph-point"), index, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
