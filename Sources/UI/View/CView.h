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
// Control events: the pointer, keyboard and focus events that the window layer raises on views
// (CViewInput.cpp). The base runs the view's described commands for "mouse-cancel(-r)",
// "mouse-enter" (then sets the state "hover"), "mouse-exit" (then unsets it), "mouse-move",
// "mouse-press(-r)" and "mouse-release(-r)"; "blur", "focus", the keys, "mouse-top-exit", the wheel
// and the extra buttons do nothing. Four flags tell the window layer how to pick the view for an
// event: "is-click-through" (also changed later through the attribute), "is-focusable",
// "is-intercepting" and "is-intercepting-allow-childs" (read at init only).
//
// Pointer: the view's window handle, the pointer position in view coordinates, and moving and
// hiding the pointer through the editor's shared pointer state (CHIDInfo) (CViewInput.cpp).
//
// Windows and popups (CViewWindows.cpp): "close-window" and the answer to a window closer;
// "popup-toggle" opens a popup through the editor's window opener and closes it again,
// "popup-created" records it, "popup-result" hands a popup's result along "popup-result-target";
// error chains reach the user in the error popup (showErrorTrace). "popup-closed" does nothing
// here. "request-view-area-updates" switches the "view-area-update" notification on for good.
// What a view does on its events is described by its view command children (CViewCommand.h),
// which runCommand interprets.
//
// Threading: the window's thread only.
#pragma once

#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CIntRect.h"
#include "UI/Window/CRealRect.h"
#include "UI/Layout/CViewAreaUpdateHandler.h"

#include "Audio/CInlineArray.h"
#include "Core/CAttrMap.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/Platform/PlatformGraphics.h"

namespace qor {

class CBrush;
class CBrushSet;
class CColor;
class CDrawItem;
class CImage;
class CImageLayer;
class CImageSet;
class CLinearBitmap;
class CSectorMap;
class CViewArea;
class CViewColorSlots;
class CViewCommand;
class CViewState;

class CView : public CObject, public CViewAreaUpdateHandler {
public:
    // A visual state: the names of the active states, the colour state and the image-set range.
    struct CVisualState {
        CString key;
        CString colorState;
        CString imageRange;
    };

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

    // --- closing windows (CViewWindows.cpp) ---------------------------------------------------
    // Command "close-window": "close-window" on the renderer that the root view's "window" names
    // (none found: nothing).
    [[nodiscard]] virtual CErrorTrace* onCloseWindow();
    // Command "pre-close-window" {"queue-id", "window-closer"}: every view agrees at once.
    [[nodiscard]] virtual CErrorTrace* onPreCloseWindow(CAttrMap& args);
    // Answers a window closer: "confirm-close-window" or "deny-close-window" {"queue-id", "window":
    // this view's full name} on the object at the record's "window-closer". A closer that cannot
    // be found fails with "Unable to find object '%1' ('%2')".
    CErrorTrace* answerCloseWindow(CAttrMap& args, bool confirm);

    // --- popups (CViewWindows.cpp) ------------------------------------------------------------
    // Command "popup-toggle" {"popup-tag", "is-popup-toggle-always-create", "do-showerror",
    // "is-manual-coords", "shift-x", "shift-y", "is-same-width", "width-modif", ...}: closes the
    // view's open popup (and ends there unless always-create); with a tag and a window, asks the
    // editor's window opener for a popup named "popup-<counter>" with a copy of the record (without
    // the placement and "tag" keys) plus "opener", "window-x", "window-y", "popup-width" and, for a
    // view in the lower half of its window, "constrain-y"; the old popup's renderer is the wait path.
    [[nodiscard]] virtual CErrorTrace* onPopupToggle(CAttrMap& args);
    // Command "popup-created" {"window", "is-popup"}: the view's open popup.
    [[nodiscard]] virtual CErrorTrace* onPopupCreated(CAttrMap& args);
    // Command "popup-result" {"source", "popup-result-hops", ...}: runs the view's commands of
    // "popup-result", forwards a copy to "popup-result-target" (with "source" = this view and one
    // more hop), then "popup-close" on the view's window. A result that came back to its sender,
    // or that has been forwarded kMaxPopupResultHops times, runs nothing (one debug line).
    [[nodiscard]] virtual CErrorTrace* onPopupResult(CAttrMap& args);
    static constexpr int32_t kMaxPopupResultHops = 32;
    // Opens the error popup ("win-error-message-tag") with the message through this view's own
    // "popup-toggle"; a failure to open it goes to the debug log only.
    void showErrorMessage(const CString& message, const CString& title, bool copyButton);
    // The same, opened when the posted "popup-toggle" reaches this view (for a view whose window
    // may not be open yet).
    void postErrorMessage(const CString& message, const CString& title, bool copyButton);
    // The "popup-toggle" record of the error popup; writes the "showerror:" log line.
    void errorMessageRecord(CAttrMap& record, const CString& message, const CString& title, bool copyButton);
    // Shows the chain (all lines when the debug log writes to a file, else the first) and frees
    // it; false for a null chain (nothing shown).
    bool showErrorTrace(CErrorTrace* chain, const CString& title, bool copyButton);
    // The popup window path of the last "popup-created" (empty: none) and whether it is a popup.
    CString popupWindowName;
    bool popupIsPopup = false;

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

    // --- drawing (CViewDraw.cpp) -------------------------------------------------------------
    // Whether the view takes part in this render pass; the base answers true.
    virtual bool prepareToPaint();
    // prepareToPaint once per render pass: a count not above the last one seen gives the cached
    // answer.
    bool prepareToPaintOnce(int32_t renderCount);
    // Draws the view into the tile of sector index within clip (tile pixels). The tile's window
    // origin is 128 x (index mod columns), 128 x (index div columns). Nothing for a clip rectangle
    // of at most 0.1 pixel on a side or a cumulative opacity below 0.001. Below 0.999 the view
    // paints into the window's opacity buffer, which is then blended into the tile; during a
    // morph the from and to visual states are painted apart (each only above a weight of 0.01) and
    // blended by the morph factor. Without the window's tile buffers (no "ui.window-shared-data")
    // it paints straight into the tile. Colour rows follow the visual state being painted; with
    // "debug-area" the total item is XOR-marked afterwards.
    virtual void renderTile(CLinearBitmap& tile, int32_t sectorIndex, const CIntRect& clip);
    // Draws the view with the paint state of the current renderTile; the base draws nothing.
    virtual void paint();
    // Where renderTile can change pixels of the tile at (column, row) within clip: the view's clip
    // item there. False when it changes none.
    bool paintBoundsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect& out) const;
    // Rectangles of the tile at (column, row) within clip that the next renderTile covers with
    // pixels that do not depend on what lies beneath (the fourth byte aside), so that views drawn
    // before it need not draw there: up to room of them into out, returning how many. Asked after
    // prepareToPaint, before the pass draws the tile. None when the view cannot tell; the base
    // cannot.
    virtual int32_t opaqueRectsInTile(int32_t column, int32_t row, const CIntRect& clip, CIntRect* out, int32_t room);

    // Draw items: item 0 follows the clip rectangle, item 1 the total rectangle; view classes add
    // their own (from 2 on) at init and place them in view coordinates. Indexes outside the items
    // are ignored by every operation.
    int32_t addItem();
    // Places item index (view coordinates); items 0 and 1 are the layout's and stay as they are.
    void setItemRect(int32_t index, const CRealRect& rect);
    void clearItemRect(int32_t index);
    CDrawItem* item(int32_t index) const;
    // The item's part of the tile being painted (tile pixels); false when it has none.
    bool itemInTile(int32_t index, CIntRect& out) const;

    // Drawing operations for paint, clipped to an item in the current tile. A disabled view (or a
    // view below a disabled one) draws in the palette's Disabled colour (DisabledText for text
    // when asked). Opacities multiply with the cumulative draw opacity.
    void fillItemRect(int32_t index, const CColor* color, int32_t shade);
    // For opaqueRectsInTile: whether the next renderTile paints straight into the tile in the
    // view's visual state (something to paint, no opacity buffer, no morph, colour rows of its
    // own); if so, selects that state's colour row, image range and disabled state as the paint
    // will.
    bool selectStraightPaintState();
    // For opaqueRectsInTile, after selectStraightPaintState: whether fillItemRect with the colour
    // (the disabled colour when the view is disabled) comes out at alpha 255.
    bool fillHidesBeneath(const CColor* color);
    // For opaqueRectsInTile, after selectStraightPaintState: the part of the tile at (column, row)
    // within clip that drawImageSetRange with these arguments (at opacity 1) covers with an opaque
    // layer drawn at full strength; a tiled direction counts only when the layer fills its period.
    // False when it covers none.
    bool imageHidesBeneath(int32_t image, bool useRange, int32_t x, int32_t y, int32_t index, bool tileX, bool tileY,
                           bool fullAlpha, int32_t column, int32_t row, const CIntRect& clip, CIntRect& out);
    void invertItemRect(int32_t index);
    // Image `image` of the image set (plus the drawing range's first number with useRange) with its
    // top-left corner at (x, y) window pixels, each layer tinted by its image slot; tileX/tileY
    // repeat it across the tile by the first layer's full size.
    void drawImageSetRange(int32_t image, bool useRange, int32_t x, int32_t y, int32_t index, double opacity,
                           bool tileX, bool tileY, bool fullAlpha);
    void drawImageLayerInItem(const CImageLayer* layer, int32_t x, int32_t y, int32_t index, const CColor* color,
                              double opacity, bool disabledText, bool fullAlpha);
    // Strokes count points (x, y pairs, window coordinates) with the selected brush within the
    // total item. xSorted: the points run left to right one pixel apart, and those farther than the
    // brush's half width outside the tile are skipped.
    void drawPolygon(const double* points, int32_t count, double opacity, const CColor* color, int32_t shade,
                     bool xSorted);
    // The window position of the image aligned in item index (-1 left/top, 0 centre, 1 right/bottom,
    // halves away from zero); out is untouched when the image is missing. Item 0 writes the
    // debug line "getAlignedImageCoords CLIP 0".
    void getAlignedImageCoords(int32_t image, bool useRange, int32_t alignH, int32_t alignV, int32_t index,
                               int32_t& outX, int32_t& outY);
    // The colour (colour slot of the image's first layer) and shade sample of an image; null and 0
    // when it is missing.
    void getRangeImageColor(int32_t image, bool useRange, const CColor*& color, int32_t& shade);
    // The first layer's full size; 0 x 0 when the image is missing.
    void getImageSize(int32_t image, bool useRange, double& width, double& height);
    // The image of that number after the range offset, or null (missing set, index, image or
    // layers).
    const CImage* rangeImage(int32_t image, bool useRange) const;

    // --- resource attributes (CViewResources.cpp) ---------------------------------------------
    // "brush-set" and "image-set": the resource object that the view's own attribute names (an
    // object path; empty: none). A missing object or one of another class fails and keeps the old
    // resource. The brush is the set's brush nearest to lineWidth (the first of equally near ones).
    virtual CErrorTrace* attrBrushSet(CAttrValue& value);
    // The base colour name of an own colour-slot table (a view that shares one ignores it).
    virtual CErrorTrace* attrColor(CAttrValue& value);
    virtual CErrorTrace* attrImageSet(CAttrValue& value);
    // The range the images are drawn from; then updateCompactSize (its failure is returned and the
    // view is not invalidated).
    virtual CErrorTrace* attrImageSetRange(CAttrValue& value);
    // Switching on binds the window's "render" to "gradient-timer" and starts the phase at the UI
    // clock's time; the value goes on to every child view. The same value again does nothing.
    virtual CErrorTrace* attrIsGradientAnimated(CAttrValue& value);
    // Root views only: updatePalette.
    virtual CErrorTrace* attrPalette(CAttrValue& value);
    // A root view's palette: "pal." and its "palette" attribute in the shared tree. Fails with
    // "Unable to find palette object '%1'." or "Unable to find palette in palette object '%1'."
    // and keeps the palette in use. A view below another view, or an empty name: nothing.
    CErrorTrace* updatePalette();
    // One step of the animated gradient (0 at the start, repeating every pi^2/10 s); switched off,
    // the phase returns to 0 and the "render" binding goes. Always succeeds.
    [[nodiscard]] virtual CErrorTrace* onGradientTimer();
    // The dynamic palette changed: colours are resolved again at the next lookup.
    [[nodiscard]] virtual CErrorTrace* onDynamicPaletteUpdated();
    // The gradient phase elapsed seconds after the animation started.
    static double gradientPhaseAt(double elapsed);
    // Selects the brush for lineWidth from the brush set (a view that changes lineWidth calls it).
    void selectBrush();

    // --- control events (CViewInput.cpp) --------------------------------------------------------
    // Each returns an error chain with this view's location line; the records are as the window
    // renderer fills them ("x", "y" in view coordinates).
    virtual CErrorTrace* attrIsClickThrough(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onBlur();
    [[nodiscard]] virtual CErrorTrace* onFocus(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onKeyPress(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onKeyRelease(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMouseCancel();
    [[nodiscard]] virtual CErrorTrace* onMouseCancelR();
    [[nodiscard]] virtual CErrorTrace* onMouseEnter();
    [[nodiscard]] virtual CErrorTrace* onMouseExit();
    [[nodiscard]] virtual CErrorTrace* onMouseTopExit();
    [[nodiscard]] virtual CErrorTrace* onMouseMove(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMousePress(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMousePressR(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMouseRelease(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMouseReleaseR(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMouseWheel(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMouseXbuttonPress(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onMouseXbuttonRelease(CAttrMap& args);
    // Whether the view is a text view: the window layer gives text views the repeated "auto-click"
    // and no key focus on a right press. The base answers false.
    virtual bool isTextView() const { return false; }
    // Takes the key focus from this view's window: "focus-lost" on the object that the root view's
    // "window" names (none: nothing).
    CErrorTrace* releaseFocus();

    // --- pointer (CViewInput.cpp) ---------------------------------------------------------------
    // The object the root view's "window" names (the window renderer), or null.
    CObject* windowObject() const;
    // The system window of the view's window renderer; null without one.
    platform::WindowHandle getWindowHandle();
    // The pointer in view coordinates of the total (or clip) rectangle; true when it lies inside
    // (0.01 pixel tolerance). (-1, -1) and false when the window is missing or not open.
    bool getCursorPosInView(double& x, double& y, bool useClip);
    // The shared pointer state of the view's editor; null without window shared data.
    CHIDInfo* getHIDInfo();
    // Moves the pointer to a screen point (negative coordinates: nothing): the shared position and
    // frame position become it, the update handlers are told, the pointer-warp flag becomes
    // ignoreNextMove, and the system pointer goes to the point rounded half away from zero (held
    // to the int32 range).
    void setCursorPos(double x, double y, bool ignoreNextMove);
    // The same for a point in view coordinates of the total rectangle (refreshes the window
    // origin first); nothing without a window object.
    void setCursorPosInView(double x, double y, bool ignoreNextMove);
    // Shows or hides the pointer; the system is asked only when the visibility changes.
    void setCursorVisible(bool visible);
    // Raises "update-scroller" (scroller bars bound to the view refresh themselves).
    CErrorTrace* requestScrollerUpdate();
    // Passes a wheel record to the vertical scroller bar of a scrollable view (".scroller-v.bar");
    // nothing for a view that is not scrollable or has no such bar.
    CErrorTrace* forwardMouseWheel(CAttrMap& args);

    // --- states (CViewStates.cpp) --------------------------------------------------------------
    // Commands "set-state" and "unset-state": the record's "state" (names separated by blanks).
    [[nodiscard]] virtual CErrorTrace* onSetState(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onUnsetState(CAttrMap& args);
    // Command "timer" (bound to the window's "render" while anything moves): steps the morph and
    // the transitions; when both have finished, runs the view commands of "state-ready" and
    // unbinds itself.
    [[nodiscard]] virtual CErrorTrace* onTimer();
    // Adds (removes) the names, separated by blanks, to (from) the active states and applies the
    // states; immediate makes every duration 0. Empty text: nothing.
    CErrorTrace* setStates(const CString& names, bool immediate);
    CErrorTrace* unsetStates(const CString& names, bool immediate);
    // Sets the text as one name when it is not active, else unsets it.
    CErrorTrace* toggleStates(const CString& name, bool immediate);
    // Composes the active states in name order over the values from before any state: the greatest
    // name wins an attribute, colour states accumulate (one starting with "/" starts afresh), the
    // durations are the last declared state's. "opacity", "width" and "height" move by transition,
    // colour state and image-set range by morph, everything else is set at once. Nothing before
    // initChilds. A call made while an application runs is applied once after it.
    CErrorTrace* applyStates(bool immediate);
    // The attributes that a state object declares, with its "duration" and "morph-duration".
    // Fails for an empty "state-attrs" or a reserved name in it.
    CErrorTrace* addViewState(CViewState* stateObject, CAttrMap& out);
    // Enters a state object under its name (a later one replaces an earlier one) and captures the
    // view's current values of what it declares as the values from before any state.
    CErrorTrace* registerState(const CString& name, CViewState* stateObject);
    void removeState(const CString& name);
    // The ease of timed changes: 0 to 1 over [start, end] with zero slope at both ends; 1 for an
    // empty span.
    static double ease(double start, double end, double now);
    // The number of an attribute text: optional "-", digits, optionally "." or "," and digits;
    // anything else (and "+") gives 0.
    static double transitionNumber(const CString& text);

    // --- view commands (CViewCommands.cpp) ------------------------------------------------------
    // Runs the view commands entered under the event name, in the order they were entered (the
    // list is read again before each one), with the incoming arguments (may be null). No entry:
    // success. The first failure ends the run, with a location line; what was done stays done.
    CErrorTrace* runCommand(const CString& eventName, CAttrMap* args);
    // Enters a command under an event name unless it is listed there already; removes it (and the
    // name once its list is empty).
    void addCommand(const CString& eventName, CViewCommand* command);
    void removeCommand(const CString& eventName, CViewCommand* command);

    // One eased attribute ("opacity", "width" or "height").
    struct CTransition {
        CString name;
        double currentValue = 0.0;
        bool finished = false;
        bool percent = false;
        bool targetPercent = false;
        double startValue = 0.0;
        double targetValue = 0.0;
        double startTime = 0.0;
        double endTime = 0.0;
    };
    // Moves the attribute from its current text to target over duration seconds; a percent text
    // towards a plain number (or the reverse) applies the target at once.
    CErrorTrace* startTransition(CTransition& record, const CString& name, const CString& target, double duration);
    CErrorTrace* stepTransitions();
    CErrorTrace* stepTransition(CTransition& record, bool& running);
    // Requests a morph to the visual state: an idle morph starts towards it, a running one keeps it
    // as the next state (the latest request only).
    CErrorTrace* startMorph(const CVisualState& target, double duration);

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
    bool isClickThrough = false;
    bool isIntercepting = false;
    bool isInterceptingAllowChilds = false;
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

    // --- drawing state ----------------------------------------------------------------------
    CPtrArray drawItems; // CDrawItem*, owned
    int32_t fixedItemIndex = 1;
    CViewColorSlots* colorSlots = nullptr; // owned unless sharesColorSlots
    bool sharesColorSlots = false;
    bool debugArea = false;
    // The window's tile buffers (CWindowSharedData); null without one.
    CLinearBitmap* opacityBuffer = nullptr;
    CLinearBitmap* morphFromBuffer = nullptr;
    CLinearBitmap* morphToBuffer = nullptr;
    // Valid inside renderTile only.
    CLinearBitmap* paintTarget = nullptr;
    int32_t paintColumn = 0;
    int32_t paintRow = 0;
    int32_t paintOriginX = 0;
    int32_t paintOriginY = 0;
    int32_t paintWidth = 128;
    int32_t paintHeight = 128;
    CIntRect paintClip;
    CString drawingRangeName;
    bool disabledWhilePainting = false;
    // The morph between two visual states (states and transitions).
    bool morphRunning = false;
    double morphFactor = 0.0;
    CVisualState fromState;
    CVisualState toState;
    CVisualState nextState;

    // States: active names (value 1), values from before any state, state objects (children of
    // the view, not owned), the running transitions and morph.
    CMap<CString, uint8_t> activeStates;
    CAttrMap baseValues;
    CMap<CString, CViewState*> stateObjects;
    bool transitionsRunning = false;
    double morphDuration = 0.0;
    double morphStart = 0.0;
    double morphEnd = 0.0;
    CTransition transitions[3]; // opacity, width, height
    // Whether "timer" is bound to the window's "render".
    bool timerBound = false;
    // The view commands by event name (CViewCommand*, not owned: children of the view).
    CMap<CString, CPtrArray> commandTable;

    // --- resources (CViewResources.cpp) -------------------------------------------------------
    CBrushSet* brushSet = nullptr;
    const CBrush* selectedBrush = nullptr;
    double lineWidth = 1.0;
    CImageSet* imageSet = nullptr;
    CString imageRangeName;
    bool gradientAnimated = false;
    double gradientStartTime = 0.0;

private:
    // Makes the two layout items and the colour-slot table (init).
    CErrorTrace* initDrawing();
    // Selects the colour row of a visual state in an own table.
    void selectColorRow(const CVisualState& state);
    // Runs paint into the target with the visual state's range and colour row.
    void paintState(const CVisualState& state);
    void xorRect(const CIntRect& rect);
    CColor* layerColor(const CImageLayer& layer);
    CErrorTrace* composeAndApply(bool immediate);
    static double getAttrDoubleOf(const CAttrMap& map, const char* name);
    CErrorTrace* applyTransition(const CTransition& record);
    void stepMorph();
    void bindTimer();
    void unbindTimer();
    CErrorTrace* raiseStateReady();
    // The steps of one view command, and its "run-event".
    CErrorTrace* runOneCommand(CViewCommand& command, const CString& eventName, CAttrMap* args);
    CErrorTrace* runCommandEvent(CViewCommand& command, const CString& runEvent, const CString& eventName,
                                 CAttrMap* args);
    // The state is active and neither a morph nor a transition runs.
    bool isStateSettled(const CString& name) const;

    bool m_applyingStates = false;
    bool m_applyPending = false;
    bool m_pendingImmediate = false;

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
