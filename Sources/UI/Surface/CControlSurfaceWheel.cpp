// CControlSurfaceEvents: the wheel, and the zoom of the graph through its scroller views.
#include "CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "UI/Window/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace qor {

// Two jobs share the wheel. In slider and simple-xy mode it moves one coordinate of one point;
// otherwise it widens or narrows bandwidths, of the whole selection while a drag is armed and else
// of the hovered point. Without an armed drag each event brackets its edit in its own changeGroup
// calls; during a drag the group is left alone.
CErrorTrace* CControlSurfaceEvents::onMouseWheel(CAttrMap& args)
{
    const bool shift = args[CString("is-shift")].getBool(false);
    CGlobalSettings* settings = globalSettings.get();
    // Without settings the step is 0, so values stay put. With shift the step is multiplied by
    // shiftFactor: delta 1, wheelStep 0.05 and factor 0.1 give 0.005.
    const double wheelStep = settings != nullptr ? settings->wheelStep : 0.0;
    const double factor = shift && settings != nullptr ? settings->shiftFactor : 1.0;
    const double step = factor * args[CString("delta")].getDouble(0.0) * wheelStep;

    if (sliderMode || simpleXYParamMode) {
        CPointRef target;
        if (simpleXYParamMode) {
            const int32_t found =
                findPointAt(args[CString("x")].getDouble(0.0), args[CString("y")].getDouble(0.0), true, true);
            if (found < 0)
                return nullptr;
            target = CPointRef{hitRecords[size_t(found)].layer, hitRecords[size_t(found)].point};
        } else {
            target = hoverLabelRef;
            // Slider mode ignores the wheel during an armed drag, so the later isPointDragArmed
            // tests in this branch matter only to simple-xy mode.
            if (!isValidPointRef(target) || isPointDragArmed)
                return nullptr;
        }
        const CControlSurfaceRecord* record = layerAt(target.layer);
        CControlSurfacePoint* point = getPoint(target);
        // The test of point comes first because record is dereferenced right after it; a target
        // that names no point ends here.
        if (point == nullptr || !record->editable || record->inactive)
            return nullptr;
        if (!isPointDragArmed)
            changeGroup.commitAndReopen();
        // Simple-xy mode and points with a fixed x move in y, the others in x. The clamp holds the
        // result to the plot: 0.98 plus 0.05 ends at 1.0.
        double& coordinate = point->fixedX || simpleXYParamMode ? point->y : point->x;
        coordinate = std::clamp(coordinate + step, 0.0, 1.0);
        markPointDirty(target);
        if (CErrorTrace* chain = flushPointUpdates())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        refreshPointTrackers();
        if (!isPointDragArmed)
            changeGroup.commit(CString());
        if (isValidPointRef(hoverRef)) {
            if (CErrorTrace* chain = updateCursorReadout())
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        return nullptr;
    }

    if (!isPointDragArmed)
        changeGroup.commitAndReopen();
    // The selection is copied, so the loop does not depend on that list staying unchanged while
    // updates are flushed.
    const std::vector<CPointRef> targets = isPointDragArmed ? selection : std::vector<CPointRef>{hoverRef};
    bool first = true;
    for (const CPointRef& ref : targets) {
        CControlSurfacePoint* point = getPoint(ref);
        if (point == nullptr)
            continue;
        point->bandwidth = std::clamp(point->bandwidth + step, 0.0, 1.0);
        markPointDirty(ref);
        if (CErrorTrace* chain = flushPointUpdates())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        // Reached only for the single hovered target: the point the wheel changed takes over from
        // the former selection and marks.
        if (first && !isPointDragArmed) {
            clearSelection(true);
            markedPoints.clear();
            writeBandSelection(ref);
        }
        first = false;
    }
    if (!isPointDragArmed)
        changeGroup.commit(CString());
    if (isValidPointRef(hoverRef)) {
        if (CErrorTrace* chain = updateCursorReadout())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::resetZoom()
{
    // The offset goes to 0 before the ratio grows to 1. In the other order a view at offset 0.5
    // would for a moment have offset plus ratio at 1.5, beyond the full range.
    if (scrollerBaseViewX != nullptr) {
        if (CErrorTrace* chain = scrollerBaseViewX->setAttrDouble(CString("offset-x"), 0.0, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = scrollerBaseViewX->setAttrDouble(CString("ratio-x"), 1.0, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (scrollerBaseViewYAlt != nullptr) {
        if (CErrorTrace* chain = scrollerBaseViewYAlt->setAttrDouble(CString("offset-y"), 0.0, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = scrollerBaseViewYAlt->setAttrDouble(CString("ratio-y"), 1.0, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

// Both corners are normalised plot positions. They are scaled to pixels only to measure the
// diagonal, and a drag shorter than 10 pixels leaves the zoom as it is: 0.01 of 600 by 0.02 of 300
// is 6 by 6, about 8.5 pixels.
CErrorTrace* CControlSurfaceEvents::zoomToRect(double endX, double endY)
{
    if (std::hypot((endX - zoomStart[0]) * plotWidth, (endY - zoomStart[1]) * plotHeight) < 10.0)
        return nullptr;
    const struct {
        CView* view;
        double start;
        double end;
        const char* minRatio;
        const char* ratio;
        const char* offset;
    } axes[] = {{scrollerBaseViewX, zoomStart[0], endX, "min-ratio-x", "ratio-x", "offset-x"},
                {scrollerBaseViewYAlt, zoomStart[1], endY, "min-ratio-y", "ratio-y", "offset-y"}};
    for (const auto& axis : axes) {
        if (axis.view == nullptr)
            continue;
        const double low = std::min(axis.start, axis.end);
        // The visible share never drops below the view's minimum ratio. Raising it can push the
        // window past the end, so the offset is then pulled back: from 0.95 to 0.97 with minimum
        // 0.1, r is 0.1, 0.95 + 0.1 passes 1, and the offset becomes 0.9.
        const double r =
            std::max(axis.view->getAttrDouble(CString(axis.minRatio)), std::max(axis.start, axis.end) - low);
        if (CErrorTrace* chain = axis.view->setAttrDouble(CString(axis.ratio), r, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = axis.view->setAttrDouble(CString(axis.offset), r + low > 1.0 ? 1.0 - r : low, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
