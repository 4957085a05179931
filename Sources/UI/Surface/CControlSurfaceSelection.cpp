// CControlSurfaceBase: the band selection written to the layers' "ui-param-sel", stepping, selecting
// at a position, the slider reset, one selection per band group and the unhold timer.
#include "CControlSurfaceBase.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "UI/Parameters/CUIParam.h"

#include <algorithm>
#include <map>

namespace qor {

// Writes only the parameters; currentRef is read here as the old selection and is not changed. A
// reference to no existing layer just clears the old layer's parameter.
void CControlSurfaceBase::writeBandSelection(const CPointRef& ref)
{
    const CControlSurfaceRecord* oldLayer = layerAt(currentRef.layer);
    const CControlSurfaceRecord* newLayer = layerAt(ref.layer);
    CUIParam* oldParam = oldLayer != nullptr ? oldLayer->paramSel : nullptr;
    CUIParam* newParam = newLayer != nullptr ? newLayer->paramSel : nullptr;
    // When both layers share one bridge the write below replaces the value anyway, so clearing it
    // first would only add a needless change in between.
    if (oldParam != nullptr && oldParam->bridge != nullptr &&
        (newParam == nullptr || oldParam->bridge != newParam->bridge))
        oldParam->setStoredValues(0, CParamValueRecord(), -1);
    if (newParam == nullptr)
        return;
    CParamValueRecord value;
    // The stored number is one-based: point 0 is written as 1.
    value.v[0] = static_cast<double>(ref.point) + 1.0;
    newParam->setStoredValues(0, value, -1);
}

// A real rectangle is widened by 7 units on each side, so 20 by 10 accepts hits in 34 by 24. One
// without size is not widened, and so an empty selection area takes no hits.
bool CControlSurfaceBase::isInSelectionArea(double x, double y) const
{
    double x0 = selectionRect[0];
    double y0 = selectionRect[1];
    double w = selectionRect[2];
    double h = selectionRect[3];
    if (w >= 1e-5 && h >= 1e-5) {
        x0 -= 7.0;
        y0 -= 7.0;
        w += 14.0;
        h += 14.0;
    }
    return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h;
}

// Silently refuses points out of range, points of inactive layers and duplicates, so callers need
// not check first.
void CControlSurfaceBase::addToSelection(const CPointRef& ref)
{
    const CControlSurfaceRecord* record = layerAt(ref.layer);
    if (record == nullptr || ref.point < 0 || ref.point >= record->pointCount || record->inactive)
        return;
    if (!contains(selection, ref))
        selection.push_back(ref);
}

// mark adds the point to markedPoints or takes it out; either way it stays selected. If
// addToSelection refused the point, the marks are left alone.
void CControlSurfaceBase::selectPoint(const CPointRef& ref, bool mark)
{
    addToSelection(ref);
    if (!contains(selection, ref))
        return;
    const auto marked = std::find(markedPoints.begin(), markedPoints.end(), ref);
    if (mark && marked == markedPoints.end())
        markedPoints.push_back(ref);
    if (!mark && marked != markedPoints.end())
        markedPoints.erase(marked);
}

// Resets the parameters of the editable point under the position and, with alsoLinked, those of
// the same point index on the linked layer. Works in slider mode only.
void CControlSurfaceBase::resetPointAt(double x, double y, bool alsoLinked)
{
    if (!sliderMode)
        return;
    const int32_t found = hitRecords.empty() ? -1 : findPointAt(x, y, true, false);
    const CPointRef ref =
        found >= 0 ? CPointRef{hitRecords[size_t(found)].layer, hitRecords[size_t(found)].point} : CPointRef();
    if (getPoint(ref) != nullptr) {
        auto resetLayer = [&](const CControlSurfaceRecord& record) {
            CUIParam* params[7];
            record.valueParams(params);
            for (CUIParam* param : params) {
                if (param != nullptr)
                    param->resetToDefault(ref.point, true, false, -1);
            }
        };
        // getPoint has just found this layer, so the pointer is not null here.
        const CControlSurfaceRecord& record = *layerAt(ref.layer);
        resetLayer(record);
        if (alsoLinked) {
            const int32_t linked = findLayerByName(record.linkedLayer);
            // The linked layer may hold fewer points than this one.
            if (linked >= 0 && ref.point < layerAt(linked)->pointCount)
                resetLayer(*layerAt(linked));
        }
    }
    // The hover state is dropped whether or not a point was found.
    draggedRefs.clear();
    hoverRef = CPointRef();
    requestGraphRepaint();
    hoverLabelRef = CPointRef();
}

// Steps through the points of all layers from left to right as drawn, wrapping at both ends.
// Without a valid current point it selects point 0 of the active layer, whatever the step.
CErrorTrace* CControlSurfaceBase::stepCurrentPoint(int32_t step)
{
    if (layers.empty())
        return nullptr;
    CPointRef target{activeLayer, 0};
    if (isValidPointRef(currentRef)) {
        std::map<int64_t, CPointRef> ordered;
        for (const CPointHitRecord& hit : hitRecords) {
            // The factor 1000 leaves room for points that share a whole x position: two points at
            // 120 get the keys 120000 and 120001 and keep the order of hitRecords. Without
            // distinct keys the map would lose one.
            int64_t key = static_cast<int64_t>(hit.drawX) * 1000;
            while (ordered.count(key) != 0)
                ++key;
            ordered[key] = CPointRef{hit.layer, hit.point};
        }
        std::vector<CPointRef> list;
        for (const auto& [key, ref] : ordered)
            list.push_back(ref);
        target = currentRef;
        if (!list.empty()) {
            // If the current point has no hit record, i stays -1: a step of 1 then starts at the
            // first entry, and a step of -1 wraps to the last.
            int32_t i = -1;
            for (size_t k = 0; k < list.size(); ++k) {
                if (list[k] == currentRef)
                    i = static_cast<int32_t>(k);
            }
            i += step;
            // Overshooting goes to the opposite end rather than counting on: with five entries,
            // index 4 and a step of 3 lead to 0.
            if (i < 0)
                i = static_cast<int32_t>(list.size()) - 1;
            if (i >= static_cast<int32_t>(list.size()))
                i = 0;
            target = list[static_cast<size_t>(i)];
        }
        const CControlSurfaceRecord* record = layerAt(target.layer);
        // The hit records can name a point the layer no longer has. The step then falls back to
        // the active layer, at its last point when going backward and its first when going
        // forward.
        if (record == nullptr || target.point < 0 || target.point >= record->pointCount) {
            const CControlSurfaceRecord* active = layerAt(activeLayer);
            target.layer = activeLayer;
            target.point = step < 1 ? (active != nullptr ? active->pointCount - 1 : 0) : 0;
        }
    }
    selection.clear();
    requestGraphRepaint();
    addToSelection(target);
    writeBandSelection(target);
    return nullptr;
}

// Looks for a point first and for a segment only when none was hit. It adds to the selection
// without clearing it, so replacing a selection is up to the caller.
CErrorTrace* CControlSurfaceBase::selectAt(double x, double y, bool toggle, bool onlyEditable)
{
    requestGraphRepaint();
    if (hitRecords.empty())
        return nullptr;
    const int32_t found = findPointAt(x, y, onlyEditable, false);
    if (found >= 0) {
        const CPointRef ref{hitRecords[size_t(found)].layer, hitRecords[size_t(found)].point};
        // Toggling off the current point also clears its band parameter, which would otherwise
        // still name a point that is not selected.
        if (toggle && contains(selection, ref)) {
            if (ref == currentRef)
                writeBandSelection(CPointRef());
            selection.erase(std::find(selection.begin(), selection.end(), ref));
            refreshPointTrackers();
            return nullptr;
        }
        writeBandSelection(ref);
        addToSelection(ref);
        refreshPointTrackers();
        return nullptr;
    }
    heldSegment = findSegmentAt(x, y, onlyEditable);
    if (heldSegment >= 0) {
        // Keeps the x position at which the segment was grabbed.
        dragInfo.isHeldX = true;
        dragInfo.heldX = dragInfo.posX;
        const CSegmentRecord& segment = segmentRecords[static_cast<size_t>(heldSegment)];
        const CPointRef firstEnd{segment.layer, segment.point};
        const CPointRef secondEnd{segment.nextLayer, segment.nextPoint};
        addToSelection(firstEnd);
        addToSelection(secondEnd);
        // getDragPosition needs exactly two held ends, and the order here matches the segment
        // record, so its fraction is not mirrored.
        heldSegmentEnds.clear();
        heldSegmentEnds.push_back(firstEnd);
        heldSegmentEnds.push_back(secondEnd);
    }
    refreshPointTrackers();
    return nullptr;
}

// Keeps a separate selection per group key. The old one must be stored before the key changes, or
// it would end up under the new group.
void CControlSurfaceBase::switchSelectionSet()
{
    if (groupKey == selectionSetKey)
        return;
    savedSelections[selectionSetKey] = selection;
    selectionSetKey = groupKey;
    selection = savedSelections[selectionSetKey];
    // Layers and point counts may have changed while this selection was stored, so references that
    // no longer fit are removed.
    std::erase_if(selection, [this](const CPointRef& ref) {
        const CControlSurfaceRecord* record = layerAt(ref.layer);
        return record == nullptr || ref.point < 0 || ref.point >= record->pointCount;
    });
}

// Updates held under a running timer are released before the new timer takes its place.
CErrorTrace* CControlSurfaceBase::restartUnholdTimer()
{
    if (unholdTimer != nullptr) {
        if (CErrorTrace* chain = releaseHeldUpdates())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    CAttrMap args;
    args[CString("interval")].setDouble(0.2);
    CObject* timer = nullptr;
    // The class of the timer comes from the "timer-tag" attribute, not from the code.
    CErrorTrace* chain =
        createChild(timer, getAttr(CString("timer-tag")), CString("unhold-timer"), false, nullptr, &args);
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    unholdTimer = timer;
    // The tick can only be listened to once the child exists, since its fullName identifies the
    // sender.
    if (timer != nullptr)
        listenObject(timer->fullName, CString("tick"), CString("unhold-timer"));
    return nullptr;
}

} // namespace qor
