// CControlSurfaceStructs: the record types of the control surface (the view on which values are
// edited as control points in layers) and the first class of its chain
// CControlSurface : CControlSurfaceVisual : CControlSurfaceEvents : CControlSurfaceBase :
// CControlSurfaceStructs : CView.
//
// Positions: a point's x and y are display fractions of the graph rectangle, 0 left to 1 right
// and 0 bottom to 1 top. Hit, segment and slider records are built by the marker layout
// (CControlSurfaceVisual) and only read by painting and the hit tests; their centres and
// rectangles are view coordinates, their drawing positions and segment ends window pixels.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CString.h"
#include "UI/View/CView.h"

#include <cstdint>
#include <vector>

namespace qor {

class CColor;
class CColorSwatch;
class CMinMax;
class CUIParam;

// One point: layer index and point index; -1 in either means none.
struct CPointRef {
    int32_t layer = -1;
    int32_t point = -1;
    bool operator==(const CPointRef& other) const { return layer == other.layer && point == other.point; }
    bool operator!=(const CPointRef& other) const { return !(*this == other); }
};

// One control point, the display copy of element i of its layer's parameters.
struct CControlSurfacePoint {
    double bandwidth = 0.0;
    // Character code from which the point's number label counts ("1").
    int32_t labelBase = 49;
    int32_t colorIndex = 0;
    // 0 point, 3 anchor.
    int32_t kind = 0;
    bool isEnabled = true;
    bool fixedX = false;
    bool fixedY = false;
    double x = 0.0;
    double y = 0.0;
};

// A queued relative move of one point (display fractions).
struct CPointMove {
    double dx = 0.0;
    double dy = 0.0;
    bool moveX = false;
    bool moveY = false;
    int32_t layer = -1;
    int32_t point = -1;
};

// The surface's record of one layer. The UI parameters are the layer object's children (not
// owned); the range objects and the swatch are not owned either.
struct CControlSurfaceRecord {
    CColorSwatch* colorSwatch = nullptr;
    CControlSurfacePoint pointTemplate;
    CString filterModeValueList;
    double freeformDistanceThreshold = 0.05;
    int32_t freeformPointCount = 60;
    bool inactive = false;
    bool dragSegments = false;
    bool editable = false;
    bool freeformDrawing = false;
    bool sorted = false;
    bool vertical = false;
    bool visible = true;
    CString linkedLayer;
    double minDistance = -1.0;
    CMinMax* minMaxX = nullptr;
    CMinMax* minMaxY = nullptr;
    CMinMax* minMaxYAlt = nullptr;
    CString name;
    // Number of points as last read from the parameters; the point storage may hold more.
    int32_t pointCount = 0;
    // Point indices 0 .. pointCount - 1 in drawing order (ascending position for a sorted layer).
    std::vector<int32_t> displayOrder;
    CUIParam* paramCount = nullptr;
    CUIParam* paramXY = nullptr;
    CUIParam* paramX = nullptr;
    CUIParam* paramY = nullptr;
    CUIParam* paramBW = nullptr;
    CUIParam* paramDyn = nullptr;
    CUIParam* paramFilterMode = nullptr;
    CUIParam* paramPrevFilterMode = nullptr;
    CUIParam* paramSel = nullptr;
    CUIParam* paramReset = nullptr;
    CUIParam* paramFreeformDrawing = nullptr;
    std::vector<CControlSurfacePoint> points;

    // Point record i (i >= 0), the storage growing first with copies of pointTemplate.
    CControlSurfacePoint* pointAt(int32_t i);
    // The value parameters in the order the surface walks them: xy, x, y, bw, dyn, filter-mode,
    // prev-filter-mode (absent ones are null).
    void valueParams(CUIParam* (&out)[7]) const;
};

// One band-type entry of "add-band-auto-types": a displayed number in [low, high] gives the mode.
struct CBandType {
    int32_t filterMode = 0;
    int32_t low = 0;
    int32_t high = 0;
};

// One drawn point marker.
struct CPointHitRecord {
    double x = 0.0;
    double y = 0.0;
    CString colorName;
    int32_t drawX = 0;
    int32_t drawY = 0;
    bool isAnchorLine = false;
    int32_t image = 0;
    bool isInRange = false;
    int32_t layer = -1;
    int32_t point = -1;
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// One drawn segment between two neighbouring points; ends in window coordinates (x0, y0, x1, y1).
struct CSegmentRecord {
    const CColor* color = nullptr;
    int32_t layer = -1;
    int32_t point = -1;
    int32_t nextLayer = -1;
    int32_t nextPoint = -1;
    double ends[4] = {0.0, 0.0, 0.0, 0.0};
};

// The position of a dragged point when its drag began (display fractions, held to 0..1).
struct CDragStart {
    double x = 0.0;
    double y = 0.0;
};

// The last drawn state of one point in slider mode.
struct CPointTracker {
    double x = 0.0;
    double y = 0.0;
    int32_t layer = -1;
    int32_t point = -1;
    bool hovered = false;
    bool selected = false;
};

// One slider of slider mode: knob image, groove ends (window pixels), the draw item that clips
// the groove body, the knob position and the bar (view coordinates).
struct CSSlider {
    int32_t image = 200;
    int32_t endX = 0;
    int32_t endY = 0;
    int32_t bodyItem = 0;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t knobX = 0;
    int32_t knobY = 0;
    double barLeft = 0.0;
    double barTop = 0.0;
    double barWidth = 0.0;
    double barHeight = 0.0;
    int32_t layer = -1;
    int32_t point = -1;
};

// A drawn point-number label: its rectangle (view coordinates) and its point.
struct CPointLabelRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    CPointRef ref;
};

class CControlSurfaceStructs : public CView {
protected:
    CControlSurfaceStructs() = default;
};

} // namespace qor
