// CControlSurfaceBase: the data model of the control surface and its services: layers and their
// records, the mapping between parameter values and display fractions, the hit tests, the points
// with their queued moves and refreshes, the synchronisation of each layer with its UI parameters
// and the selection with the unhold timer.
//
// The UI parameters are the truth; the point records of a layer are their display copy. Point i
// of a layer is element i of each bound value parameter (values in converted, normalised units).
// Edits are gathered in changeGroup, whose commit makes one undo step; a parameter without a
// bridge (a shared setting) joins no undo step.
//
// Untrusted numbers: counts read from parameters are held to [0, the layer's maximum] (999 when
// no count parameter says otherwise); the mapping never answers NaN or an infinity, and no NaN is
// written to a parameter.
//
// Threading: the editor's thread only; nothing here locks.
#pragma once

#include "CControlSurfaceStructs.h"
#include "CSTempPoint.h"

#include "Core/CTarget.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParamChangeGroup.h"
#include "UI/View/CDragInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qor {

class CAudioInterfaceClient;
class CColorSwatch;
class CGlobalSettings;
class CMinMax;
class CRuler;
class CUIParam;
class CValueList;

class CControlSurfaceBase : public CControlSurfaceStructs {
public:
    // The most points a layer holds when its count parameter gives no other maximum.
    static constexpr int32_t kMaxPointCount = 999;
    // The most parameter groups an instance has.
    static constexpr int32_t kMaxGroups = 8;
    static constexpr double kEps = 2.220446049250313e-16;

    ~CControlSurfaceBase() override;

    // CView::init, then the targets, the change group's client, the rulers, the options read once,
    // the read-out attributes, the plot size, the draw items, the colour slots, the band types and
    // the scroller views. Fails with the failing step's chain and this class's location.
    [[nodiscard]] CErrorTrace* init() override;
    void uninit() override;
    // CView::initChilds, then the temporary point's set-up (its layer is found among the layers
    // the children made).
    [[nodiscard]] CErrorTrace* initChilds() override;

    // Empty in the base: the control surface records the scroller offsets here.
    virtual void onPointsChanged() {}
    // Empty in the base: the control surface lays out its markers here.
    [[nodiscard]] virtual CErrorTrace* rebuildDrawnPoints() { return nullptr; }

    // --- mapping and hit tests (CControlSurfaceMapping.cpp) -------------------------------------
    // axis 0 x, 1 y; toParameter converts a display fraction to a normalised parameter value, else
    // the reverse. Identity without a parameter or range object, or in simple-xy mode ignoring the
    // ranges. Degenerate ranges give 0, never NaN or an infinity.
    double mapAxisValue(int32_t axis, int32_t layer, double value, bool toParameter);
    // low when low > value, else high when high < value; returns the value as it was.
    static double clampInPlace(double& value, double low, double high);
    static bool isValidPointRef(const CPointRef& ref) { return ref.layer != -1 && ref.point != -1; }
    CControlSurfacePoint* getPoint(const CPointRef& ref);
    int32_t findLayerByName(const CString& name) const;
    int32_t findPointAt(double x, double y, bool onlyEditable, bool xOnly) const;
    int32_t findSegmentAt(double x, double y, bool onlyEditable) const;
    double projectOnSegment(double x, double y, int32_t segment, double* out) const;
    bool isSelectedPointAt(double x, double y) const;
    void updateHover(double x, double y);
    bool getDragPosition(double* out);
    // The layer record of an index, or null outside the array.
    CControlSurfaceRecord* layerAt(int32_t index) const;

    // --- points and layer state (CControlSurfaceBase.cpp) ---------------------------------------
    int32_t addLayer(const CString& name);
    void checkLayerParams(int32_t layer);
    void markLayerInactive(int32_t layer);
    void clearSelection(bool clearParam);
    // count and max of a layer in a group (see the header comment for the limits). Outside
    // simple-xy mode a layer without a count parameter fails ("UIParamCount not defined.").
    [[nodiscard]] CErrorTrace* getPointCount(int32_t layer, int32_t& count, int32_t& max, int32_t group);
    [[nodiscard]] CErrorTrace* removePoint(const CPointRef& ref, bool fromSweep, int32_t group);
    [[nodiscard]] CErrorTrace* flushPointUpdates();
    using CParamWrites = std::map<CUIParam*, std::map<int32_t, CParamValueRecord>>;
    void collectPointValues(int32_t layer, int32_t point, CParamWrites& paramValues,
                            std::map<int32_t, bool>& touchedLayers);
    int32_t getLayerGroup(int32_t layer) const;
    // Simple-xy mode: re-sorts the xy parameter's elements by x (an extra point, in converted
    // units, joins when given) and follows the references of the moved points.
    [[nodiscard]] CErrorTrace* sortLayerPoints(int32_t layer, bool doSort, int32_t group, const double* extra);
    // Simple-xy mode: writes the layer's points, as the surface shows them, to its "ui-param-xy"
    // as one array (the whole curve, elements beyond it dropped). Nothing in the other modes,
    // without that parameter or for a layer that shows no point; a failing count read is returned.
    [[nodiscard]] CErrorTrace* writeSimpleXYPoints(int32_t layer, int32_t group);
    // The layer's area forced through the next layout pass (its update handler runs).
    void queueForcedAreaUpdate();

    // --- layer synchronisation (CControlSurfaceSync.cpp) -----------------------------------------
    [[nodiscard]] CErrorTrace* onLayerParamChange(int32_t layer, CUIParam* param, int32_t first, int32_t count);
    // Simple-xy mode, a layer whose current group holds no points: the curve of the first group of
    // the xy bridge that holds any (at most kMaxGroups are looked at) is shown as a whole.
    [[nodiscard]] CErrorTrace* loadWholeCurve(int32_t layer);
    void reloadLayer(int32_t layer);
    [[nodiscard]] CErrorTrace* setPointCount(int32_t layer, int32_t count);
    // displayOrder: ascending position for a sorted layer, else 0 .. pointCount - 1.
    void sortLayer(int32_t layer);
    [[nodiscard]] CErrorTrace* setCurrentPoint(const CPointRef& ref);
    void markPointDirty(const CPointRef& ref);
    [[nodiscard]] CErrorTrace* reloadSimpleXYPoint(const CPointRef& ref);
    void holdUpdates();
    [[nodiscard]] CErrorTrace* releaseHeldUpdates();
    void refreshPointTrackers();
    CString getPointLabel(const CPointRef& ref);
    // "current-graph-point": the hovered (else current) point's index when forced or when its
    // filter mode is on, else -1.
    [[nodiscard]] CErrorTrace* updateCurrentGraphPoint(bool force);

    // --- adding points (CControlSurfaceAdd.cpp) -----------------------------------------------------
    // Adds a point at (x, y) (view pixels) to a layer through its parameters: an ordinary layer
    // grows its count by one (filter type from "add-band-auto-types"), a simple-xy layer takes the
    // pair into its curve in x order (only strictly inside the curve). An interactive add is one
    // undo step "Control point add"; a non-interactive one joins none and takes the bandwidth 0.5.
    // Refused (success, lastAddedRef none): a layer at its maximum count, an empty simple-xy layer.
    [[nodiscard]] CErrorTrace* addPoint(int32_t layer, double x, double y, bool nonInteractive, int32_t group);

    // --- freeform drawing (CControlSurfaceFreeform.cpp) --------------------------------------------
    // Switches a layer's freeform drawing: on resamples its "ui-param-xy" curve to
    // "freeform-drawing-point-count" evenly spaced points, off thins the points that lie within
    // "freeform-drawing-distance-threshold" of the line between their neighbours; one undo step
    // "Freeform drawing mode toggle". Refused (success, nothing changed) for the mode it already
    // has and without "ui-param-xy" or "ui-param-freeform-drawing"; switching on also with fewer
    // than 2 points or a point count below 2 to resample to. When the point count cannot be read
    // the mode and its parameter have changed, the points have not, and the chain is returned
    // (the change group keeps its two parameters until its next commit).
    [[nodiscard]] CErrorTrace* setFreeformDrawing(int32_t layer, bool on);

    // --- cursor read-out (CControlSurfaceReadout.cpp) -----------------------------------------------
    // Publishes what lies under the pointer (or the hovered point, or the current point while a
    // drag runs) as the "curpos-*" attributes and places the cross-hair items: nothing without
    // "is-export-x", "-y" or "-bw"; while the pointer is outside only the hide flags and the
    // current-point switches change. The first failing attribute write is returned.
    [[nodiscard]] CErrorTrace* updateCursorReadout();
    // The note ("A4", "G#4") and the deviation in cents of a frequency in Hz; both empty for a
    // frequency that is 0 or less or not finite.
    static void noteOfFrequency(double frequency, CString& note, CString& cents);
    // The value of a range at a display fraction (its power and logarithm applied); 0 when the
    // range gives no finite value.
    static double rangeValueAt(const CMinMax& range, double fraction);

    // --- filter types (CControlSurfaceFilterTypes.cpp) ---------------------------------------------
    // The type of "add-band-auto-types" for a displayed number (rounded half away from zero); 0
    // when no entry holds it.
    int32_t bandTypeFor(double displayed) const;
    // Switches a point's filter off (its type kept in "ui-param-prev-filter-mode") or on (the kept
    // type, else the band type of its x); onlyOn leaves a filter that is on alone. Needs both
    // filter parameters; commit ends "Filter type change".
    void toggleFilterType(const CPointRef& ref, bool onlyOn, bool commit);
    // The popup list of filter types for the point under (x, y) (not in slider or simple-xy
    // mode; nothing without a point or a "filter-mode-value-list"): the point alone is selected
    // and "popup-toggle" runs with the list as its text source.
    [[nodiscard]] CErrorTrace* openFilterTypePopup(double x, double y);
    // The value list a layer's filter types come from, or null.
    CValueList* filterTypeList(const CControlSurfaceRecord& record);

    // --- selection (CControlSurfaceSelection.cpp) -------------------------------------------------
    void writeBandSelection(const CPointRef& ref);
    bool isInSelectionArea(double x, double y) const;
    void resetPointAt(double x, double y, bool alsoLinked);
    [[nodiscard]] CErrorTrace* stepCurrentPoint(int32_t step);
    [[nodiscard]] CErrorTrace* selectAt(double x, double y, bool toggle, bool onlyEditable);
    void addToSelection(const CPointRef& ref);
    // Adds a point to the selection; mark: it was selected directly (else it only rides along, as
    // the ends of a grabbed segment do).
    void selectPoint(const CPointRef& ref, bool mark);
    // The layer that takes temporary points in simple-xy mode; only with a temporary filter mode
    // (without one, simple-xy mode makes no temporary point).
    bool isSweepLayer(int32_t layer) const { return tempPoint.filterMode != -1 && layer == tempPoint.layer; }
    void switchSelectionSet();
    [[nodiscard]] CErrorTrace* restartUnholdTimer();

    // --- members ------------------------------------------------------------------------------------
    CPointRef currentRef;
    CPointRef pendingCurrentRef;
    double plotX = 0.0;
    double plotY = 0.0;
    double plotWidth = 0.0;
    double plotHeight = 0.0;
    std::vector<CBandType> bandTypes;
    double autoScrollX = 0.0;
    double autoScrollY = 0.0;
    int32_t readoutItemA = 0;
    int32_t readoutItemB = 0;
    CDragInfo dragInfo;
    CPointRef dragRef;
    int32_t selectedSegment = -1;
    std::vector<CDragStart> dragStartPositions;
    double dragSegmentPos = 0.0;
    std::vector<CPointHitRecord> hitRecords;
    std::vector<CPointTracker> pointTrackers;
    double freehandRightButtonDelta = 0.0;
    CTarget<CGlobalSettings> globalSettings;
    CPointRef hoverRef;
    std::vector<CPointRef> draggedRefs;
    int32_t hoverSegment = -1;
    CPointRef hoverLabelRef;
    CTarget<CAudioInterfaceClient> interfaceClient;

    bool crosshairShown = false;
    bool dblclickAddPoint = false;
    bool heldSegmentChanged = false;
    bool drawSegments = false;
    bool exportX = false;
    bool exportY = false;
    bool exportBW = false;
    bool freehandModeAllowed = false;
    bool gainShown = false;
    bool pointerOutside = true;
    bool selectionAreaEnabled = false;
    bool shadowHidden = true;
    bool showHairlines = false;
    bool wholeLayerUpdate = false;
    // Set while the filter-type popup list has just opened: the next prepare-to-paint leaves
    // "current-graph-point" as it is (and clears this flag with the pending refresh).
    bool skipGraphPointRefresh = false;
    bool simpleXYIgnoreMinMax = false;
    bool simpleXYParamMode = false;
    bool sliderMode = false;
    bool zoomingEnabled = false;

    CPointRef lastAddedRef;
    std::vector<std::unique_ptr<CControlSurfaceRecord>> layers;
    std::vector<CPointMove> pendingMoves;
    CTarget<CColorSwatch> colorSwatch;
    int32_t activeLayer = 0;
    int32_t maxPointNumberShown = 0;
    int32_t maxPointNumberShownGroups = 0;
    bool graphPointRefreshPending = false;
    bool trackersChanged = false;
    CUIParamChangeGroup changeGroup;
    // The point-number labels' rectangles, at most kMaxLabels.
    static constexpr int32_t kMaxLabels = 30;
    std::vector<CPointLabelRect> pointLabels;
    std::vector<CSegmentRecord> segmentRecords;
    std::vector<CPointRef> selection;
    // The selected points that were selected directly.
    std::vector<CPointRef> markedPoints;
    CSTempPoint tempPoint;
    std::vector<CPointRef> heldSegmentEnds;
    CString selectionSetKey;
    CString groupKey;
    int32_t heldSegment = -1;
    double selectionRect[4] = {0.0, 0.0, 0.0, 0.0};
    std::map<CString, std::vector<CPointRef>> savedSelections;
    double tempPointBandwidth = 0.5;
    std::set<int32_t> layersToRefresh;
    std::map<int32_t, std::set<int32_t>> pointsToRefresh;
    CObject* unholdTimer = nullptr;
    CObject* updateTimer = nullptr;

    // Set by the piece that laid the points out; the rulers the surface spans.
    std::vector<CRuler*> rulers;
    CView* scrollerBaseViewX = nullptr;
    CView* scrollerBaseViewY = nullptr;
    CView* scrollerBaseViewYAlt = nullptr;
    CObject* autoScrollTimer = nullptr;
    // Draw items made at init: the selection rectangle and the marker background.
    int32_t selectionItem = 0;
    int32_t markerBackgroundItem = 0;

protected:
    CControlSurfaceBase() = default;

    // Sets the flag and asks for the whole view to be redrawn.
    void requestRepaint();
    // The redraw of an operation that also refreshes "current-graph-point".
    void requestGraphRepaint();
    static bool contains(const std::vector<CPointRef>& list, const CPointRef& ref);
};

} // namespace qor
