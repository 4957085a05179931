// CWindowRenderer ("ui:window-renderer"): the object that binds one system window to the root view
// of one editor window. It is the child "window-renderer" of every window's root view (the main
// window's is "ui.main-window.window-renderer"); it holds the window handle, the root view and its
// sector map, the timers that drive drawing, the window's position and the flags that say what kind
// of window it is. The UI window procedure (CWindowProc.h) turns system messages into its commands;
// its render pass draws the dirty sectors of the sector map into their tiles, and its paint copies
// tiles to the window.
//
// Life cycle: init binds the renderer to its root view (whose "window" attribute becomes the
// renderer's full name), the shared window data ("ui.window-shared-data", required) and the
// process-wide set of live renderers, and refuses a tree without an event bridge of the calling
// thread; postInit runs the queued "x"/"y" setter and makes a main window the shared data's main
// window; initChilds looks up the timer children (".render-timer" always, ".auto-click-timer" when
// the root view's "auto-click-timeout" is above 0, ".deactivate-timer" in popups). The root view's
// "content-ready" (after its first layout pass) creates, places and shows the system window, binds
// the timers' ticks and runs a first render pass. detach leaves the live set, unregisters from the
// shared data and destroys the system window.
//
// Placement: positions and sizes are screen pixels held as doubles and rounded half away from
// zero (and limited to the int32 range) when they reach the system. The main window is a child of
// the host's window (the tree root's "ParentWindow") at 0, 0 when there is one, else a popup
// centred on the desktop; popups are owned by their owner window and placed by the root view's
// "window-alignment" (alignWindow), kept on their monitor's work area (constrainToMonitor).
//
// Commands, in registration order (which fixes the order of the virtual operations): the setter of
// "x" and "y", then "activate-window", "auto-click-timer", "change-key-focus", "close-app",
// "close-window", "constrain-window", "content-ready", "deactivate-timer", "deactivate-window",
// "focus-lost", "key-press", "key-release", "mouse-button", "mouse-button-reset", "mouse-exit",
// "mouse-move", "mouse-wheel", "mouse-xbutton", "paint", "perform-close-window", "popup-changed",
// "popup-close", "popup-position-timer", "render-timer", "reset-auto-click",
// "update-window-bounds", "update-window-origin", "winpos-store-timer". "close-window" hands the
// window to the shared window data's window closer, which runs "perform-close-window" once every
// window concerned has agreed (CWindowCloser.h). "popup-changed" {"opener", "popup"} records the
// editor's current popup (the renderer of the "popup" object's "window") with its opener in the
// shared window data; "popup-close" runs "close-window" on the current popup, when there is one.
// "mouse-button-reset" and "popup-position-timer" succeed without effect by design.
//
// Input dispatch (CWindowRendererInput.cpp): "mouse-button" and "mouse-xbutton" (the press,
// release and cancel protocol with the mouse capture, click-through and intercepting views, the
// drop-down gesture into a popup, a press outside an open popup only closing it; a view that took
// a press gets its release or its cancel, the cancel also when it was disabled or its window
// blocked since the press, and a view disabled at the press takes none of them; one press ends
// with neither on purpose: that of a popup's opener released on the opener while the popup is
// open, the click that leaves a drop-down open for a choice, since the opener's release or cancel
// commands would close it again; a button's popup, opening, ends its pushed look; a press on a
// window that a modal window blocks brings the modal window to the front and gives it the
// keyboard focus), "mouse-move" and "mouse-wheel" (hover, hint, the wheel step as +1 or -1; the one
// move that a programmed pointer move causes is dropped), "key-press" and "key-release" (to the
// view with the key focus, with the editing shortcuts; Return and Escape click the buttons a
// window's description names for them; while a modal window blocks the window, its keys are the
// modal window's), "change-key-focus",
// "focus-lost", the auto-click of text views and the closing of a popup that lost activation. A
// press whose release never arrives is cancelled as soon as the editor learns that its button is
// up: from a move that reports it up, or at idle from the system's button state (the host's idle
// call, a tick of a window's render timer).
//
// Threading: every operation runs on the thread of the tree's event bridge (the editor's thread);
// the only shared state is the live renderer set, under its own lock.
#pragma once

#include "CWindowSharedData.h"

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/CTargetListened.h"
#include "Core/CTimer.h"
#include "Core/Platform/PlatformGraphics.h"

#include <vector>

namespace qor {

class CApplicationData;
class CGlobalSettings;
class CSectorMap;
class CView;

class CWindowRenderer : public CObject {
public:
    CWindowRenderer() = default;
    // The listened winpos-store target unbinds its events; the system window was destroyed by
    // detach.
    ~CWindowRenderer() override = default;

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CErrorTrace* init() override;
    CErrorTrace* postInit() override;
    CErrorTrace* initChilds() override;
    void detach() override;

    // --- registered operations, in registration order ------------------------------------------
    virtual CErrorTrace* attrXY(CAttrValue& value);
    virtual CErrorTrace* onActivateWindow();
    virtual CErrorTrace* onAutoClickTimer();
    virtual CErrorTrace* onChangeKeyFocus(CAttrMap& args);
    virtual CErrorTrace* onCloseApp();
    virtual CErrorTrace* onCloseWindow();
    virtual CErrorTrace* onConstrainWindow();
    virtual CErrorTrace* onContentReady();
    virtual CErrorTrace* onDeactivateTimer();
    virtual CErrorTrace* onDeactivateWindow();
    virtual CErrorTrace* onFocusLost();
    virtual CErrorTrace* onKeyPress(CAttrMap& args);
    virtual CErrorTrace* onKeyRelease(CAttrMap& args);
    virtual CErrorTrace* onMouseButton(CAttrMap& args);
    virtual CErrorTrace* onMouseButtonReset();
    virtual CErrorTrace* onMouseExit();
    virtual CErrorTrace* onMouseMove(CAttrMap& args);
    virtual CErrorTrace* onMouseWheel(CAttrMap& args);
    virtual CErrorTrace* onMouseXbutton(CAttrMap& args);
    // "paint" {"x", "y", "width", "height"}: copies the tiles of the sector range of the update
    // rectangle (whole tiles) to paintDC. Nothing while the sector map is being rebuilt. Never fails.
    virtual CErrorTrace* onPaint(CAttrMap& args);
    virtual CErrorTrace* onPerformCloseWindow();
    virtual CErrorTrace* onPopupChanged(CAttrMap& args);
    virtual CErrorTrace* onPopupClose();
    virtual CErrorTrace* onPopupPositionTimer();
    // "render-timer": a press whose button is up is cancelled (cancelPressIfButtonUp); then a render
    // pass, unless this is the plug-in's main window while the global setting "builtin-refresh" is
    // on (the host's idle call renders it then). A tick that finds nothing for the pass to do
    // (isRenderPending) runs the pass and puts the render timer to sleep; so does a tick that the
    // host's idle calls stand in for. requestRender wakes it.
    virtual CErrorTrace* onRenderTimer();
    virtual CErrorTrace* onResetAutoClick();
    // Holds the auto-click until the pointer next enters another paragraph ("reset-auto-click"):
    // after the keys moved a list's highlight away from the pointer, a rest of the pointer must not
    // click what it happens to be over.
    void holdAutoClick();
    virtual CErrorTrace* onUpdateWindowBounds(CAttrMap& args);
    virtual CErrorTrace* onUpdateWindowOrigin();
    // "winpos-store-timer": after a move, writes the window's offset from its owner (see
    // restoreWindowPosition) to the settings store; nothing before the system window exists or
    // for a window without an owner. Always succeeds.
    virtual CErrorTrace* onWinposStoreTimer();
    // Writes a move the store timer has not written yet, as its tick would, while this window and
    // its owner are both still there to measure from; nothing when either is gone (a host that
    // destroyed its frame first took the windows with it). Run as the window closes and as the
    // editor's tree goes, so that a window moved just before either opens again where it was left.
    CErrorTrace* storePendingWindowPosition();

    // The renderer of a view's window (its root view's "window"), or null.
    CWindowRenderer* windowOfView(CView* view);

    // The editor is going (the host closes it) while a button is held, or the button is up and its
    // release never came: the view that took the press, in any window of the editor, gets
    // "mouse-cancel" ("mouse-cancel-r" for another button) and ends its gesture as the cancel of a
    // disabled or blocked view does, with its end edit and its undo step; the capture is let go.
    // Nothing while no button is held.
    CErrorTrace* cancelHeldPress();

    // --- the render pass --------------------------------------------------------------------
    // One render pass: the count, the "render" notification, the UI clock, the frame pointer, the
    // layout pass, the pending redraws into dirty sectors, the dirty sectors drawn (the whole tile,
    // or the dirty rectangle over a valid background), a pending placement applied, the redrawn
    // tiles invalidated in the window. Nothing but the count and the clock while the sector map is
    // being rebuilt.
    CErrorTrace* render();
    // The root view's laid-out width and height in window pixels.
    void getContentSize(double& width, double& height) const;
    // Whether a render pass has work: areas queued for layout or redraw, dirty sectors, tiles to
    // invalidate, a pending placement (not of a child window, which the pass does not place), a
    // sector map being rebuilt, or a listener of "render"
    // (an animation or transition that steps on every pass).
    bool isRenderPending() const;
    // Wakes the render timer when it sleeps. The window's layout network calls it whenever a view
    // queues work (bound while the window is open); so do the placement and anything that starts
    // listening to "render".
    void requestRender();

    // --- the host's editor calls (the plug-in's main window only) ------------------------------
    // The host's idle call: a press of any window of the editor whose button is up is cancelled
    // (cancelPressIfButtonUp), then a render pass while the global setting "builtin-refresh" is on
    // (the render timer draws otherwise). Nothing unless "is-plugin-vst" and "is-main-window" are
    // both set; a missing "ui.global-settings" is logged and nothing is drawn; errors are logged.
    void onHostIdle();
    // The host's mouse wheel, one step down (negative) or up: refreshes the modifier keys and
    // buttons of the shared data's CHIDInfo (not the pointer position) and raises "mouse-wheel"
    // with "delta" -1 or +1, "x" and "y" (the last known pointer position), "is-button-l",
    // "is-button-r", "is-alt", "is-ctrl" and "is-shift", as a wheel message of the window does.
    // Errors are logged. Always true.
    bool onHostWheel(bool negative);
    // The host's close of the editor, before the editor's tree goes: the key focus ends as a press
    // elsewhere ends it, so that a view being edited (a name box) takes what was typed, as it does
    // when its window is closed by a click. Nothing unless "is-plugin-vst" and "is-main-window" are
    // both set; errors are logged.
    void onHostClose();
    // The host closed the editor (its tree may go later, once the calls under way return): the input
    // that comes to the editor's windows until they go is for no one.
    void closeInput();

    // --- placement ----------------------------------------------------------------------------
    // Gives the position and the root view's size to the sector map and, immediately or at the
    // next render pass, to the system window. Nothing before initChilds or while the root view is
    // smaller than 1 x 1; a child of the host's window only resizes the sector map.
    CErrorTrace* applyWindowPosition(bool immediate);
    // Creates the system window once the content is ready (key focus cleared for a popup,
    // alignment, sector map, window, timer ticks, then for a popup the key focus to the view that
    // the root view's "key-focus-on-open" names), or only re-applies the placement of an open one.
    CErrorTrace* openSystemWindow();
    // Creates, titles and shows the system window (see the header comment for the kinds).
    CErrorTrace* createWindow(double width, double height);
    // Keeps the window inside the work area of its monitor; a coordinate moves only when it
    // changes by more than 2^-52. Nothing for a child of the host's window.
    CErrorTrace* constrainToMonitor();
    // Reads the window rectangle into posX, posY, actualX, actualY and the attributes "actual-x",
    // "actual-y", "x", "y" (without running the setter). A window that does not exist (or whose
    // rectangle cannot be read) leaves them as they are.
    CErrorTrace* updateActualPosition();
    // The renderer of the window in which this window's root view was opened, or null.
    CWindowRenderer* findOwnerRenderer();
    // For a window that stores its position ("is-window-position-stored") while the root view's
    // "is-window-position-storing-enabled" is true: moves the window to the offset from its
    // owner's top-left corner stored under "winpos-<owner id>-<own id>" (the root views'
    // "window-position-id"; local settings, global with "is-window-position-stored-globally"),
    // "<dx> <dy>" in UI-scale units. An empty owner id restores nothing (debug line); an empty own
    // id fails with "Window position ID is empty."; a value that is not two pieces restores
    // nothing; a piece that is no number counts as 0. A window without an owner restores nothing.
    CErrorTrace* restoreWindowPosition();
    // The position from the root view's "window-alignment" ("bottom", "bottom-center",
    // "bottom-local-center", "center", "center-overlay", "left", "right", "cursor"): posX, posY and
    // the attributes "x" and "y" (setter deferred). A main window of its own is centred on the
    // desktop. Another value (also none) fails with "Invalid window alignment '<value>'".
    CErrorTrace* alignWindow();
    // Destroys the system window (its user data cleared first, so no message reaches the renderer
    // during the destruction); when the window was open and unbindTimers is set, unbinds the
    // timers' ticks first.
    void destroySystemWindow(bool unbindTimers);
    // True unless the other renderer's outer window lies below this one's in the z-order: a
    // renderer without an outer window is behind every other.
    bool isBehind(const CWindowRenderer* other) const;

    // The number of renderers in the process-wide live set, and whether a number is in it.
    static int liveRendererCount();
    static bool isLiveRenderer(int32_t number);

    // --- fields -----------------------------------------------------------------------------
    platform::WindowHandle outerWindow = nullptr;
    platform::DeviceContext paintDC = nullptr;
    bool isMouseTracked = false;
    // The host closed the editor: the input that comes to the window is for no one.
    bool isInputClosed = false;
    platform::WindowHandle windowHandle = nullptr;
    double autoClickTime = 0.0;
    // "focus-lost" is ignored until the UI clock passes this time: a text view that opens its
    // on-screen keyboard sets it 0.2 s ahead (the new window takes the system focus), and its key
    // handler clears it when an edit ends.
    double focusLostGuardTime = 0.0;
    CTimer* autoClickTimer = nullptr;
    double constrainY = 0.0;
    CTimer* deactivateTimer = nullptr;
    CTarget<CGlobalSettings> globalSettings;
    bool isHelperWindow = false;
    bool isChildWindow = false;
    bool isMainWindow = false;
    // The pointer has moved over this window since it last left it; a button event whose hint view
    // is not its target clears it. "mouse-exit" acts when it is set or when the hover or the hint
    // lies in this window, and lets go of the hover and the hint only where they lie in it.
    bool isMouseInside = false;
    bool isPluginVst = false;
    bool isPopupWindow = false;
    bool isWindowOpen = false;
    bool isPlacementPending = false;
    bool isWindowPositionStored = false;
    bool isWindowPositionStoredGlobally = false;
    bool isPositionChanged = false;
    int32_t renderPassCount = 0;
    // Whether the render pass leaves out what views drawn above hide (see findVisibleClips); off,
    // every view is drawn whole, which tests compare against.
    bool hidesCoveredViews = true;
    // How often a view was left out of a tile or drawn in pieces because views above hide it.
    int64_t coveredViewCount = 0;
    // How many tiles the render passes drew, the pixels of the rectangles drawn in them, and, while
    // `drawnViews` is set, every view drawn into one (once per tile); for measuring what a frame
    // redraws.
    int64_t drawnSectorCount = 0;
    int64_t drawnPixelCount = 0;
    std::vector<CView*>* drawnViews = nullptr;
    CTimer* renderTimer = nullptr;
    CView* rootView = nullptr;
    CSectorMap* sectorMap = nullptr;
    int32_t rendererNumber = 0;
    double actualX = 0.0;
    double actualY = 0.0;
    double windowX = 0.0;
    double windowY = 0.0;
    double posX = 0.0;
    double posY = 0.0;
    CTarget<CWindowSharedData> sharedData;
    CTargetListened<CTimer> winposStoreTimer;

private:
    // The settings key of the window's position ("winpos-", the owner's id and "-", the own id)
    // and the store it lives in.
    CString windowPositionKey(const CWindowRenderer* owner) const;
    CApplicationData& windowPositionStore() const;
    // The renderer's location line added to a chain from a callee.
    CErrorTrace* passUpHere(CErrorTrace* chain, int line) const;
    // A new chain with a message and the renderer's location line.
    CErrorTrace* failHere(int line, const char* message, const CString& arg = g_emptyString) const;
    // Input dispatch: the located chain, one button event delivered to its target, one key event.
    CErrorTrace* inputHere(CErrorTrace* chain, int line) const;
    CErrorTrace* deliverButton(CWindowSharedData* shared, CView* target, int32_t button, bool down, double x, double y,
                               CAttrMap& args);
    // After a button event on the target of window: its layout pass, then the hover and the hint
    // follow the view under the pointer.
    CErrorTrace* followPointerAfterButton(CWindowSharedData* shared, CWindowRenderer* window, CView* target);
    // A press of the button still held: the pressed view is forgotten and cancelled ("mouse-cancel"
    // or "mouse-cancel-r"), disabled or not; the intercepting view, if any, lets go.
    CErrorTrace* cancelMissedRelease(CWindowSharedData* shared, int32_t button);
    // Whether a press at the screen point is for a view outside the open popup (or for none): the
    // view that an intercepting view leaves it to, else the view under it past click-through views.
    bool isOutsidePopup(CWindowSharedData* shared, double x, double y, CView* popupRoot);
    // A press outside the open popup while another press is held, of the same button (its release
    // missed) or another: the held press of the popup's opener is forgotten without its release or
    // cancel, another view's missed one is cancelled; the popup closes; the new press goes to no
    // view, and the held button keeps the capture for its release, which is for no one.
    CErrorTrace* dismissPopupWhileHeld(CWindowSharedData* shared, int32_t button, CView* popupRoot, CObject* opener);
    // At idle (the host's idle call, a render timer tick): a press whose button the system reports
    // up, with no button message left in the thread's queue, lost its release; it is cancelled as
    // cancelHeldPress cancels it. A release still waiting in the queue ends the press itself.
    CErrorTrace* cancelPressIfButtonUp();
    // "mouse-move" and "mouse-wheel": the move and wheel algorithm; a move (not the wheel) that
    // reports the held button up cancels the press first.
    CErrorTrace* dispatchMove(CAttrMap& args, bool isWheel);
    // "key-press" and "key-release": the key algorithm. While a modal window is open, the keys that
    // come to a window it blocks are the modal window's, which answers Return and Escape as a
    // dialog does (answerDialogKey) and takes no other key.
    CErrorTrace* dispatchKey(CAttrMap& args, const char* event);
    // The button that Return (key code 0x7F06) or Escape (0x7F01) clicks in this window: the view
    // at the root view's "default-button" or "cancel-button" (a path from the root view, as the
    // description of a message or a question names its own buttons); null for another key or when
    // none is named or found.
    CView* dialogKeyButton(int32_t code) const;
    // Return or Escape as a dialog answers them: the button named for the key gets a click (a press
    // and a release in its middle; nothing when it is disabled); Escape without a named button
    // closes the window ("close-window") when closeOnEscape is set and this is not the main window.
    // answered tells whether the key was taken; other keys are left.
    CErrorTrace* answerDialogKey(int32_t code, bool closeOnEscape, bool& answered);
    // "x" and "y" of the record: the screen point in the view's coordinates (the window's origin
    // refreshed first; a failure there is logged).
    static void toViewCoordinates(CWindowRenderer* window, CView* view, double x, double y, CAttrMap& record);
    // Binds the ticks of the three window timers and the layout network's queue observer.
    void bindTimerTicks();
    // The layout network's queue observer: requestRender on the renderer given as context.
    static void onLayoutQueued(void* renderer);
    // Clears the layout network's observer when it is this renderer.
    void unbindLayoutObserver();
    // Gives the system window a position and size (rounded half away from zero, int32 range) with
    // the placement flags (no z-order change, no activation, no copied bits, no owner z-order, no
    // position-changing message) and extraFlags; nothing without a window.
    void placeSystemWindow(double x, double y, double width, double height, uint32_t extraFlags = 0);
    // The drawing step of the render pass for one dirty sector.
    void drawSector(int32_t index);
    // For each view of a sector's draw list, the clips it is drawn with (none: not drawn): what is
    // left of its bounds in clip once the opaque rectangles of the views drawn after it are taken
    // out, in pieces (their bounding box when there are many). Views below the sector's first
    // dynamic view are only hidden by views below it too, so the background kept for partial passes
    // comes out as it always did. Without hidesCoveredViews every view gets the whole clip. A
    // partial pass (restored from the background) draws nothing below the first dynamic view, so
    // nothing is worked out for those views.
    void findVisibleClips(const CPtrArray& drawList, int32_t column, int32_t row, const CIntRect& clip, bool partial);
    // findVisibleClips's result, kept for its capacity: up to kPiecesDrawn clips per view of the
    // draw list, and how many of them each view has.
    std::vector<CIntRect> visibleClips;
    std::vector<uint8_t> visibleCounts;
    // Sets "x" and/or "y" from posX/posY with the setter deferred.
    CErrorTrace* storeAlignedX();
    CErrorTrace* storeAlignedY();
};

} // namespace qor
