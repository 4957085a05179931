// CView: the common base of every view of the editor (pictures, knobs, text views, windows' view
// trees, ...), a described object. Run-time creation of views checks against this class
// (CObject::createChild<CView> refuses an object of another class).
//
// What the window layer needs of a view, and what this class holds so far:
//   - its place: the rectangle in window coordinates (windowRect) and whether it is shown
//     (isAreaVisible), its parent view and the root view of its window; a root view
//     ("is-root-view" true) owns its window's sector map, made empty at init;
//   - its drawing: z-index, "is-dynamic" (drawn over the sector's cached background; inherited from
//     a dynamic parent, cleared by "is-force-non-dynamic", never on a root view), "is-decorative",
//     "hint", and the "redirect-get-view-at" link that the view lookup follows; prepareToPaintOnce
//     and renderTile, which the render pass calls;
//   - its pending redraw: a whole-view flag and dirty rectangles, entered once in the root view's
//     list of pending redraws, which the render pass takes over;
//   - input properties: "is-focusable", and "is-disabled" on the view or an ancestor.
// Until the layout engine exists, a view's place comes from plain attributes read at each layout
// pass (updateLayout on the root view): "width" and "height" in UI-scale units (multiplied by the
// UI scale factor), "offset-x" and "offset-y" (the same units) from its parent view's top-left
// corner, hidden with "is-hidden" (and with a hidden parent). A view whose place or visibility
// changes is taken out of its old sectors and filed in the new ones through the sector map, and
// redrawn whole. A root view runs "update-window-bounds" on its window's renderer after each change
// of its own rectangle, and "content-ready" after the first layout pass at the end of its
// initChilds.
//
// Commands: the control events that the window layer raises on views ("blur", "focus",
// "key-press", "key-release", "mouse-cancel", "mouse-cancel-r", "mouse-enter", "mouse-exit",
// "mouse-top-exit", "mouse-move", "mouse-press", "mouse-press-r", "mouse-release",
// "mouse-release-r", "mouse-wheel", "mouse-xbutton-press", "mouse-xbutton-release"), which do
// nothing in this class, and "request-view-area-updates", which switches area-update
// notifications on for good.
//
// Threading: the window's thread only.
#pragma once

#include "CIntRect.h"
#include "CRealRect.h"

#include "Audio/CInlineArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qor {

class CLinearBitmap;
class CSectorMap;

class CView : public CObject {
public:
    CView();
    // A root view deletes its sector map and its list of pending redraws.
    ~CView() override;

    // The create function of the view tags: a new CView with the class record's assignments.
    static CObject* create(CObjectClass* record);
    // CObject's names, the control events, then "request-view-area-updates".
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the view's properties; a root view makes its empty sector map.
    CErrorTrace* init() override;
    // CObject::initChilds; a root view then runs its first layout pass and "content-ready" on the
    // renderer its "window" attribute names (none named: nothing), returning that chain.
    CErrorTrace* initChilds() override;
    // Leaves the sector map (removeView with its rectangle) and the root's pending redraws, then
    // CObject::detach.
    void detach() override;

    // Command "request-view-area-updates" (no arguments): switches area-update notifications on
    // for good. Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onRequestViewAreaUpdates();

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
    // Asks for a rectangle in view coordinates (from the view's top-left corner) to be redrawn.
    void invalidateRect(const CRealRect& rect);
    // Forgets the pending redraw (whole flag and rectangles); the render pass calls it.
    void clearPendingRedraw();
    // Root view: hands the list of views with a pending redraw (CView*, each once) to the caller,
    // who deletes it; null while none is pending.
    CPtrArray* takePendingRedraws();

    // --- layout -------------------------------------------------------------------------------
    // Root view: the layout pass of its tree (see above). Returns the first chain of a view's area
    // update (the root's "update-window-bounds").
    CErrorTrace* updateLayout();
    // Called after each change of the view's rectangle: files the view anew in the sector map; a
    // root view then runs "update-window-bounds" on its renderer and returns that chain.
    CErrorTrace* handleViewAreaUpdate(const CRealRect& oldRect, const CRealRect& newRect);

    // --- input properties -------------------------------------------------------------------
    bool isFocusable() const { return m_isFocusable; }
    // Whether this view or one of its ancestors has "is-disabled" set.
    bool isDisabledInTree() const;

    bool areaUpdatesRequested() const { return m_areaUpdatesRequested; }
    bool isRootView() const { return m_isRootView; }

    CRealRect windowRect;
    bool isAreaVisible = false;
    int32_t zIndex = 0;
    bool isDynamic = false;
    bool isDecorative = false;
    CString hint;
    CView* parentView = nullptr;
    CView* rootView = nullptr;
    // The window's sector map: owned by the root view, the same pointer in every view of the window.
    CSectorMap* sectorMap = nullptr;
    CTarget<CView> redirectGetViewAt;
    // Inner borders of a root view's area (bottom, left, right, top), in pixels.
    float innerBorders[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Pending redraw: the whole view, and rectangles in window coordinates.
    bool isWhollyDirty = false;
    CInlineArray<CRealRect, 1> dirtyRects;

private:
    // Lays out this view within its parent's rectangle (origin), then its child views.
    CErrorTrace* layoutView(double originX, double originY, bool parentVisible);
    // Enters the view in the root's list of pending redraws (once).
    void enterPendingRedraw();

    bool m_areaUpdatesRequested = false;
    bool m_isRootView = false;
    bool m_isFocusable = false;
    bool m_redrawPending = false;
    bool m_paintAnswer = false;
    int32_t m_lastRenderCount = 0;
    CPtrArray* m_pendingRedraws = nullptr; // root view only, owned
};

} // namespace qor
