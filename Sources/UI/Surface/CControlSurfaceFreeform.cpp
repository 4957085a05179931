// CControlSurfaceBase: the switch of a layer between control points and a freeform curve.
#include "CControlSurfaceBase.h"

#include "CCurveResampler.h"

#include "Core/CErrorTrace.h"
#include "UI/Parameters/CUIParam.h"

#include <cmath>
#include <vector>

namespace qor {

CErrorTrace* CControlSurfaceBase::setFreeformDrawing(int32_t layer, bool on)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr || record->freeformDrawing == on)
        return nullptr;
    // The points live in the xy parameter and the mode in its own: without both there is nothing
    // to switch.
    if (record->paramXY == nullptr || record->paramFreeformDrawing == nullptr)
        return nullptr;
    const int32_t cellCount = record->freeformPointCount;
    // Switching on needs a point count to resample to (the new points are spaced 1 / (count - 1)).
    if (on && cellCount < 2)
        return nullptr;
    // The count is read before anything changes only so that switching on can refuse a curve of
    // fewer than two points; a failed read is answered after the mode changed, as a switch that
    // has set the mode and cannot convert the points. Switching off never refuses: the mode can
    // always be left.
    int32_t count = 0;
    int32_t max = 0;
    CErrorTrace* countError = getPointCount(layer, count, max, -1);
    if (countError == nullptr && on && count < 2)
        return nullptr;

    record->freeformDrawing = on;
    queueForcedAreaUpdate();
    selection.clear();
    writeBandSelection(CPointRef());
    requestGraphRepaint();
    changeGroup.add(record->paramXY);
    changeGroup.add(record->paramFreeformDrawing);
    CParamValueRecord mode;
    mode.v[0] = on ? 1.0 : 0.0;
    record->paramFreeformDrawing->setStoredValues(0, mode, -1);
    if (countError != nullptr)
        return appendError(countError, QOR_HERE, fullName, g_emptyString);

    std::vector<double> xs;
    std::vector<double> ys;
    for (int32_t j = 0; j < count; ++j) {
        const CParamValueRecord values = record->paramXY->getConvertedValues(j, -1);
        xs.push_back(std::isfinite(values.v[0]) ? values.v[0] : 0.0);
        ys.push_back(std::isfinite(values.v[1]) ? values.v[1] : 0.0);
    }
    std::vector<CParamValueRecord> out;
    if (on) {
        CCurveResampler resampler;
        resampler.setup(cellCount, 0.5, false);
        std::vector<double> cells(static_cast<size_t>(cellCount), 0.0);
        resampler.resample(xs.data(), ys.data(), count, cells.data(), cellCount, 0.0);
        for (int32_t j = 0; j < cellCount; ++j) {
            CParamValueRecord point;
            point.v[0] = static_cast<double>(j) / static_cast<double>(cellCount - 1);
            point.v[1] = cells[static_cast<size_t>(j)];
            out.push_back(point);
        }
    } else {
        // Greedy from the left: the line always starts at the last point kept.
        size_t j = 0;
        while (j + 2 < xs.size()) {
            const double dx = xs[j + 2] - xs[j];
            const double dy = ys[j + 2] - ys[j];
            const double length = std::hypot(dx, dy);
            const double distance =
                length > 0.0 ? std::fabs(dx * (ys[j] - ys[j + 1]) - dy * (xs[j] - xs[j + 1])) / length : 0.0;
            if (length > 0.0 && record->freeformDistanceThreshold > distance) {
                xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(j + 1));
                ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(j + 1));
                continue;
            }
            ++j;
        }
        for (size_t k = 0; k < xs.size(); ++k) {
            CParamValueRecord point;
            point.v[0] = xs[k];
            point.v[1] = ys[k];
            out.push_back(point);
        }
    }
    record->paramXY->setConvertedValueArray(0, static_cast<int>(out.size()), out.data(), true, -1);
    changeGroup.commit(CString("Freeform drawing mode toggle"));
    return nullptr;
}

} // namespace qor
