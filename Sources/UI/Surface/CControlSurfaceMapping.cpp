// CControlSurfaceBase: the mapping between parameter values and display fractions, and the hit
// tests of points, segments and point-number labels.
#include "CControlSurfaceBase.h"

#include "Core/CErrorTrace.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// A result that is not a finite number reads 0: a degenerate range has no mapping, and a NaN
// must never reach a parameter.
double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// The right and bottom edges do not count, so of two rectangles that share an edge only one takes
// a point lying on it.
bool insideRect(double x, double y, double left, double top, double width, double height)
{
    return x >= left && y >= top && x < left + width && y < top + height;
}

} // namespace

// Returns the value from before the clamp, so a caller can tell how much was cut off. A NaN fails
// both comparisons and stays in place.
double CControlSurfaceBase::clampInPlace(double& value, double low, double high)
{
    const double before = value;
    if (low > value)
        value = low;
    else if (high < value)
        value = high;
    return before;
}

// The layers list keeps ownership of the record. Null stands for an index outside the list, and
// the callers here rely on that to reject stale or empty references.
CControlSurfaceRecord* CControlSurfaceBase::layerAt(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(layers.size()))
        return nullptr;
    return layers[static_cast<size_t>(index)].get();
}

// Both directions go through the displayed value. With toParameter false a normalized parameter
// value becomes a fraction of the axis range; with true the reverse. Example, linear: the
// parameter displays 0 to 100, the range is 20 to 60 and scalePower is 2. The value 0.4 displays
// 40, which is 0.5 of the range and maps to 0.25; going back, 0.25 gives 0.5, then 40, then 0.4.
double CControlSurfaceBase::mapAxisValue(int32_t axis, int32_t layer, double value, bool toParameter)
{
    if (simpleXYParamMode && simpleXYIgnoreMinMax)
        return value;
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return value;
    // One XY parameter carries both axes as its values 0 and 1, and takes precedence. Separate X
    // and Y parameters each hold their number at value index 0.
    CUIParam* param = record->paramXY;
    int32_t valueIndex = axis;
    if (param == nullptr) {
        param = axis == 0 ? record->paramX : record->paramY;
        valueIndex = 0;
    }
    CMinMax* range = axis == 0 ? record->minMaxX : record->minMaxY;
    // Without both a parameter and a range there is nothing to convert between, so the value
    // passes through as a plain fraction. updateCursorReadout counts on this when it falls back to
    // the range alone.
    if (param == nullptr || range == nullptr)
        return value;
    // The displayed numbers at both ends of the parameter's travel; they need not match the range
    // shown on the axis.
    const double lo = param->getDisplayedNumber(0.0, valueIndex);
    const double hi = param->getDisplayedNumber(1.0, valueIndex);
    const double min = range->min;
    const double max = range->max;
    const double power = range->scalePower;
    const bool isLog = range->isLog;
    const bool powered = std::fabs(power - 1.0) > kEps;
    // A degenerate range (hi = lo, max = min, a logarithm of 0 or less) divides by zero or takes
    // the logarithm of nothing: such a result reads 0 (finiteOrZero).
    if (!toParameter) {
        const double v = isLog ? std::exp(std::log(hi / lo) * value + std::log(lo)) : lo + (hi - lo) * value;
        double r = 0.0;
        // On a logarithmic axis whose minimum is about 0, r keeps its 0, since the logarithm of
        // the minimum has no usable value.
        if (!isLog)
            r = (v - min) / (max - min);
        else if (std::fabs(min) > kEps)
            r = (std::log(v) - std::log(min)) / std::log(max / min);
        r = finiteOrZero(r);
        if (!powered)
            return r;
        // A value below the range makes r negative, and a fractional power of that would be NaN,
        // so it reads 0. Without a power the fraction is returned unclamped and may lie outside 0
        // to 1.
        return r >= 0.0 ? finiteOrZero(std::pow(r, power)) : 0.0;
    }
    double f = value;
    if (powered)
        f = f >= 0.0 ? finiteOrZero(std::pow(f, 1.0 / power)) : 0.0;
    if (!isLog)
        return finiteOrZero((min + (max - min) * f - lo) / (hi - lo));
    if (std::fabs(lo) <= kEps)
        return 0.0;
    // Example: a range of 20 to 2000 at f = 0.5 gives v = 200. On a parameter displaying 20 to
    // 20000 that is log(10) / log(1000), about 0.333.
    const double v = std::exp(std::log(max / min) * f + std::log(min));
    return finiteOrZero((std::log(v) - std::log(lo)) / std::log(hi / lo));
}

// Checks against pointCount as well as the layer list, because references outlive changes to the
// points. Callers use the null result as the test for a reference that no longer points anywhere.
CControlSurfacePoint* CControlSurfaceBase::getPoint(const CPointRef& ref)
{
    CControlSurfaceRecord* record = layerAt(ref.layer);
    if (record == nullptr || ref.point < 0 || ref.point >= record->pointCount)
        return nullptr;
    return record->pointAt(ref.point);
}

// With duplicate names the lowest index wins.
int32_t CControlSurfaceBase::findLayerByName(const CString& name) const
{
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->name == name)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Returns an index into hitRecords, not a point index, or -1. With xOnly the rectangles and y are
// ignored and the nearest x wins.
int32_t CControlSurfaceBase::findPointAt(double x, double y, bool onlyEditable, bool xOnly) const
{
    double best = 1e10;
    int32_t result = -1;
    // Runs from the last record to the first, and the comparison below is strict, so of two points
    // at equal distance the later record is taken.
    for (int32_t i = static_cast<int32_t>(hitRecords.size()) - 1; i >= 0; --i) {
        const CPointHitRecord& hit = hitRecords[static_cast<size_t>(i)];
        if (onlyEditable) {
            const CControlSurfaceRecord* record = layerAt(hit.layer);
            if (record == nullptr || !record->editable || record->inactive)
                continue;
        }
        double d = 0.0;
        if (xOnly) {
            d = std::fabs(hit.x - x);
        } else {
            if (!insideRect(x, y, hit.left, hit.top, hit.width, hit.height))
                continue;
            d = std::hypot(hit.x - x, hit.y - y);
        }
        if (best > d) {
            result = i;
            best = d;
        }
    }
    return result;
}

// Returns the index in segmentRecords of the nearest segment less than 6 units away, or -1. At
// equal distance the earlier record stays.
int32_t CControlSurfaceBase::findSegmentAt(double x, double y, bool onlyEditable) const
{
    // The segment ends include the origin of totalRect while x and y do not, so the position is
    // moved to their frame first.
    const double px = x + (area != nullptr ? totalRect.x : 0.0);
    const double py = y + (area != nullptr ? totalRect.y : 0.0);
    double best = 6.0;
    int32_t result = -1;
    for (size_t i = 0; i < segmentRecords.size(); ++i) {
        const CSegmentRecord& segment = segmentRecords[i];
        if (onlyEditable) {
            const CControlSurfaceRecord* record = layerAt(segment.layer);
            if (record == nullptr || !record->editable || record->inactive)
                continue;
        }
        const double ax = segment.ends[0], ay = segment.ends[1], bx = segment.ends[2], by = segment.ends[3];
        const double toA = std::hypot(px - ax, py - ay);
        const double toB = std::hypot(px - bx, py - by);
        // Close to either end the point itself should be grabbed, so the segment gives way there.
        if (toA < 12.0 || toB < 12.0)
            continue;
        // t is the dot product along the segment, left undivided: the foot of the perpendicular
        // lies between the ends when t is between 0 and length2.
        const double t = (px - ax) * (bx - ax) + (py - ay) * (by - ay);
        const double length2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
        double d = 0.0;
        if (t <= 0.0) {
            d = toA;
        } else if (t >= length2) {
            d = toB;
        } else {
            if (std::fabs(length2) <= kEps)
                continue;
            d = std::hypot(px - (ax + (bx - ax) * t / length2), py - (ay + (by - ay) * t / length2));
        }
        if (best > d) {
            result = static_cast<int32_t>(i);
            best = d;
        }
    }
    return result;
}

// Returns how far along the segment out lies, from 0 at the first end to 1 at the second. out must
// hold a position before the call, as it is overwritten only when the foot lies strictly between
// the ends. Example: ends (0, 0) and (10, 0) with the position (4, 3) give out = (4, 0) and the
// result 0.4.
double CControlSurfaceBase::projectOnSegment(double x, double y, int32_t segment, double* out) const
{
    if (segment < 0 || segment >= static_cast<int32_t>(segmentRecords.size()))
        return 0.0;
    const CSegmentRecord& record = segmentRecords[static_cast<size_t>(segment)];
    const double ox = area != nullptr ? totalRect.x : 0.0;
    const double oy = area != nullptr ? totalRect.y : 0.0;
    const double ax = record.ends[0] - ox, ay = record.ends[1] - oy;
    const double dx = record.ends[2] - ox - ax, dy = record.ends[3] - oy - ay;
    const double t = (x - ax) * dx + (y - ay) * dy;
    const double length2 = dx * dx + dy * dy;
    if (t > 0.0 && t < length2 && std::fabs(length2) > kEps) {
        out[0] = ax + dx * t / length2;
        out[1] = ay + dy * t / length2;
    }
    const double length = std::sqrt(length2);
    if (length < 0.001)
        return 0.0;
    return std::hypot(out[0] - ax, out[1] - ay) / length;
}

// Tests every rectangle under the position, not just the nearest point, so a selected point is
// found even when another one overlaps it.
bool CControlSurfaceBase::isSelectedPointAt(double x, double y) const
{
    for (const CPointHitRecord& hit : hitRecords) {
        if (insideRect(x, y, hit.left, hit.top, hit.width, hit.height) &&
            contains(selection, CPointRef{hit.layer, hit.point}))
            return true;
    }
    return false;
}

// A point takes precedence over a segment: the segment search runs only when no editable point was
// hit. The old hover state is dropped first, so a miss leaves nothing hovered.
void CControlSurfaceBase::updateHover(double x, double y)
{
    hoverSegment = -1;
    const int32_t found = findPointAt(x, y, true, false);
    draggedRefs.clear();
    hoverRef = CPointRef();
    if (found >= 0) {
        const CPointHitRecord& hit = hitRecords[static_cast<size_t>(found)];
        hoverRef = CPointRef{hit.layer, hit.point};
        draggedRefs.push_back(hoverRef);
    }
    requestGraphRepaint();
    if (draggedRefs.empty())
        hoverSegment = findSegmentAt(x, y, true);
    hoverLabelRef = CPointRef();
    for (const CPointLabelRect& label : pointLabels) {
        if (insideRect(x, y, label.x, label.y, label.width, label.height)) {
            hoverLabelRef = label.ref;
            break;
        }
    }
}

// Gives the view position of what is being dragged: the point dragRef, or a place between the two
// held ends of a segment. out is written even when the result is false, and then holds the lower
// left corner of the plot.
bool CControlSurfaceBase::getDragPosition(double* out)
{
    double x = 0.0;
    double y = 0.0;
    bool found = false;
    if (selectedSegment == -1 || heldSegmentEnds.size() != 2) {
        if (const CControlSurfacePoint* point = getPoint(dragRef)) {
            x = point->x;
            y = point->y;
            found = true;
        }
    } else {
        const CControlSurfacePoint* first = getPoint(heldSegmentEnds[0]);
        const CControlSurfacePoint* second = getPoint(heldSegmentEnds[1]);
        if (first != nullptr && second != nullptr) {
            double e = dragSegmentPos;
            if (selectedSegment < static_cast<int32_t>(segmentRecords.size())) {
                const CSegmentRecord& s = segmentRecords[static_cast<size_t>(selectedSegment)];
                // dragSegmentPos runs from the record's first end. When neither held end matches
                // its place in the record, the pair is reversed and the fraction is mirrored, for
                // example 0.3 to 0.7.
                if (CPointRef{s.layer, s.point} != heldSegmentEnds[0] &&
                    CPointRef{s.nextLayer, s.nextPoint} != heldSegmentEnds[1])
                    e = 1.0 - e;
            }
            x = first->x + (second->x - first->x) * e;
            y = first->y + (second->y - first->y) * e;
            found = true;
        }
    }
    out[0] = plotX + std::clamp(x, 0.0, 1.0) * plotWidth;
    // Point y grows upward and view y downward: with plotY 10 and plotHeight 200, y = 0.25 lands
    // at 160.
    out[1] = plotY + (1.0 - std::clamp(y, 0.0, 1.0)) * plotHeight;
    return found;
}

} // namespace qor
