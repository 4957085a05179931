// CViewArea: the layout area of one view, its node in the window's layout tree. The area keeps the
// view's layout variables as nodes of the window's CViewAreaGraph (made and owned by the root area),
// the placement settings that the view's placement attributes pass in, its parent and children, its
// visibility and the rectangles last reported to the view through its CViewAreaUpdateHandler.
//
// Variables are floats in window pixels (see Var). A plain area has the first 25, a scrollable one
// all 31. Setters never lay out: a variable setter changes its node (re-evaluating what reads it and
// queueing the area for notification when it moved by more than 1e-4); the other settings queue the
// area or its parent in the network's layoutQueue and take effect at the next layout pass.
//
// Life: made when the view's placement is set up, after its parent's area (so that visibility and the
// scroller flag are inherited); destroyed with the view, children before parents. The root area owns
// the network and must be destroyed last.
//
// Threading: the editor's thread only.
#pragma once

#include "UI/Window/CRealRect.h"
#include "CViewAreaFormula.h"

#include "Audio/CInlineArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CViewAreaGraph;
class CViewAreaUpdateHandler;

// One row (a column when the area stacks its inline children vertically) of an area's inline
// layout: children first..last (visible inline ones when built; others between are skipped), and
// two nodes owned by the area: the length along the row and the thickness across it.
struct CViewAreaRow {
    int32_t first = 0;
    int32_t last = 0;
    int32_t lengthNode = 0;
    int32_t thicknessNode = 0;
    float* lengthValue = nullptr;
    float* thicknessValue = nullptr;
};

class CViewArea : public CCheckedObject {
public:
    enum Var {
        VAR_X = 0,
        VAR_Y,
        VAR_WIDTH,
        VAR_HEIGHT,
        VAR_INNER_BOTTOM,
        VAR_INNER_LEFT,
        VAR_INNER_RIGHT,
        VAR_INNER_TOP,
        VAR_OUTER_BOTTOM,
        VAR_OUTER_LEFT,
        VAR_OUTER_RIGHT,
        VAR_OUTER_TOP,
        VAR_CHILD_COUNT,
        VAR_COMPACT_WIDTH,
        VAR_COMPACT_HEIGHT,
        VAR_MIN_WIDTH,
        VAR_MIN_HEIGHT,
        VAR_MAX_WIDTH,
        VAR_MAX_HEIGHT,
        VAR_SLOT_X,
        VAR_SLOT_Y,
        VAR_SLOT_WIDTH,
        VAR_SLOT_HEIGHT,
        VAR_OFFERED_WIDTH,
        VAR_OFFERED_HEIGHT,
        // Scrollable areas only.
        VAR_OFFSET_X,
        VAR_OFFSET_Y,
        VAR_RATIO_X,
        VAR_RATIO_Y,
        VAR_SCROLLER_WIDTH,
        VAR_SCROLLER_HEIGHT,
    };
    static constexpr int kPlainVars = 25;
    static constexpr int kScrollableVars = 31;

    // Placement kinds.
    enum Placement {
        PLACE_NONE = 0,
        PLACE_INLINE,
        PLACE_FULL,
        PLACE_TOP,
        PLACE_BOTTOM,
        PLACE_LEFT,
        PLACE_RIGHT,
        PLACE_OVERLAY,
        PLACE_WINDOW_OVERLAY,
        PLACE_MATCH,
        PLACE_SCROLLER_H,
        PLACE_SCROLLER_V,
        PLACE_SCROLLER_P,
    };

    // Size modes of widthMode and heightMode.
    enum SizeMode { SIZE_NONE = 0, SIZE_BALANCED, SIZE_COMPACT, SIZE_FULL_COMPACT, SIZE_FIXED, SIZE_RATIO };

    // A root area (no parent) makes the window's network; a child joins its parent's, is appended to
    // its children and queues the parent for layout.
    CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parentArea, bool scrollable);
    // Leaves every queue and its parent (which is queued for layout), frees its nodes; the root then
    // deletes the network.
    virtual ~CViewArea();
    CViewArea(const CViewArea&) = delete;
    CViewArea& operator=(const CViewArea&) = delete;

    // --- settings (each from one placement attribute) ------------------------------------------
    void setAlignmentH(int32_t value);
    void setAlignmentV(int32_t value);
    void setInlineAlignmentH(int32_t value);
    void setInlineAlignmentV(int32_t value);
    void setInlineVertical(bool value);
    void setNewInlineRow(bool value);
    // Ignored on the root. A scroller kind under a parent that cannot scroll logs and becomes inline.
    void setPlacement(int32_t kind);
    void setCompactWidth(double value);
    void setCompactHeight(double value);
    void setInnerBorderBottom(double value) { setVar(VAR_INNER_BOTTOM, value); }
    void setInnerBorderLeft(double value) { setVar(VAR_INNER_LEFT, value); }
    void setInnerBorderRight(double value) { setVar(VAR_INNER_RIGHT, value); }
    void setInnerBorderTop(double value) { setVar(VAR_INNER_TOP, value); }
    void setOuterBorderBottom(double value) { setVar(VAR_OUTER_BOTTOM, value); }
    void setOuterBorderLeft(double value) { setVar(VAR_OUTER_LEFT, value); }
    void setOuterBorderRight(double value) { setVar(VAR_OUTER_RIGHT, value); }
    void setOuterBorderTop(double value) { setVar(VAR_OUTER_TOP, value); }
    void setMinWidth(double value) { setVar(VAR_MIN_WIDTH, value > 0.0 ? value : 0.0); }
    void setMinHeight(double value) { setVar(VAR_MIN_HEIGHT, value > 0.0 ? value : 0.0); }
    void setMaxWidth(double value) { setVar(VAR_MAX_WIDTH, value > 0.0 ? value : 0.0); }
    void setMaxHeight(double value) { setVar(VAR_MAX_HEIGHT, value > 0.0 ? value : 0.0); }
    // The scrolling setters do nothing on an area that cannot scroll.
    void setScrollerWidth(double value) { setScrollVar(VAR_SCROLLER_WIDTH, value); }
    void setScrollerHeight(double value) { setScrollVar(VAR_SCROLLER_HEIGHT, value); }
    void setOffsetX(double value) { setScrollVar(VAR_OFFSET_X, value); }
    void setOffsetY(double value) { setScrollVar(VAR_OFFSET_Y, value); }
    // Limited to [1e-4, 1]; used by the next ratio.
    void setMinRatioX(double value) { minRatioX = limitMinRatio(value); }
    void setMinRatioY(double value) { minRatioY = limitMinRatio(value); }
    void setRatioX(double value) { setScrollVar(VAR_RATIO_X, value > minRatioX ? value : minRatioX); }
    void setRatioY(double value) { setScrollVar(VAR_RATIO_Y, value > minRatioY ? value : minRatioY); }
    void setSpreadBottom(double value) { setSpread(&spreadBottom, value); }
    void setSpreadLeft(double value) { setSpread(&spreadLeft, value); }
    void setSpreadRight(double value) { setSpread(&spreadRight, value); }
    void setSpreadTop(double value) { setSpread(&spreadTop, value); }
    // Makes this area follow target's box (placement "match"); null unlinks.
    void setMatchArea(CViewArea* target);
    // The next notification reports the area even with unchanged rectangles.
    void setUnclipLevel(int32_t level);
    void forceNotify();
    // The root is always visible. A change of the effective visibility follows down the subtree.
    void setVisible(bool visible);
    void propagateVisibility();

    // --- size formulas (width, height and their bounds) -----------------------------------------
    // Each replaces the formula of one variable; the size setters also store the axis's mode.
    // Sizes are clamped between the minimum and the maximum (the maximum wins) and, but for the
    // ratio, rounded half away from zero. Ratios are limited to 0..1, fixed sizes to 0 and more.
    void setWidthBalanced() { setBalanced(kWidthAxis); }
    void setHeightBalanced() { setBalanced(kHeightAxis); }
    void setWidthCompact() { setCompact(kWidthAxis); }
    void setHeightCompact() { setCompact(kHeightAxis); }
    // On the root (no parent compact size) the parent's compact size reads 0.
    void setWidthFullCompact() { setFullCompact(kWidthAxis); }
    void setHeightFullCompact() { setFullCompact(kHeightAxis); }
    void setWidthFixed(double size) { setFixed(kWidthAxis, size); }
    void setHeightFixed(double size) { setFixed(kHeightAxis, size); }
    void setWidthRatio(double ratio) { setRatio(kWidthAxis, ratio); }
    void setHeightRatio(double ratio) { setRatio(kHeightAxis, ratio); }
    void setMinWidthBalanced() { setMinBalanced(kWidthAxis); }
    void setMinHeightBalanced() { setMinBalanced(kHeightAxis); }
    void setMinWidthCompact() { setMinCompact(kWidthAxis); }
    void setMinHeightCompact() { setMinCompact(kHeightAxis); }
    void setMinWidthRatio(double ratio) { setBoundRatio(kWidthAxis, kWidthAxis.min, ratio); }
    void setMinHeightRatio(double ratio) { setBoundRatio(kHeightAxis, kHeightAxis.min, ratio); }
    void setMaxWidthRatio(double ratio) { setBoundRatio(kWidthAxis, kWidthAxis.max, ratio); }
    void setMaxHeightRatio(double ratio) { setBoundRatio(kHeightAxis, kHeightAxis.max, ratio); }

    // --- layout pass ------------------------------------------------------------------------------
    // Empties the network's queues: re-lays out the areas queued for layout, notifies the areas
    // whose rectangles changed (or that are forced) through their update handlers, lets views
    // recompute their compact sizes, and repeats until no work is left (at most kPassLimit rounds,
    // then logged). Returns the first handler's error chain with location lines.
    CErrorTrace* update();
    static constexpr int kPassLimit = 1000;

    // --- placement builders (run by the pass on each area queued for layout, in this order) -------
    void buildRow(int first, int last);
    void buildCompactWidth() { buildCompact(kWidthAxis); }
    void buildCompactHeight() { buildCompact(kHeightAxis); }
    // The free space becomes the content box (inside the inner borders; for a scrollable area in
    // content coordinates) or, without the flag, the whole box.
    void setFreeSpace(bool content);
    void resetChildFormulas();
    void placeSides();
    void alignRows();
    void placeInline();
    void placeOverlays();
    // The longest row, or the sum of the rows' thicknesses; false (and const 0) without rows.
    bool rowsMaxLength(CViewAreaFormula& formula);
    bool rowsTotalThickness(CViewAreaFormula& formula);

    // A variable's value (a plain area reads 0 for the scrolling variables).
    float var(int id) const { return *values[id]; }
    int varCount() const { return isScrollable ? kScrollableVars : kPlainVars; }

    int32_t alignmentH = 0;
    int32_t alignmentV = 0;
    CPtrArray children;
    CViewAreaFormula freeX, freeY, freeWidth, freeHeight;
    CViewAreaGraph* graph = nullptr;
    CRealRect clipRect;
    bool isScrollable = false;
    int32_t inlineAlignmentH = 0;
    int32_t inlineAlignmentV = 0;
    bool isAutoCompactWidth = true;
    bool isAutoCompactHeight = true;
    bool isInlineVertical = false;
    bool isNewInlineRow = false;
    bool isScroller = false;
    bool isForceNotify = false;
    bool isNotifyPending = false;
    bool isVisible = true;
    bool isEffectiveVisible = true;
    CViewArea* matchArea = nullptr;
    // Some area of the window follows this one (its matchArea): destruction unlinks them.
    bool isMatchTarget = false;
    double minRatioX = 1e-4;
    double minRatioY = 1e-4;
    CViewAreaUpdateHandler* updateHandler = nullptr;
    CViewArea* parent = nullptr;
    int32_t placement = PLACE_NONE;
    CViewArea* root = nullptr;
    int32_t widthMode = SIZE_NONE;
    int32_t heightMode = SIZE_NONE;
    float spreadBottom = 0.0f, spreadLeft = 0.0f, spreadRight = 0.0f, spreadTop = 0.0f;
    CRealRect totalRect;
    int32_t unclipLevel = 0;
    int32_t nodeIds[kScrollableVars] = {};
    float* values[kScrollableVars] = {};
    CInlineArray<CViewAreaRow, 1> rows;

private:
    // The variables of one axis, as the size and compact formulas use them.
    struct Axis {
        int size, offered, outer1, outer2, compact, inner1, inner2, scroller, min, max;
        int32_t CViewArea::*mode;
    };
    static const Axis kWidthAxis;
    static const Axis kHeightAxis;

    void setBalanced(const Axis& axis);
    void setCompact(const Axis& axis);
    void setFullCompact(const Axis& axis);
    void setFixed(const Axis& axis, double size);
    void setRatio(const Axis& axis, double ratio);
    void setMinBalanced(const Axis& axis);
    void setMinCompact(const Axis& axis);
    void setBoundRatio(const Axis& axis, int target, double ratio);
    // Words shared by the size formulas.
    void pushBalancedShare(CViewAreaFormula& f, const Axis& axis) const;
    void pushCompactContent(CViewAreaFormula& f, const Axis& axis) const;
    void pushOfferedShare(CViewAreaFormula& f, const Axis& axis, double ratio) const;
    void pushClamp(CViewAreaFormula& f, const Axis& axis, bool round) const;
    void setSize(const Axis& axis, const CViewAreaFormula& f, int32_t mode);

    void buildCompact(const Axis& axis);
    void freeRows();
    // Phase 1 of the pass for this area: rows, compact sizes, child count, placement formulas.
    void relayout();
    CErrorTrace* updatePass();
    CErrorTrace* notifyUpdate(CViewArea* area);
    CErrorTrace* clipToAncestors(CRealRect& rect, int levelsToSkip, bool scrollableOnly, bool& retry);

    static double limitMinRatio(double value);
    void setVar(int id, double value);
    void setScrollVar(int id, double value);
    void setSpread(float* side, double value);
    void queueParentLayout();
    // Clears every matchArea in the subtree that points at target.
    void forgetMatchTarget(const CViewArea* target);

    // What the scrolling variables of a plain area read.
    float m_zero = 0.0f;
};

} // namespace qor
