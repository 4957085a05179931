// CControlSurfaceBase: a new point, written into the layer's parameters; the layer then reloads
// from them like after any other change.
#include "CControlSurfaceBase.h"

#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"
#include "UI/Parameters/CUIParam.h"

#include <algorithm>
#include <cmath>

namespace qor {

CErrorTrace* CControlSurfaceBase::addPoint(int32_t layer, double x, double y, bool nonInteractive, int32_t group)
{
    // Cleared first and set only after the last step. A null return alone does not mean that a
    // point was added; lastAddedRef tells the difference.
    lastAddedRef = CPointRef();
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return nullptr;
    if (record->paramCount == nullptr && !simpleXYParamMode)
        return nullptr;
    draggedRefs.clear();
    hoverRef = CPointRef();
    requestGraphRepaint();
    clearSelection(true);
    // Writes the layer's drawn points into its parameters before they are counted and read below.
    // The single-point entries are dropped because the whole-layer refresh covers them.
    if (simpleXYParamMode && wholeLayerUpdate) {
        layersToRefresh.insert(layer);
        pointsToRefresh.erase(layer);
        if (CErrorTrace* chain = flushPointUpdates())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    // Turns view coordinates into fractions of the plot, with y growing upwards: with plotY 10 and
    // plotHeight 200, y 60 gives 1 - 50 / 200 = 0.75. A plot size of zero would give infinity or
    // NaN, which the check below stops.
    const double xf = (x - plotX) / plotWidth;
    const double yf = 1.0 - (y - plotY) / plotHeight;
    if (!std::isfinite(xf) || !std::isfinite(yf))
        return nullptr;

    int32_t n = 0;
    if (simpleXYParamMode && !nonInteractive) {
        // An empty curve has no inside to add to.
        if (record->pointCount < 1 || record->paramXY == nullptr)
            return nullptr;
        // The new point must lie at least 0.001 inside both end points, so the ends of the curve
        // stay the ends: with ends at 0 and 1, xf may run from 0.001 to 0.999.
        if (xf < record->pointAt(0)->x + 0.001 || xf > record->pointAt(record->pointCount - 1)->x - 0.001)
            return nullptr;
        int32_t count = 0;
        int32_t max = 0;
        if (CErrorTrace* chain = getPointCount(layer, count, max, group))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (count >= max)
            return nullptr;
        const double pair[2] = {std::clamp(mapAxisValue(0, layer, xf, true), 0.0, 1.0),
                                std::clamp(mapAxisValue(1, layer, yf, true), 0.0, 1.0)};
        // n becomes the number of stored elements with a smaller x, which for distinct x values is
        // the new point's index after sorting: with 0, 0.3 and 0.8 stored, a new 0.5 gets 2.
        for (int32_t k = 0; k < count; ++k) {
            if (record->paramXY->getConvertedValues(k, group).v[0] < pair[0])
                ++n;
        }
        changeGroup.add(record->paramXY);
        // The pair goes into the sort as an extra entry, and the sort writes the array back one
        // element longer; the new element is not written separately.
        if (CErrorTrace* chain = sortLayerPoints(layer, true, group, pair))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        changeGroup.commit(CString("Control point add"));
    } else {
        if (record->paramCount == nullptr)
            return nullptr;
        int32_t count = 0;
        int32_t max = 0;
        if (CErrorTrace* chain = getPointCount(layer, count, max, group))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        // A layer at its maximum takes no further point.
        if (count >= max)
            return nullptr;
        // Elements count from 0, so index count is the first free one: with 3 points the new one
        // is element 3 and the count becomes 4.
        n = count;
        const bool interactive = !nonInteractive;
        // paramCount stands last, so the count rises only after the new element's values have been
        // written.
        CUIParam* order[] = {record->paramX,    record->paramY,          record->paramBW,
                             record->paramDyn,  record->paramFilterMode, record->paramPrevFilterMode,
                             record->paramCount};
        for (CUIParam* param : order) {
            if (param == nullptr)
                continue;
            // A non-interactive add leaves the parameters out of changeGroup and commits nothing.
            if (interactive)
                changeGroup.add(param);
            CParamValueRecord value;
            if (param == record->paramCount) {
                // The stored record is read first and only v[0] changed, so its other values are
                // kept.
                value = param->getStoredValues(0, group);
                value.v[0] = static_cast<double>(count) + 1.0;
                param->setStoredValues(0, value, group);
            } else if (param == record->paramX) {
                value.v[0] = std::clamp(mapAxisValue(0, layer, xf, true), 0.0, 1.0);
                param->setConvertedValues(n, value, group);
            } else if (param == record->paramY) {
                value.v[0] = std::clamp(mapAxisValue(1, layer, yf, true), 0.0, 1.0);
                param->setConvertedValues(n, value, group);
            } else if (param == record->paramFilterMode && nonInteractive && tempPoint.filterMode != -1) {
                // With tempPoint.filterMode at -1 this branch is skipped, and a layer with paramX
                // chooses the mode from the x position, as for an interactive add.
                value.v[0] = static_cast<double>(tempPoint.filterMode);
                param->setStoredValues(n, value, group);
            } else if (param == record->paramFilterMode && record->paramX != nullptr) {
                CUIParam* xParam = simpleXYParamMode && record->paramXY != nullptr ? record->paramXY : record->paramX;
                value.v[0] = bandTypeFor(xParam->getDisplayedNumber(mapAxisValue(0, layer, xf, true), 0));
                param->setStoredValues(n, value, group);
            } else if (param == record->paramBW && nonInteractive) {
                value.v[0] = tempPointBandwidth;
                param->setStoredValues(n, value, group);
            } else {
                // What is left gets its present value at n written back; paramBW and paramDyn are
                // then reset to their defaults below.
                value.v[0] = param->getNormalizedValue(n, 0);
                param->setConvertedValues(n, value, group);
            }
        }
        if (interactive) {
            changeGroup.commit(CString("Control point add"));
            if (record->paramBW != nullptr)
                record->paramBW->resetToDefault(n, false, false, group);
        }
        if (record->paramDyn != nullptr)
            record->paramDyn->resetToDefault(n, false, false, group);
    }

    // The new values are only in the parameters so far, so the layer is reloaded before the
    // selection and the drawn points use index n.
    reloadLayer(layer);
    if (!simpleXYParamMode)
        writeBandSelection(CPointRef{layer, n});
    if (CErrorTrace* chain = rebuildDrawnPoints())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    lastAddedRef = CPointRef{layer, n};
    return nullptr;
}

} // namespace qor
