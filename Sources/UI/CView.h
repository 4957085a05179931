// CView: the common base of every view of the editor (pictures, knobs, text views, windows' view
// trees, ...), a described object. Run-time creation of views checks against this class
// (CObject::createChild<CView> refuses an object of another class).
//
// Place. Every view owns a layout area (CViewArea) and is its update handler. init makes the area:
// a view with "is-root-view" gets a root area (which makes the window's layout network) and the
// window's sector map; every other view needs a parent view ("Unable to locate parent view.") and
// gets an area under the parent's, scrollable with "is-scrollable", with the unclip level of
// "unclip-level" or inherited from the parent area (a positive level plus one, a negative level as
// it is). The 32 placement attributes (registered below, their setters run at postInit and on every
// later change) feed the area: see the setter comments. The layout pass (CViewArea::update) runs at
// the end of a root view's initChilds, on updateArea and before every render; each changed area
// calls handleViewAreaUpdate, which files the view anew in the sector map by its clip rectangle
// (windowRect), keeps the total rectangle (totalRect) and, on a root view, runs
// "update-window-bounds" on the renderer that its "window" attribute names.
//
// Drawing: z-index (computed at init, see computeZIndex), "is-dynamic" (inherited from a dynamic
// parent, cleared by "is-force-non-dynamic", never on a root view), "is-decorative", "hint", and the
// "redirect-get-view-at" link that the view lookup follows; two opacity chains ("opacity" and
// "draw-opacity"), each the product of the own factors up the tree; prepareToPaintOnce and
// renderTile, which the render pass calls.
//
// Pending redraw: invalidate marks the whole view, invalidateRect a rectangle; either queues the
// view's area once in the network's redraw list, which the render pass takes after its layout
// pass (together with the areas that the pass notified).
//
// Commands: the control events that the window layer raises on views, the view-state, window and
// popup commands (all of which do nothing in this class), and "request-view-area-updates", which
// switches the "view-area-update" notification on for good.
//
// Threading: the window's thread only.
#pragma once

#include "CIntRect.h"
#include "CRealRect.h"
#include "CViewAreaUpdateHandler.h"

#include "Audio/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qor {

class CLinearBitmap;
class CSectorMap;
class CViewArea;

class CView : public CObject, public CViewAreaUpdateHandler {
public:
    CView();
    // Deletes the area (a root view's last, with the window's network) and a root's sector map.
    ~CView() override;

    // The create function of the view tags: a new CView with the class record's assignments.
    static CObject* create(CObjectClass* record);
    // CObject's names, the 32 placement attributes, the view-state commands, "is-click-through"
    // and the 17 control events, the 6 resource attributes, the 9 window and popup commands.
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the view's place: area, parent and root view, sector map (root view),
    // opacities, z-index. Fails without a parent view or root view.
    CErrorTrace* init() override;
    // CObject::postInit (the attribute setters), then updateCompactSize.
    CErrorTrace* postInit() override;
    // CObject::initChilds; a root view then runs its first layout pass and "content-ready" on the
    // renderer its "window" attribute names (none named: nothing); last "view-ready" is raised.
    CErrorTrace* initChilds() override;
    // Leaves the sector map (with its clip rectangle), then CObject::detach.
    void detach() override;

    // The area's report: re-files the view in the sector map, stores the rectangles, runs
    // "update-window-bounds" (root view), raises "view-area-update" when the rectangles moved and
    // updates were requested, and for a scrollable view with "is-auto-ratio" sets "ratio-x" and
    // "ratio-y" from the visible size over the compact size (above 0.99 counts as 1) and pulls
    // "offset-x" and "offset-y" back to at most 1 - ratio, then raises "update-scroller".
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    // Runs the layout pass of the view's window.
    virtual CErrorTrace* updateArea();

    // Command "request-view-area-updates" (no arguments): switches area-update notifications on
    // for good. Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onRequestViewAreaUpdates();

    // --- placement attributes (values in UI-scale units where they are lengths) ------------------
    // Alignments: "left"/"top" -1, "center" 0, "right"/"bottom" 1; other texts fail.
    virtual CErrorTrace* attrAlignmentH(CAttrValue& value);
    virtual CErrorTrace* attrAlignmentV(CAttrValue& value);
    // "auto" changes nothing; a number sets the compact size for good.
    virtual CErrorTrace* attrCompactWidth(CAttrValue& value);
    virtual CErrorTrace* attrCompactHeight(CAttrValue& value);
    // A number clamped to 0..1 (no number: 1).
    virtual CErrorTrace* attrDrawOpacity(CAttrValue& value);
    virtual CErrorTrace* attrHint(CAttrValue& value);
    virtual CErrorTrace* attrInlineAlignmentH(CAttrValue& value);
    virtual CErrorTrace* attrInlineAlignmentV(CAttrValue& value);
    // Border syntax (parseBorder), rounded and scaled.
    virtual CErrorTrace* attrInnerBorder(CAttrValue& value);
    virtual CErrorTrace* attrIsDisabled(CAttrValue& value);
    // Hides or shows the area, then runs updateArea.
    virtual CErrorTrace* attrIsHidden(CAttrValue& value);
    virtual CErrorTrace* attrIsInlineVertical(CAttrValue& value);
    virtual CErrorTrace* attrIsNewInlineRow(CAttrValue& value);
    // Stores "is-hidden" as 1 - value.
    virtual CErrorTrace* attrIsVisible(CAttrValue& value);
    // Percent form or a number.
    virtual CErrorTrace* attrMaxWidth(CAttrValue& value);
    virtual CErrorTrace* attrMaxHeight(CAttrValue& value);
    virtual CErrorTrace* attrMinRatioX(CAttrValue& value);
    virtual CErrorTrace* attrMinRatioY(CAttrValue& value);
    // "balanced", "compact", percent form or a number.
    virtual CErrorTrace* attrMinWidth(CAttrValue& value);
    virtual CErrorTrace* attrMinHeight(CAttrValue& value);
    virtual CErrorTrace* attrOffsetX(CAttrValue& value);
    virtual CErrorTrace* attrOffsetY(CAttrValue& value);
    // Percent form or a number (no number: 0), clamped to 0..1.
    virtual CErrorTrace* attrOpacity(CAttrValue& value);
    virtual CErrorTrace* attrOuterBorder(CAttrValue& value);
    // The placement keywords; "match" follows the view that "placement-match" names. Ignored on a
    // root view.
    virtual CErrorTrace* attrPlacement(CAttrValue& value);
    // A number (no number: 1).
    virtual CErrorTrace* attrRatioX(CAttrValue& value);
    virtual CErrorTrace* attrRatioY(CAttrValue& value);
    virtual CErrorTrace* attrScrollerWidth(CAttrValue& value);
    virtual CErrorTrace* attrScrollerHeight(CAttrValue& value);
    // Border syntax, scaled, not rounded.
    virtual CErrorTrace* attrSpread(CAttrValue& value);
    // "full", "balanced", "compact", "full-compact", percent form or a number; ignored while the
    // view is placed "match". "full-compact" first switches an "inline" view to "top" ("left" for
    // the height).
    virtual CErrorTrace* attrWidth(CAttrValue& value);
    virtual CErrorTrace* attrHeight(CAttrValue& value);

    // Border syntax: words separated by blanks; each an optional run of side flags (L, T, R, B in
    // either case; none means all four) and "*" (add instead of replace), then a value of digits,
    // "." and "-" after an optional "+". Outputs start at 0. Any other character ends the parse
    // with the debug line "Invalid border syntax: '<text>' (2) // <view>"; the outputs keep what
    // the earlier words gave.
    void parseBorder(const CString& text, double& left, double& top, double& right, double& bottom, bool round,
                     bool scale) const;

    // --- drawing ------------------------------------------------------------------------------
    // Whether the view takes part in this render pass; the base answers true.
    virtual bool prepareToPaint();
    // prepareToPaint once per render pass: a count not above the last one seen gives the cached
    // answer.
    bool prepareToPaintOnce(int32_t renderCount);
    // Draws the view into the tile of sector index within clip (tile pixels). The tile's window
    // origin is 128 x (index mod columns), 128 x (index div columns). The base draws nothing.
    virtual void renderTile(CLinearBitmap& tile, int32_t sectorIndex, const CIntRect& clip);

    // --- pending redraws ----------------------------------------------------------------------
    // Asks for the whole view to be redrawn at the next render pass.
    void invalidate();
    // Asks for a rectangle in view coordinates (from the top-left corner of the total rectangle)
    // to be redrawn; ignored when narrower or lower than 0.00001, or when the whole view is
    // already dirty and a rectangle is pending.
    void invalidateRect(const CRealRect& rect);
    // invalidate on every view below this one, depth first (not on this one).
    void invalidateChildren();
    // Forgets the pending redraw (whole flag and rectangles); the render pass calls it.
    void clearPendingRedraw();
    // Root view: hands the list of views with a pending redraw (CView*, each once) to the caller,
    // who deletes it; null while none is pending.
    CPtrArray* takePendingRedraws();
    // Root view: runs the layout pass of its window (the render pass calls it before drawing).
    CErrorTrace* updateLayout();

    // --- opacity and disabled state ---------------------------------------------------------
    // Sets the own opacity (no clamping); a change recomputes the cumulative opacities below and
    // invalidates this view.
    void setOpacity(double value);
    void setDrawOpacity(double value);
    void updateCumulativeOpacity();
    void updateCumulativeDrawOpacity();
    // A change runs the view's "mouse-exit" (its error is returned, the flag stays) and
    // invalidates the view and everything below it.
    CErrorTrace* setDisabled(bool disabled);
    // Whether this view or one of its ancestors is disabled.
    bool isDisabledInTree() const;

    bool isFocusable() const { return m_isFocusable; }
    bool areaUpdatesRequested() const { return m_areaUpdatesRequested; }
    bool isRootView() const { return m_isRootView; }
    // The compact size of the view's area in window pixels (0 without an area).
    double compactWidth() const;
    double compactHeight() const;

    // The area; null until init made it.
    CViewArea* area = nullptr;
    // The clip rectangle last reported (window coordinates): where the view is filed and drawn.
    CRealRect windowRect;
    // The total rectangle last reported: the view's whole extent (scrolled content included).
    CRealRect totalRect;
    bool isAreaVisible = false;
    int32_t zIndex = 0;
    bool isDynamic = false;
    bool isDecorative = false;
    bool isDisabled = false;
    bool isScrollable = false;
    bool isAutoRatio = false;
    double opacity = 1.0;
    double cumulativeOpacity = 1.0;
    double drawOpacity = 1.0;
    double cumulativeDrawOpacity = 1.0;
    CString hint;
    CView* parentView = nullptr;
    CView* rootView = nullptr;
    // The window's sector map: owned by the root view, the same pointer in every view of the window.
    CSectorMap* sectorMap = nullptr;
    CTarget<CView> redirectGetViewAt;
    // Pending redraw: the whole view, and rectangles in window coordinates.
    bool isWhollyDirty = false;
    CInlineArray<CRealRect, 1> dirtyRects;

private:
    // The z-index rule of a non-root view: "<offset> <path>" follows another view; else the
    // parent's base for dynamic or static children plus the child count plus 1500 or 1000 (plus
    // 100000 per child of the root view), plus an integer "z-index". 64-bit arithmetic, clamped.
    int32_t computeZIndex();
    // Applies one size attribute: the keyword and number forms shared by width, height and the
    // bounds (see the setters).
    CErrorTrace* applySize(const CString& text, bool isWidth, bool isMinimum, bool isMaximum);
    void queueRedraw();

    bool m_areaUpdatesRequested = false;
    bool m_isRootView = false;
    bool m_isFocusable = false;
    bool m_paintAnswer = false;
    int32_t m_lastRenderCount = 0;
};

} // namespace qor
