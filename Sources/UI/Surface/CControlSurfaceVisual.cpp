/*
 * Turns layers of points into screen positions and paints them, either as markers in a plot with
 * optional connecting segments or as sliders with bars and knobs. A view area update first fixes
 * the plot rectangle, then rebuildDrawnPoints fills the hit, segment, slider and label records,
 * and then updateHairlines places one hairlines view per slider from those records. Before
 * painting, prepareToPaint settles deferred changes, and paint draws from the stored records
 * without computing the layout again. Plot and hit positions are relative to the view, while draw
 * positions include totalRect's origin, so the two kinds must not be mixed.
 */
#include "CControlSurfaceVisual.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Meters/CRuler.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/View/CColorSwatch.h"
#include "UI/View/CViewColorSlots.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Surface/CControlSurfaceVisual";
// Used as an absolute tolerance. From 2.0 upwards neighbouring doubles lie further apart than
// this, so for usual plot sizes the smallest difference already counts as a change.
constexpr double kEps = 2.220446049250313e-16;

// Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
double tenth(double v)
{
    return roundHalfAway(v * 10.0) / 10.0;
}

// The small margin keeps a value such as 1.000001, left over from arithmetic, in range. NaN fails
// both comparisons and so counts as out of range.
bool inRange(double v)
{
    return v > -0.00001 && v < 1.00001;
}

} // namespace

// The outputs are zeroed first, so a lookup that writes nothing leaves a size of 0 by 0.
void CControlSurfaceVisual::imageSize(int32_t image, double& width, double& height)
{
    width = 0.0;
    height = 0.0;
    getImageSize(image, true, width, height);
}

// Converts a centre into the top-left corner the draw call takes: an image 20 wide centred at x
// 100 starts at 90. The half size is rounded by itself, so the offset is the same at each
// position.
void CControlSurfaceVisual::drawCentred(int32_t image, int32_t x, int32_t y, int32_t item, double opacity, bool tileX,
                                        bool tileY)
{
    double w = 0.0;
    double h = 0.0;
    imageSize(image, w, h);
    // Half a size rounds as the groove's clip rectangle does, so that caps and body meet.
    drawImageSetRange(image, true, x - roundHalfAwayToInt32(w / 2.0), y - roundHalfAwayToInt32(h / 2.0), item, opacity,
                      tileX, tileY, false);
}

// The base class runs first, and an error from it ends the update before the plot is touched. The
// later order matters too: points need the new plot rectangle, and hairlines need the sliders that
// the point rebuild fills.
CErrorTrace* CControlSurfaceVisual::handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip)
{
    if (CErrorTrace* chain = CView::handleViewAreaUpdate(total, clip))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    double marginX = 0.0;
    double marginY = 0.0;
    // The margins are half the largest knob image, so a knob at the end of its travel stays inside
    // the view. Take one vertical layer with knob image 20 by 30: with a single point only marginY
    // is needed and is 15, while a second point, placed beside the first, also makes marginX 10.
    if (sliderMode) {
        double halfWidth = 0.0;
        double halfHeight = 0.0;
        bool xNeeded = false;
        bool yNeeded = false;
        for (const auto& record : layers) {
            if (record->pointCount > 1) {
                if (record->vertical)
                    xNeeded = true;
                else
                    yNeeded = true;
            }
            for (int32_t i = 0; i < record->pointCount; ++i) {
                double w = 0.0;
                double h = 0.0;
                imageSize(record->vertical ? 100 : 200, w, h);
                if (w / 2.0 > halfWidth) {
                    halfWidth = w / 2.0;
                    if (!record->vertical)
                        xNeeded = true;
                }
                if (h / 2.0 > halfHeight) {
                    halfHeight = h / 2.0;
                    if (record->vertical)
                        yNeeded = true;
                }
            }
        }
        marginX = xNeeded ? halfWidth : 0.0;
        marginY = yNeeded ? halfHeight : 0.0;
    }
    const double left = marginX;
    const double top = marginY;
    // Keeps the plot size positive when the margins exceed the view: a width of 20 with margins of
    // 15 would give -10 and becomes 0.001.
    const double width = std::max(0.001, totalRect.width - 2.0 * marginX);
    const double height = std::max(0.001, totalRect.height - 2.0 * marginY);
    // The comparison has to come before the members are overwritten. It spares the rulers a forced
    // notification when the plot has stayed the same.
    const bool changed = std::fabs(left - plotX) > kEps || std::fabs(top - plotY) > kEps ||
                         std::fabs(width - plotWidth) > kEps || std::fabs(height - plotHeight) > kEps;
    plotX = left;
    plotY = top;
    plotWidth = width;
    plotHeight = height;
    if (changed && !rulers.empty())
        updateRulerSpans();
    // Runs even if the plot is unchanged, because the stored draw positions contain totalRect's
    // origin, which can move on its own.
    if (CErrorTrace* chain = rebuildDrawnPoints())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = updateHairlines())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// Takes view-relative coordinates, as the bar rectangles are stored that way. Left and top edges
// belong to a bar, right and bottom edges do not, so bars that touch never both match. Where bars
// overlap, the higher layer index wins because its sliders were stored first. With no match the
// result is a default CPointRef.
CPointRef CControlSurfaceVisual::findSliderBarAt(double x, double y) const
{
    for (int32_t i = 0; i < sliderCount; ++i) {
        const CSSlider& slider = sliders[i];
        if (x >= slider.barLeft && x < slider.barLeft + slider.barWidth && y >= slider.barTop &&
            y < slider.barTop + slider.barHeight)
            return CPointRef{slider.layer, slider.point};
    }
    return CPointRef();
}

CErrorTrace* CControlSurfaceVisual::rebuildDrawnPoints()
{
    // Kept so that the end of the rebuild can tell whether the slider count changed.
    const int32_t oldSliderCount = sliderCount;
    sliderCount = 0;
    hitRecords.clear();
    segmentRecords.clear();
    const double areaX = totalRect.x;
    const double areaY = totalRect.y;
    const double gx = areaX + plotX;
    const double gy = areaY + plotY;

    // Runs from the last layer to the first, so layer 0 ends up last in hitRecords and paint draws
    // its markers over the others.
    for (int32_t layer = static_cast<int32_t>(layers.size()) - 1; layer >= 0; --layer) {
        CControlSurfaceRecord& record = *layers[static_cast<size_t>(layer)];
        CColorSwatch* swatch = record.colorSwatch;
        // The layer's own swatch takes precedence over the surface's. This happens before the
        // visibility test, so a hidden layer needs a swatch as well.
        if (swatch == nullptr)
            swatch = colorSwatch.resolve();
        if (swatch == nullptr)
            return appendError(nullptr, QOR_HERE, fullName, CString("Unable to locate color swatch"));
        if (!record.visible)
            continue;
        // A copy, so the walk keeps its order even if the record's displayOrder is changed while
        // the loop runs.
        const std::vector<int32_t> order = record.displayOrder;
        for (size_t k = 0; k < order.size(); ++k) {
            const int32_t m = order[k];
            if (m < 0 || m >= record.pointCount)
                continue;
            const CControlSurfacePoint point = *record.pointAt(m);
            lastLayoutVertical = record.vertical;
            // Image numbers are built from a base plus offsets. In slider mode the base is 100 for
            // vertical and 200 for horizontal; otherwise it is ten times the kind, so kind 2
            // starts at 20.
            int32_t image = sliderMode ? (record.vertical ? 100 : 200) : point.kind * 10;
            double w = 0.0;
            double h = 0.0;
            imageSize(image, w, h);
            // These factors shrink only the rectangle stored for hit testing, not the drawn image.
            // A 20 by 20 marker gets 17 by 17, while a slider knob is narrowed to 65 percent
            // across its bar and keeps its full length along it.
            if (!sliderMode) {
                w *= 0.85;
                h *= 0.85;
            } else if (record.vertical) {
                w *= 0.65;
            } else {
                h *= 0.65;
            }
            CPointHitRecord hit;
            // Tests the raw values, before the clamp below. A point at x 1.2 is therefore placed
            // at the right edge but still marked out of range, which paint shows as half opacity.
            hit.isInRange = inRange(point.x) && inRange(point.y);
            // std::clamp would pass NaN through, so non-finite values are replaced by 0 first.
            // This also sends an infinite value to 0 rather than to the nearer limit.
            const double cx = std::isfinite(point.x) ? std::clamp(point.x, 0.0, 1.0) : 0.0;
            const double cy = std::isfinite(point.y) ? std::clamp(point.y, 0.0, 1.0) : 0.0;
            // x spans plotWidth - 1, so that 1.0 falls on the last column, and y is flipped so
            // that 1.0 is at the top. With the plot at 0,0 and 101 by 200 in size, the point 0.5,
            // 0.25 lands at 50, 150.
            hit.x = cx * (plotWidth - 1.0) + plotX;
            hit.y = (1.0 - cy) * plotHeight + plotY;
            // Paint draws a full-height line for this kind. With fixedY the marker ignores the
            // point's y and sits 15 scaled units above the plot's bottom edge.
            if (point.kind == 3) {
                hit.isAnchorLine = true;
                if (point.fixedY)
                    hit.y = plotY + plotHeight - 15.0 * uiScale;
            }
            hit.colorName = swatch->colorName(point.colorIndex);
            // A stored filter value of zero for this point replaces its own colour with colour 0.
            if (record.paramFilterMode != nullptr &&
                std::fabs(record.paramFilterMode->getStoredValues(m, -1).v[0]) <= kEps)
                hit.colorName = swatch->colorName(0);
            const double rx = tenth(hit.x);
            const double ry = tenth(hit.y);
            hit.drawX = roundHalfAwayToInt32(rx + areaX);
            hit.drawY = roundHalfAwayToInt32(ry + areaY);
            if (!sliderMode) {
                // Positions between two pixels use another image variant. With areaX 0, 10.6
                // rounds to 11 and is off by 0.4, so it steps back to pixel 10 with image + 1;
                // 10.4 rounds to 10, is off by -0.4, and also gets pixel 10 with image + 1. The y
                // axis adds 2 in the same way, giving four variants per marker.
                const double dx = hit.drawX - rx - areaX;
                if (dx > 0.25) {
                    hit.drawX -= 1;
                    image += 1;
                } else if (dx < -0.25) {
                    image += 1;
                }
                const double dy = hit.drawY - ry - areaY;
                if (dy > 0.25) {
                    hit.drawY -= 1;
                    image += 2;
                } else if (dy < -0.25) {
                    image += 2;
                }
            }
            // The slider records have a fixed room; points beyond it are drawn but get no slider.
            if (sliderMode && record.editable && sliderCount < kMaxSliders) {
                CSSlider& slider = sliders[sliderCount];
                slider.layer = layer;
                slider.point = m;
                double w4 = 0.0, h4 = 0.0, w2 = 0.0, h2 = 0.0;
                // Offsets 2 and 4 are the caps paint centres on the start and end of the bar;
                // their sizes decide where the body between them begins and stops.
                imageSize(image + 4, w4, h4);
                imageSize(image + 2, w2, h2);
                slider.knobX = hit.drawX;
                slider.knobY = hit.drawY;
                slider.image = image;
                // Both ends begin at the knob position. The branches below then replace only the
                // coordinate along the bar, so the bar stays aligned with its knob.
                slider.startX = slider.endX = hit.drawX;
                slider.startY = slider.endY = hit.drawY;
                CRealRect body;
                if (record.vertical) {
                    slider.barLeft = rx - w2 / 2.0;
                    slider.barTop = plotY;
                    slider.barWidth = w2;
                    slider.barHeight = plotHeight;
                    slider.endY = roundHalfAwayToInt32(gy + plotHeight);
                    slider.startY = roundHalfAwayToInt32(gy);
                    // The body fills the gap between the inner halves of the caps. With plotY 0,
                    // plotHeight 200, h2 10 and h4 14 it starts at 5 and is 188 high, so it ends
                    // at 193, where the end cap begins.
                    body = CRealRect{0.0, plotY + h2 / 2.0, totalRect.width, plotHeight - (h2 + h4) / 2.0};
                } else {
                    slider.barLeft = plotX;
                    slider.barTop = ry - h2 / 2.0;
                    slider.barWidth = plotWidth;
                    slider.barHeight = h2;
                    slider.endX = roundHalfAwayToInt32(gx + plotWidth);
                    slider.startX = roundHalfAwayToInt32(gx);
                    body = CRealRect{plotX + w2 / 2.0, 0.0, plotWidth - (w2 + w4) / 2.0, totalRect.height};
                }
                // An item is added once per slot and then reused, so repeated rebuilds move its
                // rectangle instead of piling up items.
                if (slider.bodyItem == 0)
                    slider.bodyItem = addItem();
                setItemRect(slider.bodyItem, body);
                ++sliderCount;
            }
            hit.image = image;
            hit.layer = layer;
            hit.point = m;
            hit.left = rx - w / 2.0;
            hit.top = ry - h / 2.0;
            hit.width = w;
            hit.height = h;
            hitRecords.push_back(hit);
            // Links a point to its successor in display order, so three points give two segments
            // and the last point starts none. The ends are absolute and use unclamped values: a
            // segment can run past the plot edge towards a point whose marker is held at the edge.
            if (record.dragSegments && k + 1 < order.size() && order[k + 1] < record.pointCount) {
                const int32_t next = order[k + 1];
                const CControlSurfacePoint nextPoint = *record.pointAt(next);
                CSegmentRecord segment;
                segment.color = colorSlots != nullptr ? colorSlots->getColor(record.editable ? 2 : 3) : nullptr;
                segment.layer = layer;
                segment.point = m;
                segment.nextLayer = layer;
                segment.nextPoint = next;
                segment.ends[0] = gx + point.x * (plotWidth - 1.0);
                segment.ends[1] = gy + (1.0 - point.y) * plotHeight;
                segment.ends[2] = gx + nextPoint.x * (plotWidth - 1.0);
                segment.ends[3] = gy + (1.0 - nextPoint.y) * plotHeight;
                segmentRecords.push_back(segment);
            }
        }
    }

    pointLabels.clear();
    if (maxPointNumberShown >= 1) {
        // Labels go to the first n hit records. The label views form a pool that only grows: if
        // five points with a limit of 3 become two points, the third view is kept and hidden.
        const int32_t n = std::min({static_cast<int32_t>(hitRecords.size()), maxPointNumberShown, kMaxLabels});
        while (static_cast<int32_t>(pointNumberLabels.size()) < n) {
            CObject* made = nullptr;
            if (CErrorTrace* chain =
                    createChild(made, getAttr(CString("point-num-tag")), CString("point-num"), false, nullptr, nullptr))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            // A template that makes no view cannot be placed: it is left alone and not asked again.
            pointNumberLabels.push_back(dynamic_cast<CView*>(made));
        }
        for (int32_t i = 0; i < static_cast<int32_t>(pointNumberLabels.size()); ++i) {
            CView* label = pointNumberLabels[static_cast<size_t>(i)];
            if (label == nullptr)
                continue;
            // An index from n upwards gives an empty text and is hidden below, so hitRecords[i] is
            // read only for indexes that exist.
            const CString text =
                i < n ? getPointLabel(CPointRef{hitRecords[size_t(i)].layer, hitRecords[size_t(i)].point}) : CString();
            if (text.isEmpty()) {
                if (CErrorTrace* chain = label->setAttrInt(CString("is-hidden"), 1, true))
                    return appendError(chain, QOR_HERE, fullName, g_emptyString);
                continue;
            }
            const CPointHitRecord& hit = hitRecords[static_cast<size_t>(i)];
            if (CErrorTrace* chain = label->setAttributeText(CString("title"), text, true))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            if (CErrorTrace* chain = label->setAttrInt(CString("is-hidden"), 0, true))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            if (label->area != nullptr) {
                label->area->setOuterBorderLeft(hit.x - 10.0 * uiScale);
                label->area->setOuterBorderTop(hit.y - 10.0 * uiScale);
            }
            // Only labels with text get a rectangle here, so positions in pointLabels need not
            // match those in pointNumberLabels; ref ties each rectangle to its point. Subtracting
            // totalRect makes it view-relative.
            CPointLabelRect rect;
            rect.x = label->totalRect.x - totalRect.x;
            rect.y = label->totalRect.y - totalRect.y;
            rect.width = label->totalRect.width;
            rect.height = label->totalRect.height;
            rect.ref = CPointRef{hit.layer, hit.point};
            pointLabels.push_back(rect);
        }
    }

    if (sliderCount != oldSliderCount) {
        if (CErrorTrace* chain = notify(CString("slider-count-changed"), false))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    refreshPointTrackers();
    return nullptr;
}

// Matches the number of hairlines views to sliderCount and then places them, so it must run after
// rebuildDrawnPoints. Outside slider mode it changes nothing.
CErrorTrace* CControlSurfaceVisual::updateHairlines()
{
    if (!sliderMode)
        return nullptr;
    const size_t n = static_cast<size_t>(sliderCount);
    const size_t h = hairlines.size();
    auto rulersOf = [](CView* view, CRuler*& first, CRuler*& second) {
        first = view != nullptr ? dynamic_cast<CRuler*>(view->findObjectByPath(CString(".ruler1"))) : nullptr;
        second = view != nullptr ? dynamic_cast<CRuler*>(view->findObjectByPath(CString(".ruler2"))) : nullptr;
    };
    if (h < n) {
        // New slots start as null and stay so if the template yields no view. The placing loop and
        // the ruler lookup both accept null slots.
        hairlines.resize(n, nullptr);
        for (size_t i = h; i < n; ++i) {
            CAttrMap args;
            args[CString("min-max")].setText(getAttr(CString("min-max")));
            // The bar width is divided by the scale before it is handed over: 30 at a uiScale of
            // 1.5 is passed as 20.
            args[CString("width")].setDouble(sliders[i].barWidth / uiScale);
            CObject* made = nullptr;
            if (CErrorTrace* chain =
                    createChild(made, getAttr(CString("hairlines-tag")), CString("hairlines"), false, nullptr, &args))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            hairlines[i] = dynamic_cast<CView*>(made);
            if (hairlines[i] == nullptr) {
                CString line("Unable to create hairlines object // ");
                line.append(fullName);
                logLine(line);
                continue;
            }
            CRuler* first = nullptr;
            CRuler* second = nullptr;
            rulersOf(hairlines[i], first, second);
            for (CRuler* ruler : {first, second}) {
                if (ruler != nullptr)
                    rulers.push_back(ruler);
            }
        }
        updateRulerSpans();
    } else if (h > n) {
        for (size_t i = n; i < h; ++i) {
            CRuler* first = nullptr;
            CRuler* second = nullptr;
            rulersOf(hairlines[i], first, second);
            // The rulers leave the shared list before their view is released; otherwise
            // updateRulerSpans would go on using pointers into a released view.
            std::erase_if(rulers, [first, second](CRuler* r) { return r == first || r == second; });
            if (hairlines[i] != nullptr)
                hairlines[i]->releaseBridgedChild();
        }
        hairlines.resize(n);
        updateRulerSpans();
    }
    for (size_t i = 0; i < n; ++i) {
        CView* view = hairlines[i];
        if (view == nullptr || view->area == nullptr)
            continue;
        // knobX is absolute, so the view's origin is taken off. With knobX 120, totalRect.x 100
        // and barWidth 9 the left border is 15.
        view->area->setOuterBorderLeft(sliders[i].knobX - 0.5 - totalRect.x - sliders[i].barWidth / 2.0);
    }
    return nullptr;
}

// Ends the scale at start plus size minus 1, so a horizontal ruler covers the same span as the
// points' x: plotX 10 and plotWidth 101 give 10 to 110. The list must hold no null entries, and
// the notification follows once the new ends are written.
void CControlSurfaceVisual::updateRulerSpans()
{
    for (CRuler* ruler : rulers) {
        if (ruler->isVertical) {
            ruler->scale.start = plotY;
            ruler->scale.end = plotY + plotHeight - 1.0;
        } else {
            ruler->scale.start = plotX;
            ruler->scale.end = plotX + plotWidth - 1.0;
        }
        ruler->isScaleEndsExternal = true;
        if (ruler->area != nullptr)
            ruler->area->forceNotify();
    }
}

// Carries out the deferred work in a fixed order, points before the current point and the
// read-out, and then reports whether there is anything to paint. Errors are logged here because
// the bool result cannot carry them.
bool CControlSurfaceVisual::prepareToPaint()
{
    if (trackersChanged) {
        // Cleared before the rebuild, so a change flagged while it runs stays pending for the next
        // pass.
        trackersChanged = false;
        logErrorsAndDelete(rebuildDrawnPoints());
    }
    // A skip request is used up once and also drops the refresh that was waiting.
    if (skipGraphPointRefresh) {
        skipGraphPointRefresh = false;
        graphPointRefreshPending = false;
    } else if (graphPointRefreshPending) {
        graphPointRefreshPending = false;
        logErrorsAndDelete(updateCurrentGraphPoint(false));
    }
    switchSelectionSet();
    // The pending reference is cleared only after it has been applied. One that is not valid at
    // this moment stays stored for a later pass.
    if (isValidPointRef(pendingCurrentRef)) {
        logErrorsAndDelete(setCurrentPoint(pendingCurrentRef));
        logErrorsAndDelete(updateCurrentGraphPoint(false));
        pendingCurrentRef = CPointRef();
    }
    // Points also change without the pointer (parameters, the sweep, another editor's selection):
    // the read-out shows what is about to be drawn. It writes only what changed and asks for no
    // redraw of the surface, so it cannot keep the render pass busy.
    logErrorsAndDelete(updateCursorReadout());
    return sliderMode || isSelectionAreaActive || !segmentRecords.empty() || simpleXYParamMode || !hitRecords.empty() ||
           crosshairShown;
}

// A hit record whose layer no longer resolves counts as hidden. The loops in paint rely on this:
// they use layerAt's result without a null check once this has returned false.
bool CControlSurfaceVisual::isMarkerHidden(const CPointHitRecord& hit) const
{
    const CControlSurfaceRecord* record = layerAt(hit.layer);
    if (record == nullptr || record->freeformDrawing)
        return true;
    // The point the sweep drags is the pointer's own: it gets no marker.
    return tempPoint.isSweeping() && CPointRef{hit.layer, hit.point} == tempPoint.sweepPoint;
}

void CControlSurfaceVisual::paint()
{
    if (colorSlots == nullptr)
        return;
    // While a simple-xy sweep shows its temporary points the graph draws nothing of its own.
    if (simpleXYParamMode && tempPoint.isSweeping())
        return;
    // The base name is changed repeatedly below and lives in the shared colorSlots, so it is saved
    // here and put back at the end. An early return added after this point would have to restore
    // it too.
    const CString baseBefore = colorSlots->baseName;
    if (sliderMode) {
        colorSlots->setBaseName(CString("CSSliderBarPit"));
        for (int32_t i = 0; i < sliderCount; ++i) {
            const CSSlider& slider = sliders[i];
            // Slider images carry no in-between variant, so comparing with 100 is enough to tell
            // the direction. The body is tiled along the bar and clipped by its own item.
            const bool vertical = slider.image == 100;
            drawCentred(slider.image + 2, slider.startX, slider.startY, 1, 1.0);
            drawCentred(slider.image + 3, slider.startX, slider.startY, slider.bodyItem, 1.0, !vertical, vertical);
            drawCentred(slider.image + 4, slider.endX, slider.endY, 1, 1.0);
        }
    } else {
        if (crosshairShown) {
            fillItemRect(readoutItemA, colorSlots->getColor(4), 255);
            fillItemRect(readoutItemB, colorSlots->getColor(4), 255);
        }
        if (drawSegments) {
            for (size_t i = 0; i < segmentRecords.size(); ++i) {
                const CSegmentRecord& segment = segmentRecords[i];
                // The width is set before selectBrush is called for each segment. hoverSegment is
                // an index into segmentRecords, and the hovered segment is drawn thicker unless
                // heldSegmentChanged is set.
                lineWidth = static_cast<int32_t>(i) == hoverSegment && !heldSegmentChanged ? 4.5 : 3.0;
                selectBrush();
                if (selectedBrush == nullptr)
                    continue;
                drawPolygon(segment.ends, 2, 1.0, segment.color, 255, false);
            }
            // A simple-xy curve without segments still shows where its middle is.
            const CControlSurfaceRecord* active = layerAt(activeLayer);
            if (simpleXYParamMode && segmentRecords.empty() && active != nullptr && active->paramXY != nullptr &&
                active->paramXY->bridge != nullptr && selectedBrush != nullptr) {
                const double left = totalRect.x + plotX;
                const double middle = totalRect.y + plotY + plotHeight / 2.0;
                const double line[4] = {left, middle, left + plotWidth, middle};
                drawPolygon(line, 2, 1.0, colorSlots->getColor(2), 255, false);
            }
        }
    }

    for (const CPointHitRecord& hit : hitRecords) {
        if (isMarkerHidden(hit))
            continue;
        const CControlSurfaceRecord* record = layerAt(hit.layer);
        const CPointRef ref{hit.layer, hit.point};
        if (hit.isAnchorLine) {
            // One item serves all anchor lines, so its rectangle is moved just before each fill.
            // The line is drawn before the marker and therefore lies beneath it.
            setItemRect(markerBackgroundItem, CRealRect{hit.x, 0.0, 1.0, totalRect.height});
            fillItemRect(markerBackgroundItem, colorSlots->getColor(5), 255);
        }
        // A freehand stroke can reach every point it may move: they all show as hovered.
        CString name = hit.colorName;
        if ((isFreehandActive && record->editable && !record->inactive) || contains(draggedRefs, ref))
            name.appendC("_Hover");
        colorSlots->setBaseName(name);
        int32_t image = hit.image;
        if (sliderMode) {
            // A selected knob uses the next image, such as 101 instead of 100. An unselected one
            // gets image 105 or 205 faintly underneath unless shadowHidden is set.
            if (contains(selection, ref))
                image += 1;
            else if (!shadowHidden)
                drawCentred(hit.image + 5, hit.drawX, hit.drawY, fixedItemIndex, 0.33);
        }
        // The two reductions multiply: a point that is inactive and out of range is drawn at
        // 0.125.
        double opacity = record->inactive ? 0.25 : 1.0;
        if (!hit.isInRange)
            opacity *= 0.5;
        drawCentred(image, hit.drawX, hit.drawY, fixedItemIndex, opacity);
    }

    if (!sliderMode) {
        colorSlots->setBaseName(CString("CSSelectLine"));
        // A growing selection rectangle shows what its release would select.
        const bool banding = isSelectionAreaActive && !isZoomRectActive;
        // A second pass, so that the overlays lie above all markers instead of being covered by a
        // neighbour drawn later.
        for (const CPointHitRecord& hit : hitRecords) {
            if (isMarkerHidden(hit))
                continue;
            const CControlSurfaceRecord* record = layerAt(hit.layer);
            const CPointRef ref{hit.layer, hit.point};
            bool selected = contains(selection, ref);
            if (banding && isInSelectionArea(hit.x, hit.y))
                selected = !record->inactive && (selected || record->editable);
            if (ref == currentRef) {
                // The current point's overlay is 10 above its image, except in two ranges that are
                // moved on. Image 3 gives 13 and becomes 23, image 31 gives 41 and becomes 71, and
                // image 20 simply gives 30. The current point takes this full-strength overlay
                // even when it is also selected.
                int32_t overlay = hit.image + 10;
                if (overlay >= 10 && overlay <= 19)
                    overlay = hit.image + 20;
                if (overlay >= 40 && overlay <= 49)
                    overlay += 30;
                drawCentred(overlay, hit.drawX, hit.drawY, fixedItemIndex, 1.0);
            } else if (selected) {
                drawCentred(hit.image + 10, hit.drawX, hit.drawY, fixedItemIndex, 0.5);
            }
        }
        if (isSelectionAreaActive) {
            // The rectangle's ground, then its edges: image 50 along the top and bottom, 60 down the
            // left and right side, each tiled across the rectangle's item, which clips them.
            fillItemRect(selectionItem, colorSlots->getColor(0), 255);
            const auto& marks = selectionCornerMarks;
            drawImageSetRange(50, true, marks[1][0], marks[1][1], selectionItem, 1.0, true, false, false);
            drawImageSetRange(50, true, marks[3][0], marks[3][1], selectionItem, 1.0, true, false, false);
            drawImageSetRange(60, true, marks[0][0], marks[0][1], selectionItem, 1.0, false, true, false);
            drawImageSetRange(60, true, marks[2][0], marks[2][1], selectionItem, 1.0, false, true, false);
        }
    }
    colorSlots->setBaseName(baseBefore);
}

} // namespace qor
