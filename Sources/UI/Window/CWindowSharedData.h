// CWindowSharedData ("ui:window-shared-data"): the state that all windows of one editor share, at
// "ui.window-shared-data" of every editor tree: the registry of the editor's window renderers
// (from which modal windows block the others), the pointer and key state (hidInfo), the chain of
// views under the pointer with the mouse-enter/-exit/-top-exit protocol, the view with the key
// focus with the blur/focus protocol, the view whose hint the status line shows, the press in
// progress, the main window, the current popup and its opener, the window of the last
// focus-giving press and the counter that names popups. It finds the view under a screen point
// across all windows of the editor.
//
// Every window and view is kept by its full name and looked up (findObjectByPath) when used, so a
// destroyed object simply no longer resolves; nothing here holds a pointer to a view or a
// renderer.
//
// Opening: openPopup hands a popup request to the child "window-opener" (CWindowOpener.h).
//
// Closing: closeWindow queues a window with the windows inside it in the child "window-closer"
// (CWindowCloser.h), which asks them and closes the window once all have agreed.
//
// Registration: "release-child-bridged" and the attribute "is-show-hints" (bool; false when the
// value does not convert). The description binds it to the local setting "ui-show-hints".
//
// Life: each object enters a process-wide list (under its own lock) at initChilds and leaves it at
// uninit.
//
// Threading: the editor's thread only; no lock of its own. updateHover and setKeyFocus guard
// themselves against re-entry from the events they raise: a nested hover update is remembered
// (only the latest) and run once at the end, a nested focus change is ignored.
#pragma once

#include "CHIDInfo.h"
#include "CLinearBitmap.h"
#include "CWindowCloser.h"
#include "CWindowOpener.h"

#include "Core/CObject.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"

namespace qor {

class CView;
class CWindowRenderer;

class CWindowSharedData : public CObject {
public:
    CWindowSharedData() = default;
    ~CWindowSharedData() override = default;

    static CObject* create(CObjectClass* record);
    // CObject's names, then the attribute "is-show-hints".
    static void registerHandlers(CObjectClass* record);

    // CObject::initChilds, then enters the process-wide list and links the children
    // ".window-closer" and ".window-opener".
    CErrorTrace* initChilds() override;
    // Leaves the process-wide list, then CObject::uninit.
    void uninit() override;

    virtual CErrorTrace* attrIsShowHints(CAttrValue& value);

    // --- the registry of windows ---------------------------------------------------------------
    // Appends the renderer's full name (no test for a duplicate), then updateModalState.
    CErrorTrace* registerWindow(CWindowRenderer* renderer);
    // Removes the first entry of the renderer's name, updateModalState; when it was the main
    // window, forgets it, and when that window is neither inside the host's window nor a plug-in
    // window, posts the quit message that ends the thread's message loop (a plug-in must never end
    // its host's loop).
    CErrorTrace* unregisterWindow(CWindowRenderer* renderer);
    // Sets "is-blocked" (integer 0 or 1) on every registered window's root view: with no modal
    // window, 0 everywhere; otherwise, with M the last registered window whose root view has
    // "is-modal-window", 1 on every root view that is neither modal nor inside M's root view, and
    // then the hint and the hover are reset. A registered name that resolves to no renderer is
    // returned as the checked lookup's error.
    CErrorTrace* updateModalState();
    // The window that blocks the others: the last registered window whose root view has
    // "is-modal-window" and whose system window exists; null when there is none.
    CWindowRenderer* findModalWindow();
    // Hands the renderer's window and every registered window inside its root view to the window
    // closer as one queue (modal windows first, then the others, each group newest first) and
    // starts it. A registered name that resolves to no renderer fails with the lookup's error.
    CErrorTrace* closeWindow(CWindowRenderer* renderer);

    // Passes the request to the window opener (CWindowOpener::openPopup); without one, the link's
    // diagnostics are logged and nothing is requested.
    CErrorTrace* openPopup(const CString& openerPath, const CString& popupTag, const CString& popupName,
                           const CAttrMap& attributes, const CString& waitPath, bool showErrors);

    // The view under a screen point across the editor's unblocked windows: the topmost window that
    // contains the point, then the view at that window's point (more than one pixel inside the root
    // view's inner borders) from its sector map. Null when there is none.
    CView* findViewAt(double x, double y, bool forHint);

    // --- plain state (getters resolve the stored name; empty or stale: null) -----------------
    void setMainWindow(CWindowRenderer* renderer);
    CWindowRenderer* getMainWindow() const;
    void setPopup(CObject* opener, CWindowRenderer* renderer);
    CWindowRenderer* getPopupWindow() const;
    // The popup renderer's root view, or null.
    CView* getPopupRootView() const;
    void setLastPressWindow(CWindowRenderer* renderer);
    CWindowRenderer* getLastPressWindow() const;
    void setPressedView(CView* view);
    void setInterceptView(CView* view);

    // --- hover, hint and focus --------------------------------------------------------------
    // The view now under the pointer (null: none). Raises "mouse-exit" on the views the pointer
    // left (innermost first), "mouse-enter" on the views it entered that are not disabled, then
    // "mouse-top-exit" on every ancestor in the new chain. The first failing event ends it.
    CErrorTrace* updateHover(CView* view);
    // Shows the hint of the view (or of its nearest ancestor with one) as the "title" of the
    // window's status object (the root view's "window-status-path" from the root view; empty: the
    // root view itself): the view's window, else the renderer given, else the window that showed
    // the last hint. When that is another window than the one that showed the last hint, the
    // latter's status object gets an empty title first, so that one window's line at most shows a
    // hint. Nothing while hints are off or when the view already shows (no view: when no live
    // view's hint shows). Without a status object: "Unable to find window status object.".
    CErrorTrace* setHintView(CView* view, CWindowRenderer* renderer);
    // Whether the views under the pointer (the hover) lie in the renderer's window.
    bool isHoverIn(const CWindowRenderer* renderer) const;
    // Whether the view whose hint shows lies in the renderer's window.
    bool isHintIn(const CWindowRenderer* renderer) const;
    // Moves the key focus: "blur" on the old focus view (unless disabled), "focus" {"is-tab"} on
    // the new one when it is focusable and not disabled. The same view again changes nothing.
    CErrorTrace* setKeyFocus(CWindowRenderer* renderer, CView* view, bool isTab);

    // The live objects of the process, in the order they entered.
    static int liveCount();

    CString pressedViewPath;
    CString keyFocusViewPath;
    CString keyFocusWindowPath;
    CHIDInfo hidInfo;
    CString hintViewPath;
    CString hintWindowPath;
    CStringArray hoverChain; // innermost view first, up to the window's root view
    CString interceptViewPath;
    bool hoverUpdating = false;
    bool hoverUpdatePending = false;
    bool focusUpdating = false;
    bool showHints = true;
    int32_t pressedButton = '?';
    CString mainWindowPath;
    int32_t popupCounter = 0;
    CString popupOpenerPath;
    CString popupWindowPath;
    CString pendingHoverViewPath;
    CString lastPressWindowPath;
    CStringArray windows; // full names of the registered renderers, in order of registration
    CTarget<CWindowCloser> windowCloser;
    CTarget<CWindowOpener> windowOpener;
    // The tile-sized buffers through which views paint translucently or morph (CView::renderTile):
    // one tile paint at a time uses them; they take the tile's size at their first copy.
    CLinearBitmap opacityBuffer;
    CLinearBitmap morphFromBuffer;
    CLinearBitmap morphToBuffer;

private:
    CWindowRenderer* rendererAt(const CString& path) const;
    CView* viewAt(const CString& path) const;
    // Sets the "title" of the window's status object; without one: "Unable to find window status
    // object.".
    CErrorTrace* setStatusText(CWindowRenderer* renderer, const CString& text);
    CErrorTrace* passUpHere(CErrorTrace* chain, int line) const;
};

} // namespace qor
