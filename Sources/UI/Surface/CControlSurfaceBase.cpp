// CControlSurfaceBase: set-up, layers and their activity, point counts, removal and the flush of
// queued moves and refreshes into the parameters.
#include "CControlSurfaceBase.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CStringArray.h"
#include "Core/RoundHalfAway.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Meters/CRuler.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/View/CColorSwatch.h"
#include "UI/View/CViewColorSlots.h"
#include "UI/Window/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Surface/CControlSurfaceBase";

// A count read from a parameter: rounded half away from zero and held to [0, max]; a value that is
// not a number counts 0.
int32_t countFrom(double value, int32_t max)
{
    // Infinity also ends here and counts 0, not max.
    if (!std::isfinite(value))
        return 0;
    const double rounded = roundHalfAway(value);
    if (rounded <= 0.0)
        return 0;
    // The comparison is made in double before the cast, since a value beyond int32_t could not be
    // converted: with max 24, 2.5 gives 3 and 1e12 gives 24.
    return rounded >= static_cast<double>(max) ? max : static_cast<int32_t>(rounded);
}

double clamp01(double v)
{
    // NaN passes through std::clamp unchanged, so it has to be kept out beforehand;
    // flushPointUpdates drops non-finite moves first.
    return std::clamp(v, 0.0, 1.0);
}

} // namespace

// An index past the end grows the list with copies of pointTemplate: with 3 points stored,
// pointAt(5) makes it 6 long. pointCount does not change. Growing can move the points, so a
// pointer from an earlier call must not be used after a call that may grow the list.
// writeSimpleXYPoints limits itself to pointCount for this reason.
CControlSurfacePoint* CControlSurfaceRecord::pointAt(int32_t i)
{
    if (i < 0)
        return nullptr;
    if (static_cast<size_t>(i) >= points.size())
        points.resize(static_cast<size_t>(i) + 1, pointTemplate);
    return &points[static_cast<size_t>(i)];
}

// Fills out in a fixed order, with null for a parameter the layer lacks, so callers test each
// entry. paramCount and paramSel are left out; removePoint appends paramCount itself because it
// handles the count differently.
void CControlSurfaceRecord::valueParams(CUIParam* (&out)[7]) const
{
    out[0] = paramXY;
    out[1] = paramX;
    out[2] = paramY;
    out[3] = paramBW;
    out[4] = paramDyn;
    out[5] = paramFilterMode;
    out[6] = paramPrevFilterMode;
}

CControlSurfaceBase::~CControlSurfaceBase() = default;

bool CControlSurfaceBase::contains(const std::vector<CPointRef>& list, const CPointRef& ref)
{
    return std::find(list.begin(), list.end(), ref) != list.end();
}

void CControlSurfaceBase::requestRepaint()
{
    invalidate();
}

void CControlSurfaceBase::requestGraphRepaint()
{
    graphPointRefreshPending = true;
    invalidate();
}

void CControlSurfaceBase::queueForcedAreaUpdate()
{
    if (area != nullptr)
        area->forceNotify();
}

// --- set-up ----------------------------------------------------------------------------------------

CErrorTrace* CControlSurfaceBase::init()
{
    if (CErrorTrace* chain = CView::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    globalSettings.setup(this, CString("ui.global-settings"), false);
    globalSettings.setReportMissing(true);
    interfaceClient.setup(this, CString("interface-client"), true);
    interfaceClient.setReportMissing(true);
    colorSwatch.setup(this, CString("color-swatch"), true);
    colorSwatch.setReportMissing(true);
    // Without a client the change group sends nothing: edits of shared settings need none.
    if (!getAttr(CString("interface-client")).isEmpty())
        changeGroup.setClient(interfaceClient.resolve());

    // Paths are separated by spaces; one that finds nothing, or an object that is not a CRuler, is
    // left out without an error. Clearing first keeps a repeated init from listing a ruler twice.
    rulers.clear();
    CStringArray paths;
    getAttr(CString("ruler")).split(paths, ' ', true);
    for (int i = 0; i < paths.count(); ++i) {
        if (auto* ruler = dynamic_cast<CRuler*>(findObjectByPath(paths[i])))
            rulers.push_back(ruler);
    }

    freehandRightButtonDelta = getAttrDouble(CString("freehand-right-button-delta"));
    dblclickAddPoint = getAttrBool(CString("is-dblclick-add-point"));
    drawSegments = getAttrBool(CString("is-draw-segments"));
    exportX = getAttrBool(CString("is-export-x"));
    exportY = getAttrBool(CString("is-export-y"));
    exportBW = getAttrBool(CString("is-export-bw"));
    freehandModeAllowed = getAttrBool(CString("is-freehand-mode-allowed"));
    gainShown = getAttrBool(CString("is-gain-shown"));
    selectionAreaEnabled = getAttrBool(CString("is-selection-area-enabled"));
    simpleXYIgnoreMinMax = getAttrBool(CString("is-simple-xy-ignore-minmax"));
    simpleXYParamMode = getAttrBool(CString("is-simple-xy-param-mode"));
    showHairlines = getAttrBool(CString("is-show-hairlines"));
    zoomingEnabled = getAttrBool(CString("is-zooming-enabled"));
    maxPointNumberShown = getAttrInt(CString("max-point-number-shown"));
    maxPointNumberShownGroups = getAttrInt(CString("max-point-number-shown-groups"));
    // Must follow the read of "is-freehand-mode-allowed" above: in simple-xy mode freehand is on
    // whatever that attribute says.
    if (simpleXYParamMode)
        freehandModeAllowed = true;
    graphPointRefreshPending = true;

    const struct {
        const char* name;
        const char* text;
        int32_t number;
    } readout[] = {{"curpos-active-color", "Default", 0}, {"curpos-alignment", "bottom", 0},
                   {"curpos-band-sel", nullptr, -1},      {"curpos-hide-labels", nullptr, 1},
                   {"curpos-hide-spectrum", nullptr, 1},  {"curpos-hide-values", nullptr, 1},
                   {"curpos-hide-td-values", nullptr, 1}};
    // An entry with a text is set as text and its number is ignored; one with nullptr is set as an
    // integer. The first failure ends init.
    for (const auto& entry : readout) {
        CErrorTrace* chain = entry.text != nullptr ? setAttributeText(CString(entry.name), CString(entry.text), true)
                                                   : setAttrInt(CString(entry.name), entry.number, true);
        if (chain != nullptr)
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }

    // A tiny size instead of zero: positions are divided by the plot size, as in addPoint, and
    // zero would turn them into infinity or NaN.
    plotWidth = 0.001;
    plotHeight = 0.001;
    selectionItem = addItem();
    readoutItemA = addItem();
    readoutItemB = addItem();
    crosshairShown = false;
    markerBackgroundItem = addItem();

    // A name's place in this list is its slot number: "/CSSelectBG" is 0 and "/GraphCurrentLines"
    // is 5. Reordering the list renumbers the slots, and the loop bound 6 must follow its length.
    const char* slotNames[] = {"/CSSelectBG",        "/CSSelectLine",  "/CSSegment",
                               "/CSSegmentUnderlay", "/CrosshairLine", "/GraphCurrentLines"};
    if (colorSlots != nullptr) {
        for (int32_t i = 0; i < 6; ++i)
            colorSlots->defineSlot(i, CString(slotNames[i]));
    }

    bandTypes.clear();
    const CString& autoTypes = getAttr(CString("add-band-auto-types"));
    if (!autoTypes.isEmpty()) {
        CStringArray pieces;
        autoTypes.split(pieces, ',', false);
        // Takes the list in threes: low, high, filter mode. "20, 200, 1, 200, 900, 2" gives two
        // entries; a last group with fewer than three pieces is ignored.
        for (int i = 0; i + 2 < pieces.count(); i += 3) {
            CBandType entry;
            entry.low = pieces[i].trimmed().toInt(0);
            entry.high = pieces[i + 1].trimmed().toInt(0);
            entry.filterMode = pieces[i + 2].trimmed().toInt(0);
            bandTypes.push_back(entry);
        }
    }

    CView** scrollers[] = {&scrollerBaseViewX, &scrollerBaseViewY, &scrollerBaseViewYAlt};
    const char* scrollerNames[] = {"scroller-base-view-x", "scroller-base-view-y", "scroller-base-view-y-alt"};
    // Each pointer is set to null before its lookup, so a view found by an earlier init cannot
    // stay behind when the lookup finds none.
    for (int i = 0; i < 3; ++i) {
        *scrollers[i] = nullptr;
        if (CErrorTrace* chain = findObjectByAttr(*scrollers[i], CString(scrollerNames[i]), false))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }

    CAttrMap timerArgs;
    timerArgs[CString("fps")].setInt(60);
    CObject* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString("auto-scroll-timer"), false, nullptr, &timerArgs))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    autoScrollTimer = timer;
    // A class without the command makes no binding (one debug line): the timer then only ticks.
    if (timer != nullptr)
        listenObject(timer->fullName, CString("tick"), CString("auto-scroll-timer"));
    return nullptr;
}

CErrorTrace* CControlSurfaceBase::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Set up only after the children have been initialised; a failure of either step is returned
    // with this view's location added.
    if (CErrorTrace* chain = tempPoint.setUp(this))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

void CControlSurfaceBase::uninit()
{
    // The change group is released while the view is still set up, before CView::uninit runs.
    changeGroup.release();
    CView::uninit();
}

// --- layers ------------------------------------------------------------------------------------------

int32_t CControlSurfaceBase::addLayer(const CString& name)
{
    // The returned index is the layer number used in CPointRef and by the other methods: the third
    // layer added is 2. Each record has its own allocation, so a pointer to it stays valid when
    // layers grows.
    auto record = std::make_unique<CControlSurfaceRecord>();
    record->name = name;
    layers.push_back(std::move(record));
    return static_cast<int32_t>(layers.size()) - 1;
}

// Decides afresh whether the layer is inactive: one value parameter whose updateActivity returns
// false is enough, and those after it are not asked. A layer without value parameters counts as
// active; paramCount and paramSel have no say. The area is notified even when the state stays the
// same.
void CControlSurfaceBase::checkLayerParams(int32_t layer)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return;
    record->inactive = false;
    CUIParam* params[7];
    record->valueParams(params);
    for (CUIParam* param : params) {
        if (param == nullptr)
            continue;
        if (!param->updateActivity()) {
            record->inactive = true;
            break;
        }
    }
    queueForcedAreaUpdate();
}

// Sets the state without asking the parameters; the next checkLayerParams works it out again and
// can make the layer active.
void CControlSurfaceBase::markLayerInactive(int32_t layer)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return;
    record->inactive = true;
    queueForcedAreaUpdate();
}

// Empties the list of selected points and, with clearParam, writes a default record to the
// selection parameter of the one layer that currentRef names. A paramSel without a bridge is left
// alone.
void CControlSurfaceBase::clearSelection(bool clearParam)
{
    selection.clear();
    if (clearParam) {
        CControlSurfaceRecord* record = layerAt(currentRef.layer);
        if (record != nullptr && record->paramSel != nullptr && record->paramSel->bridge != nullptr)
            record->paramSel->setStoredValues(0, CParamValueRecord(), -1);
    }
    requestGraphRepaint();
}

// With paramCount, the count is the stored number held to the parameter's maximum: maximum 24 and
// stored 30 give 24. Without it, simple-xy mode counts the elements of the first bound parameter
// of paramXY, paramX and paramY, up to kMaxPointCount; other modes return an error. An unknown
// layer, or a simple-xy layer with none of these parameters, gives 0 and 0 without an error. On an
// error count and max are not written, so the chain must be checked before they are used.
CErrorTrace* CControlSurfaceBase::getPointCount(int32_t layer, int32_t& count, int32_t& max, int32_t group)
{
    CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr) {
        count = 0;
        max = 0;
        return nullptr;
    }
    if (record->paramCount != nullptr) {
        // max comes first because the count is held to it; a maximum that is not a number makes
        // both 0.
        max = countFrom(record->paramCount->getMaxValue(0), kMaxPointCount);
        count = countFrom(record->paramCount->getStoredValues(0, group).v[0], max);
        return nullptr;
    }
    if (!simpleXYParamMode)
        return appendError(
            nullptr, CString(kSourcePath), __LINE__, fullName,
            CString("@qorstr_CControlSurfaceBase_getPointCount_NoUIParamCount UIParamCount not defined."));
    CUIParam* source = record->paramXY != nullptr  ? record->paramXY
                       : record->paramX != nullptr ? record->paramX
                                                   : record->paramY;
    if (source == nullptr) {
        count = 0;
        max = 0;
        return nullptr;
    }
    max = kMaxPointCount;
    count = std::clamp(source->getElementCount(group), 0, kMaxPointCount);
    return nullptr;
}

// --- removal -------------------------------------------------------------------------------------------

CErrorTrace* CControlSurfaceBase::removePoint(const CPointRef& ref, bool fromSweep, int32_t group)
{
    // Removes in one of two ways. A curve cut in simple-xy mode keeps its order, and its arrays
    // are rewritten one element shorter. Otherwise the last element is copied into the gap and the
    // count lowered, so indices change: of 5 points, removing 1 moves point 4 to index 1.
    // Dragging, hover and selection are dropped first because their references could name a moved
    // point; this happens even when nothing is removed in the end.
    draggedRefs.clear();
    hoverRef = CPointRef();
    requestGraphRepaint();
    clearSelection(true);
    // The reference is checked again here: the press that asked for the removal may be older
    // than the last change of the layer.
    CControlSurfaceRecord* record = layerAt(ref.layer);
    if (record == nullptr || ref.point < 0)
        return nullptr;
    // A temporary point goes only while it still has the temporary filter mode: a point whose
    // mode the user changed during the sweep stays.
    if (fromSweep && tempPoint.filterMode != -1 && record->paramFilterMode != nullptr) {
        const double mode = record->paramFilterMode->getStoredValues(ref.point, group).v[0];
        if (!std::isfinite(mode) || roundHalfAway(mode) != static_cast<double>(tempPoint.filterMode))
            return nullptr;
    }
    // In simple-xy mode the sweep's layer keeps its elements by count; the other layers are cut.
    const bool cutOut = simpleXYParamMode && !isSweepLayer(ref.layer);
    // Brings the parameters up to date with the drawn points before their elements are read and
    // cut. The whole-layer refresh includes the single points, so their entries are dropped.
    if (simpleXYParamMode && wholeLayerUpdate) {
        layersToRefresh.insert(ref.layer);
        pointsToRefresh.erase(ref.layer);
        if (CErrorTrace* chain = flushPointUpdates())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    int32_t count = 0;
    if (cutOut) {
        // The first and last points hold the ends of the curve and are not removed; the point is
        // only reloaded, and nothing is committed.
        if (ref.point == 0 || ref.point == record->pointCount - 1) {
            if (CErrorTrace* chain = reloadSimpleXYPoint(ref))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            return nullptr;
        }
        int32_t max = 0;
        if (CErrorTrace* chain = getPointCount(ref.layer, count, max, group))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    } else {
        if (record->paramCount == nullptr)
            return nullptr;
        // The upper limit here is kMaxPointCount, not the parameter's own maximum as in
        // getPointCount.
        count = countFrom(record->paramCount->getStoredValues(0, group).v[0], kMaxPointCount);
    }
    // Also stops a reference that has become too old: with 3 points left, point 3 no longer
    // exists.
    if (count < 1 || ref.point >= count)
        return nullptr;

    CUIParam* list[8];
    CUIParam* values[7];
    record->valueParams(values);
    std::copy(values, values + 7, list);
    // paramCount stands last, so the count falls only after the last element's values have been
    // copied into the gap.
    list[7] = record->paramCount;
    for (CUIParam* param : list) {
        if (param == nullptr)
            continue;
        // A sweep's removals stay out of changeGroup, and nothing is committed for them below.
        if (!fromSweep)
            changeGroup.add(param);
        if (cutOut) {
            std::vector<CParamValueRecord> kept;
            for (int32_t e = 0; e < count; ++e) {
                if (e != ref.point)
                    kept.push_back(param->getConvertedValues(e, group));
            }
            // The elements after the gap move down by one index: 0, 1, 2, 3 without 1 becomes 0,
            // 2, 3. The flag is true here because the array is the whole new content;
            // flushPointUpdates passes false for its partial runs.
            param->setConvertedValueArray(0, static_cast<int>(kept.size()), kept.data(), true, group);
            continue;
        }
        if (param == record->paramCount) {
            CParamValueRecord stored = param->getStoredValues(0, group);
            stored.v[0] = std::max(0.0, static_cast<double>(count) - 1.0);
            param->setStoredValues(0, stored, group);
            continue;
        }
        // When the removed point is the last one, it is copied onto itself and only the lower
        // count makes it disappear.
        param->setConvertedValues(ref.point, param->getConvertedValues(count - 1, group), group);
    }
    if (!fromSweep)
        changeGroup.commit(CString("Control point remove"));
    reloadLayer(ref.layer);
    return nullptr;
}

// --- the flush -----------------------------------------------------------------------------------------

CErrorTrace* CControlSurfaceBase::flushPointUpdates()
{
    // Works in three steps: collect the new values per parameter and element, write them, then
    // sort. Moves are collected first, then whole layers, then single points, and a value entered
    // later replaces an earlier one for the same element. A move starts from the value the
    // parameter holds, not from an earlier move in the list, so two moves of one point do not add
    // up.
    CParamWrites paramValues;
    std::map<int32_t, bool> touchedLayers;
    for (const CPointMove& move : pendingMoves) {
        CControlSurfaceRecord* record = layerAt(move.layer);
        if (record == nullptr || move.point < 0 || move.point >= record->pointCount || !(move.moveX || move.moveY))
            continue;
        // A move that is not a number is dropped: nothing but finite values reaches a parameter.
        if (!std::isfinite(move.dx) || !std::isfinite(move.dy))
            continue;
        if (record->paramXY != nullptr) {
            CParamValueRecord values = record->paramXY->getConvertedValues(move.point, -1);
            // A move past the edge stops there: 0.95 moved by 0.1 gives 1.
            values.v[0] = clamp01(values.v[0] + move.dx);
            values.v[1] = clamp01(values.v[1] + move.dy);
            paramValues[record->paramXY][move.point] = values;
        }
        if (move.moveX && record->paramX != nullptr) {
            const double x = record->paramX->getConvertedValues(move.point, -1).v[0];
            paramValues[record->paramX][move.point].v[0] = clamp01(x + move.dx);
        }
        if (move.moveY && record->paramY != nullptr) {
            const double y = record->paramY->getConvertedValues(move.point, -1).v[0];
            paramValues[record->paramY][move.point].v[0] = clamp01(y + move.dy);
        }
    }
    pendingMoves.clear();

    // The set is taken over before the loop, so a refresh queued meanwhile would wait for the next
    // flush. The clear is needed because a moved-from set is sure to be valid but not sure to be
    // empty.
    const std::set<int32_t> layersNow = std::move(layersToRefresh);
    layersToRefresh.clear();
    for (int32_t layer : layersNow) {
        CControlSurfaceRecord* record = layerAt(layer);
        if (record == nullptr)
            continue;
        for (int32_t point = 0; point < record->pointCount; ++point)
            collectPointValues(layer, point, paramValues, touchedLayers);
    }
    const std::map<int32_t, std::set<int32_t>> pointsNow = std::move(pointsToRefresh);
    pointsToRefresh.clear();
    for (const auto& [layer, points] : pointsNow) {
        if (layerAt(layer) == nullptr)
            continue;
        for (int32_t point : points)
            collectPointValues(layer, point, paramValues, touchedLayers);
    }

    for (auto& entry : paramValues) {
        CUIParam* const param = entry.first;
        const auto& elements = entry.second;
        // Joins neighbouring elements into one write: elements 2, 3, 4 and 7 give a run of three
        // from 2 and a run of one from 7. This relies on the elements arriving in ascending order.
        std::vector<CParamValueRecord> run;
        int32_t first = -1;
        auto writeRun = [&]() {
            if (run.empty())
                return;
            // Reached only with values to write, so a parameter without a changed value is not
            // added to the change group here.
            changeGroup.add(param);
            param->setConvertedValueArray(first, static_cast<int>(run.size()), run.data(), false, -1);
            run.clear();
        };
        for (const auto& [element, values] : elements) {
            if (!run.empty() && element != first + static_cast<int32_t>(run.size()))
                writeRun();
            if (run.empty())
                first = element;
            run.push_back(values);
        }
        // The last run has no following element that would end it.
        writeRun();
    }

    if (!simpleXYParamMode)
        return nullptr;
    // Sorting reads the values back from the parameter, so it has to come after the writes above.
    for (const auto& [layer, needsSort] : touchedLayers) {
        if (!needsSort)
            continue;
        if (CErrorTrace* chain = sortLayerPoints(layer, true, -1, nullptr))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    return nullptr;
}

// Compares a drawn point with the layer's parameters and enters the values that differ for
// flushPointUpdates to write. mapAxisValue with true turns drawn coordinates into parameter
// values; sortLayerPoints passes false for the way back. A layer with paramXY or paramX is marked
// in touchedLayers even when no value differs; the sort itself writes only when the order changes.
void CControlSurfaceBase::collectPointValues(int32_t layer, int32_t point, CParamWrites& paramValues,
                                             std::map<int32_t, bool>& touchedLayers)
{
    CControlSurfaceRecord* record = layerAt(layer);
    CControlSurfacePoint* p = record != nullptr ? record->pointAt(point) : nullptr;
    if (p == nullptr)
        return;
    const double xv = mapAxisValue(0, layer, p->x, true);
    const double yv = mapAxisValue(1, layer, p->y, true);
    // A value the parameter already holds is not sent again: a parameter that a gesture did not
    // change must not count as touched, or the undo step could not be named after the one it did.
    auto differs = [point](CUIParam* param, int valueIndex, double value) {
        // NaN makes this comparison false, so on its own it adds no write.
        return std::fabs(param->getConvertedValues(point, -1).v[valueIndex] - value) > kEps;
    };
    if (record->paramXY != nullptr) {
        if (differs(record->paramXY, 0, xv) || differs(record->paramXY, 1, yv)) {
            // Both values share one element, so both are entered when either of them differs.
            CParamValueRecord& values = paramValues[record->paramXY][point];
            values.v[0] = xv;
            values.v[1] = yv;
        }
        touchedLayers[layer] = true;
    }
    if (record->paramX != nullptr) {
        if (differs(record->paramX, 0, xv))
            paramValues[record->paramX][point].v[0] = xv;
        touchedLayers[layer] = true;
    }
    if (record->paramY != nullptr && differs(record->paramY, 0, yv))
        paramValues[record->paramY][point].v[0] = yv;
    // A bandwidth that is not finite is compared and written as 0.
    const double bandwidth = std::isfinite(p->bandwidth) ? p->bandwidth : 0.0;
    if (record->paramBW != nullptr && differs(record->paramBW, 0, bandwidth))
        paramValues[record->paramBW][point].v[0] = bandwidth;
}

// Takes the group of the first bound parameter in the order paramX, paramY, paramXY. The result
// for an unknown layer or one with none of them, -1, is also the group that flushPointUpdates
// passes.
int32_t CControlSurfaceBase::getLayerGroup(int32_t layer) const
{
    const CControlSurfaceRecord* record = layerAt(layer);
    if (record == nullptr)
        return -1;
    if (record->paramX != nullptr)
        return record->paramX->group;
    if (record->paramY != nullptr)
        return record->paramY->group;
    if (record->paramXY != nullptr)
        return record->paramXY->group;
    return -1;
}

// --- sorting in simple-xy mode -------------------------------------------------------------------------

CErrorTrace* CControlSurfaceBase::sortLayerPoints(int32_t layer, bool doSort, int32_t group, const double* extra)
{
    // Orders the curve by x and makes the references follow their points. The parameter's elements
    // go into a map keyed by x, extra (the x and y of a point to add) joins them, and the map's
    // order becomes the new numbering. paramXY is not added to changeGroup here; addPoint does
    // that before it calls.
    CControlSurfaceRecord* record = layerAt(layer);
    if (!simpleXYParamMode || record == nullptr || record->paramXY == nullptr || !doSort)
        return nullptr;
    int32_t count = 0;
    int32_t max = 0;
    if (CErrorTrace* chain = getPointCount(layer, count, max, group))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    struct Entry {
        int32_t source;
        double x;
        double y;
    };
    std::map<int64_t, Entry> byKey;
    auto enter = [&](int32_t source, double x, double y) {
        // The key is x in steps of 0.0001: 0.25 gives 2500. A key already in use moves on to the
        // next free number, so elements of equal x keep their stored order and extra, entered
        // last, comes after them. The clamp keeps the product within 1e10, which int64_t can hold;
        // an x that is not finite gets key 0.
        int64_t key = std::isfinite(x) ? static_cast<int64_t>(roundHalfAway(std::clamp(x, -1e6, 1e6) * 10000.0)) : 0;
        while (byKey.count(key) != 0)
            ++key;
        byKey[key] = Entry{source, x, y};
    };
    for (int32_t k = 0; k < count; ++k) {
        const CParamValueRecord values = record->paramXY->getConvertedValues(k, group);
        enter(k, values.v[0], values.v[1]);
    }
    if (extra != nullptr) {
        // Source -1 marks the entry as new: it has no old index, so no reference is looked up for
        // it.
        enter(-1, extra[0], extra[1]);
        ++count;
    }

    // New indices go into the working copies while the search uses the unchanged lists. With a
    // single list, a swap of points 1 and 2 would go wrong: a reference 2 changed to 1 would be
    // found again when source 1 is handled, and end at 2.
    std::vector<CPointRef> dragged = draggedRefs;
    std::vector<CPointRef> selected = selection;
    std::vector<CPointRef> held = heldSegmentEnds;
    const std::vector<CPointRef> draggedBefore = draggedRefs;
    const std::vector<CPointRef> selectedBefore = selection;
    const std::vector<CPointRef> heldBefore = heldSegmentEnds;
    CPointRef drag = dragRef;
    CPointRef hover = hoverRef;
    std::vector<CParamValueRecord> values;
    bool orderChanged = false;
    int32_t k = 0;
    auto follow = [&](std::vector<CPointRef>& list, const std::vector<CPointRef>& before, int32_t s) {
        // Only the first match is moved, so a list should hold a point no more than once.
        auto it = std::find(before.begin(), before.end(), CPointRef{layer, s});
        if (it != before.end())
            list[static_cast<size_t>(it - before.begin())].point = k;
    };
    for (const auto& [key, entry] : byKey) {
        CParamValueRecord record4;
        record4.v[0] = entry.x;
        record4.v[1] = entry.y;
        values.push_back(record4);
        // The layer's points take their positions from the parameter here, also when the order
        // turns out unchanged. Only x and y are set; for an extra entry pointAt may add a template
        // point at the end.
        CControlSurfacePoint* p = record->pointAt(k);
        p->x = mapAxisValue(0, layer, entry.x, false);
        p->y = mapAxisValue(1, layer, entry.y, false);
        if (entry.source == -1 || entry.source != k)
            orderChanged = true;
        if (entry.source != -1 && entry.source != k) {
            // Outside an active drag dragRef and hoverRef keep their index.
            if (dragInfo.isActive) {
                if (dragRef == CPointRef{layer, entry.source})
                    drag.point = k;
                if (hoverRef == CPointRef{layer, entry.source})
                    hover.point = k;
            }
            follow(dragged, draggedBefore, entry.source);
            follow(selected, selectedBefore, entry.source);
            follow(held, heldBefore, entry.source);
        }
        ++k;
    }
    // The stored order was already right: the parameter is not written and the references stay. An
    // extra entry always counts as a change, so it cannot be lost here.
    if (!orderChanged)
        return nullptr;
    dragRef = drag;
    hoverRef = hover;
    draggedRefs = dragged;
    selection = selected;
    heldSegmentEnds = held;
    if (selectedSegment >= 0 && selectedSegment < static_cast<int32_t>(segmentRecords.size()) &&
        heldSegmentEnds.size() == 2) {
        // segmentRecords are not renumbered here, so a held end that went to another index shows
        // as a difference: a record with ends 1 and 2 against held ends 2 and 1 sets
        // heldSegmentChanged.
        const CSegmentRecord& s = segmentRecords[static_cast<size_t>(selectedSegment)];
        heldSegmentChanged = CPointRef{s.layer, s.point} != heldSegmentEnds[0] ||
                             CPointRef{s.nextLayer, s.nextPoint} != heldSegmentEnds[1];
    }
    for (CParamValueRecord& v : values) {
        v.v[0] = std::isfinite(v.v[0]) ? v.v[0] : 0.0;
        v.v[1] = std::isfinite(v.v[1]) ? v.v[1] : 0.0;
    }
    // One write carries the whole new order; with extra the array is one element longer, so a
    // curve of 4 points becomes 5.
    record->paramXY->setConvertedValueArray(0, static_cast<int>(values.size()), values.data(), true, group);
    return nullptr;
}

CErrorTrace* CControlSurfaceBase::writeSimpleXYPoints(int32_t layer, int32_t group)
{
    // Writes the drawn curve in its present order, without sorting and without adding paramXY to
    // changeGroup.
    CControlSurfaceRecord* record = layerAt(layer);
    if (!simpleXYParamMode || record == nullptr || record->paramXY == nullptr)
        return nullptr;
    int32_t count = 0;
    int32_t max = 0;
    if (CErrorTrace* chain = getPointCount(layer, count, max, group))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Only points the layer holds are written: a record made up from the template would put a
    // point on the curve that nobody drew.
    count = std::min(count, record->pointCount);
    // A layer that shows no curve has none to write (and must not empty the parameter).
    if (count < 1)
        return nullptr;
    std::vector<CParamValueRecord> values;
    for (int32_t k = 0; k < count; ++k) {
        const CControlSurfacePoint* p = record->pointAt(k);
        const double x = mapAxisValue(0, layer, p->x, true);
        const double y = mapAxisValue(1, layer, p->y, true);
        // Values of an element beyond its position stay as the parameter holds them.
        CParamValueRecord element = record->paramXY->getConvertedValues(k, group);
        // A position that is not finite is written as 0, as in sortLayerPoints.
        element.v[0] = std::isfinite(x) ? x : 0.0;
        element.v[1] = std::isfinite(y) ? y : 0.0;
        values.push_back(element);
    }
    // With 6 elements stored and 4 points in the layer, count is 4 and the array written holds 4
    // elements.
    record->paramXY->setConvertedValueArray(0, count, values.data(), true, group);
    return nullptr;
}

} // namespace qor
