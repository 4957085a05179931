// CWindowRenderer: creating the system window, keeping it placed (alignment, monitor, size changes,
// position read-back), and the window-level commands that go with it.
#include "CWindowRenderer.h"

#include "CKeyboardHook.h"
#include "CSectorMap.h"
#include "CWindowSharedData.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Layout/CViewAreaGraph.h"
#include "UI/View/CView.h"

#include "Core/CWindowClass.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// A coordinate moves only when it changes by more than this (2^-52).
constexpr double kMoveThreshold = 2.220446049250313e-16;

// The alignment values and what each one needs.
enum class Alignment { bottom, bottomCenter, bottomLocalCenter, center, centerOverlay, left, right, cursor, unknown };

// Compares the text with each name in the table. Text that matches none gives unknown, which
// alignWindow turns into an error that stops the opening.
Alignment parseAlignment(const CString& text)
{
    struct Name {
        const char* text;
        Alignment value;
    };
    static const Name kNames[] = {
        {"bottom", Alignment::bottom},
        {"bottom-center", Alignment::bottomCenter},
        {"bottom-local-center", Alignment::bottomLocalCenter},
        {"center", Alignment::center},
        {"center-overlay", Alignment::centerOverlay},
        {"left", Alignment::left},
        {"right", Alignment::right},
        {"cursor", Alignment::cursor},
    };
    for (const Name& name : kNames) {
        if (text.equals(name.text))
            return name.value;
    }
    return Alignment::unknown;
}

} // namespace

// --- creating the window -----------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onContentReady()
{
    // The window comes first because render empties its list of changed tiles even when there is
    // no window handle to report them to. constrainToMonitor comes last, since it measures the
    // window where the two steps before it have left it.
    if (CErrorTrace* chain = openSystemWindow())
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = render())
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = constrainToMonitor())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// Aligns, restores, creates and binds in that order. A return of nullptr means no error, not that
// a window exists: content that is not ready, or is under one pixel in either direction, is left
// for a later call.
CErrorTrace* CWindowRenderer::openSystemWindow()
{
    if (state < stateReady)
        return nullptr;
    double width = 0.0, height = 0.0;
    getContentSize(width, height);
    if (width < 1.0 || height < 1.0)
        return nullptr;
    // On a window that is already open, a repeated call only applies the position, so the timers
    // are not bound twice.
    if (isWindowOpen) {
        if (CErrorTrace* chain = applyWindowPosition(false))
            return passUpHere(chain, __LINE__);
        return nullptr;
    }
    // The key focus is cleared before the popup exists; the end of this method may then give it to
    // a view of the popup.
    if (isPopupWindow) {
        CWindowSharedData* shared = sharedData.get();
        if (shared != nullptr) {
            if (CErrorTrace* chain = shared->setKeyFocus(nullptr, nullptr, false))
                return passUpHere(chain, __LINE__);
        }
    }
    if (CErrorTrace* chain = alignWindow())
        return passUpHere(chain, __LINE__);
    // Runs after alignWindow so that a stored offset replaces the x and y that alignment has just
    // written.
    if (CErrorTrace* chain = restoreWindowPosition())
        return passUpHere(chain, __LINE__);
    // createWindow also shows the window, so the tile grid gets its size first.
    if (CErrorTrace* chain = sectorMap->resize(rootView, width, height))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = createWindow(width, height))
        return passUpHere(chain, __LINE__);
    bindTimerTicks();
    // Set only once creation and binding are done. destroySystemWindow undoes the bindings by this
    // flag but destroys the window by windowHandle, so a failure halfway through createWindow is
    // still cleaned up.
    isWindowOpen = true;
    // A popup whose root view names a view to take the keys (a popup list's list) gives it the key
    // focus as it opens, so that its keys act before any press in it. A window that opens beside
    // a popup (a sub-list) leaves the keys where they are.
    const CString& focusPath =
        rootView != nullptr && isPopupWindow ? rootView->getAttr(CString("key-focus-on-open")) : g_emptyString;
    // A path that leads to no CView leaves focus null, and the window opens without a focus change
    // or an error.
    CView* focus = focusPath.isEmpty() ? nullptr : dynamic_cast<CView*>(rootView->findObjectByPath(focusPath));
    CWindowSharedData* shared = focus != nullptr ? sharedData.get() : nullptr;
    if (shared != nullptr) {
        if (CErrorTrace* chain = shared->setKeyFocus(this, focus, false))
            return passUpHere(chain, __LINE__);
    }
    return nullptr;
}

// Connects what drives the open window: timer ticks arrive as named commands, and the layout graph
// reports queued work to onLayoutQueued, which wakes the render timer. destroySystemWindow takes
// these connections down.
void CWindowRenderer::bindTimerTicks()
{
    struct Binding {
        CTimer* timer;
        const char* command;
    };
    const Binding bindings[] = {
        {autoClickTimer, "auto-click-timer"},
        {deactivateTimer, "deactivate-timer"},
        {renderTimer, "render-timer"},
    };
    for (const Binding& binding : bindings) {
        if (binding.timer != nullptr)
            listenObject(binding.timer->fullName, CString("tick"), CString(binding.command));
    }
    // The graph receives a bare pointer to this renderer, so unbindLayoutObserver has to run
    // before the renderer goes away.
    if (rootView != nullptr && rootView->area != nullptr)
        rootView->area->graph->setQueueObserver(&CWindowRenderer::onLayoutQueued, this);
}

// Reaches the graph through rootView and its area, so it has to run while both still exist;
// without them it does nothing.
void CWindowRenderer::unbindLayoutObserver()
{
    if (rootView != nullptr && rootView->area != nullptr)
        rootView->area->graph->setQueueObserver(nullptr, nullptr);
}

// Creates one of three kinds of window: a main window embedded in a host's window, a main window
// of its own, or a secondary window whose parent is its owner's outer window. windowHandle is the
// window made here, while outerWindow is the one that constrainToMonitor measures.
CErrorTrace* CWindowRenderer::createWindow(double width, double height)
{
    CString title(getAttr("title"));
    title.toWide();
    const bool taskbar = getAttrBool("is-taskbar");
    isChildWindow = false;

    platform::WindowHandle parentWindow = nullptr;
    uint32_t style = platform::kStylePopup | platform::kStyleClipSiblings;
    double x = posX;
    double y = posY;
    if (isMainWindow) {
        // The host passes its window handle as a pointer in the root object's ParentWindow
        // attribute. Without one, the main window becomes a top-level window.
        const CAttrValue* host = root != nullptr ? root->attributes.findValue(CString("ParentWindow")) : nullptr;
        outerWindow = host != nullptr ? static_cast<platform::WindowHandle>(host->getPointer()) : nullptr;
        if (outerWindow != nullptr) {
            isChildWindow = true;
            parentWindow = outerWindow;
            style = platform::kStyleChild | platform::kStyleClipSiblings;
            // A child window's coordinates count from its parent's client area, so 0, 0 is the
            // host's corner and the aligned screen position is not used.
            x = 0.0;
            y = 0.0;
        }
    } else {
        outerWindow = nullptr;
        CWindowRenderer* owner = findOwnerRenderer();
        if (owner == nullptr)
            return failHere(__LINE__, "@qorstr_CWindow_createWindow_NoParentWindow Unable to locate parent window.");
        // The owner's outerWindow is the host's window when the owner is embedded, and otherwise
        // the owner's own window.
        parentWindow = owner->outerWindow;
    }
    // The tool window style keeps a window off the taskbar. It is left out only for a window with
    // is-taskbar set that is not a child of a host.
    const uint32_t exStyle = !taskbar || isChildWindow ? platform::kExStyleToolWindow : 0;

    uint32_t error = 0;
    platform::WindowHandle window = platform::createWindow(
        CWindowClass::processClasses().uiClassName(), exStyle, style, roundHalfAwayToInt32(x), roundHalfAwayToInt32(y),
        roundHalfAwayToInt32(width), roundHalfAwayToInt32(height), parentWindow, error);
    if (window == nullptr)
        return failHere(__LINE__, "@qorstr_CWindow_createWindow_CreateError Unable to create window (error %1).",
                        CString::fromInt(static_cast<int>(error)));
    // Stored before the next step that can fail, so that destroySystemWindow can find the window
    // after an error.
    windowHandle = window;
    if (CErrorTrace* chain = updateActualPosition())
        return passUpHere(chain, __LINE__);
    // Still null for a top-level main window and for a secondary window, which are their own outer
    // window. An embedded main window keeps the host's handle here.
    if (outerWindow == nullptr)
        outerWindow = window;
    platform::setWindowText(window, title);
    // The pointer to this renderer is in place before showWindow, so messages caused by showing
    // the window come after it. destroySystemWindow clears it again.
    platform::setWindowUserData(window, this);
    // A top-level main window and a popup take activation. An embedded main window and other
    // secondary windows are shown without taking it from the window in use.
    const bool activate = (isMainWindow && !isChildWindow) || isPopupWindow;
    platform::showWindow(window, activate ? platform::kShow : platform::kShowNoActivate);
    return nullptr;
}

// Takes down the bindings and then the window. With unbindTimers false, the tick listeners and
// timer pointers stay, but the layout observer is removed all the same. A second call finds the
// flag and the handle cleared and does nothing.
void CWindowRenderer::destroySystemWindow(bool unbindTimers)
{
    if (isWindowOpen)
        unbindLayoutObserver();
    if (isWindowOpen && unbindTimers) {
        // Holds the addresses of the members so that the loop can set each one to null; the timers
        // themselves are not deleted here.
        CTimer** timers[] = {&autoClickTimer, &deactivateTimer, &renderTimer};
        for (CTimer** timer : timers) {
            if (*timer == nullptr)
                continue;
            unlistenObject((*timer)->fullName, CString("tick"));
            *timer = nullptr;
        }
    }
    // A window made by createWindow is destroyed even when opening stopped after its creation:
    // its user data still points here.
    if (windowHandle != nullptr) {
        // The hook is released while the handle is still valid, and the user data is cleared
        // before destruction so that messages sent by destroyWindow no longer lead to this
        // renderer.
        CKeyboardHook::unbind(windowHandle);
        platform::setWindowUserData(windowHandle, nullptr);
        platform::destroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    isWindowOpen = false;
}

// Walks from this renderer's parent view to its root view, from there to the view that is the
// root's parent, and on to that view's root, whose window attribute is the path of the owner. Any
// missing link gives nullptr: createWindow treats that as an error, while the position store
// simply skips its work.
CWindowRenderer* CWindowRenderer::findOwnerRenderer()
{
    CView* view = dynamic_cast<CView*>(parent);
    if (view == nullptr || view->rootView == nullptr)
        return nullptr;
    CView* opener = dynamic_cast<CView*>(view->rootView->parent);
    if (opener == nullptr || opener->rootView == nullptr)
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(findObjectByPath(opener->rootView->getAttr("window")));
}

// --- position --------------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::updateActualPosition()
{
    platform::PixelRect rect;
    // Without a window, or when it can't be measured, the last known position stays and no error
    // is returned.
    if (windowHandle == nullptr || !platform::getWindowRect(windowHandle, rect))
        return nullptr;
    // The measured place becomes both the actual and the wanted position, so a later placement
    // starts from where the window really is.
    posX = actualX = rect.left;
    posY = actualY = rect.top;
    if (CErrorTrace* chain = setAttrDouble(CString("actual-x"), actualX, true))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = setAttrDouble(CString("actual-y"), actualY, true))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = setAttrDouble(CString("x"), posX, false))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = setAttrDouble(CString("y"), posY, false))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// Moves the outer window back into the work area of its monitor by writing x and y. With a work
// area from 0 to 1920, a 400 pixel wide window at 1800 goes to 1520. A 2000 pixel wide one would
// need -80 for its right edge to fit, but the outer max makes that 0, so the left and top edges
// win.
CErrorTrace* CWindowRenderer::constrainToMonitor()
{
    // The host decides where an embedded main window lies.
    if (isMainWindow && isChildWindow)
        return nullptr;
    platform::PixelRect window;
    platform::PixelRect work;
    if (!platform::getWindowRect(outerWindow, window) || !platform::getMonitorWorkArea(window, work))
        return nullptr;
    const double left = window.left;
    const double top = window.top;
    const double newX =
        std::max<double>(work.left, std::min<double>(double(work.right) - (window.right - window.left), left));
    const double newY =
        std::max<double>(work.top, std::min<double>(double(work.bottom) - (window.bottom - window.top), top));
    // A window already inside gives back its own coordinate, so nothing is written for that axis.
    if (std::fabs(newX - left) > kMoveThreshold) {
        if (CErrorTrace* chain = setAttrDouble(CString("x"), newX, true))
            return passUpHere(chain, __LINE__);
    }
    if (std::fabs(newY - top) > kMoveThreshold) {
        if (CErrorTrace* chain = setAttrDouble(CString("y"), newY, true))
            return passUpHere(chain, __LINE__);
    }
    return nullptr;
}

// Adds its own step to the error trace, which is why alignWindow returns the chain from it and
// from storeAlignedY unchanged.
CErrorTrace* CWindowRenderer::storeAlignedX()
{
    if (CErrorTrace* chain = setAttrDouble(CString("x"), posX, false))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::storeAlignedY()
{
    if (CErrorTrace* chain = setAttrDouble(CString("y"), posY, false))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// Computes posX and posY in stages, a later stage replacing an earlier one: the windowX and
// windowY base, the place relative to the opener, the popup limit in constrainY, and centring on
// the desktop for a top-level main window. Cursor alignment returns before the last three.
CErrorTrace* CWindowRenderer::alignWindow()
{
    double width = 0.0, height = 0.0;
    getContentSize(width, height);
    if (width < 1.0 || height < 1.0)
        return nullptr;
    // rootView needs no null check here: without one, getContentSize gives 0 by 0 and the method
    // has already returned.
    const CString& text = rootView->getAttr("window-alignment");
    const Alignment align = parseAlignment(text);
    if (align == Alignment::unknown)
        return failHere(__LINE__, "@qorstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'", text);
    posX = windowX;
    posY = windowY;
    if (align == Alignment::cursor) {
        CWindowSharedData* shared = sharedData.get();
        if (shared != nullptr) {
            // Places the corner just off the pointer and drops the windowX and windowY base: a
            // pointer at 200, 100 gives 205, 103. Without shared data the base stays.
            posX = shared->hidInfo.pointerX + 5.0;
            posY = shared->hidInfo.pointerY + 3.0;
        }
        if (CErrorTrace* chain = storeAlignedX())
            return chain;
        return storeAlignedY();
    }

    const double rw = rootView->windowRect.width;
    const double rh = rootView->windowRect.height;
    // Plain bottom alignment ignores the opener, so it stays at windowX and windowY unless a later
    // stage moves it.
    CView* opener =
        align == Alignment::bottom ? nullptr : dynamic_cast<CView*>(findObjectByPath(rootView->getAttr("opener")));
    if (opener != nullptr) {
        const CRealRect& o = opener->windowRect;
        const CView* openerRoot = opener->rootView != nullptr ? opener->rootView : opener;
        // The opener's window: the size of its root view's rectangle.
        const double openerWindowWidth = openerRoot->windowRect.width;
        const double openerWindowHeight = openerRoot->windowRect.height;
        // The bottom alignments leave posY at windowY and don't write the y attribute here; the
        // cases that compute posY set setY.
        bool setX = true;
        bool setY = false;
        switch (align) {
        case Alignment::bottomCenter:
            // Subtracting o.x cancels the opener's offset inside its window. With an 800 wide
            // opener window, rw 200, o.x 50 and windowX 150, the result is 300 - 50 + 150 = 400,
            // which is centred on that window if windowX is the opener's left edge.
            posX = (openerWindowWidth - rw) * 0.5 - o.x + windowX;
            break;
        case Alignment::bottomLocalCenter:
            // Centres on the opener itself: with o.width 100, rw 160 and windowX 150 it gives 120,
            // which is 30 pixels over on each side.
            posX = (o.width - rw) * 0.5 + windowX;
            break;
        case Alignment::center:
            posX = (openerWindowWidth - rw) * 0.5 - o.x + windowX;
            posY = (openerWindowHeight - rh) * 0.5 - o.y - o.height + windowY;
            setY = true;
            break;
        case Alignment::centerOverlay:
            posX = (o.width - rw) * 0.5 + windowX;
            posY = (o.height - rh) * 0.5 + windowY;
            setY = true;
            break;
        case Alignment::left:
            // Puts the right edge where the opener's window begins: with windowX 150, rw 200 and
            // o.x 50, posX is -100 and the window ends at 100.
            posX = windowX - rw - o.x;
            posY = windowY - o.y - o.height;
            setY = true;
            break;
        case Alignment::right:
            // The counterpart of left: it starts where the opener's window ends, so a width of
            // 800, o.x 50 and windowX 150 give 900.
            posX = openerWindowWidth - o.x + windowX;
            posY = windowY - o.y - o.height;
            setY = true;
            break;
        default:
            setX = false;
            break;
        }
        if (setX) {
            if (CErrorTrace* chain = storeAlignedX())
                return chain;
        }
        if (setY) {
            if (CErrorTrace* chain = storeAlignedY())
                return chain;
        }
    }
    if (isPopupWindow && constrainY >= 0.0 && (align == Alignment::bottom || align == Alignment::bottomLocalCenter)) {
        // The window's bottom edge lands on constrainY: a limit of 300 and a height of 120 give
        // 180. A negative constrainY means there is no limit.
        posY = constrainY - height;
        if (CErrorTrace* chain = storeAlignedY())
            return chain;
    }
    // createWindow settles isChildWindow after this point and uses 0, 0 for an embedded window,
    // whatever is computed here.
    if (isMainWindow && !isChildWindow) {
        platform::PixelRect desktop;
        platform::getDesktopRect(desktop);
        // The subtraction is done in 64 bits, and the integer division keeps whole pixels: (1920 -
        // 801) / 2 gives 559.
        posX = double((int64_t(desktop.right) - roundHalfAwayToInt32(width)) / 2);
        posY = double((int64_t(desktop.bottom) - roundHalfAwayToInt32(height)) / 2);
        if (CErrorTrace* chain = storeAlignedX())
            return chain;
        return storeAlignedY();
    }
    return nullptr;
}

// --- commands ------------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onUpdateWindowBounds(CAttrMap& args)
{
    if (CErrorTrace* chain = applyWindowPosition(false))
        return passUpHere(chain, __LINE__);
    const CAttrValue* winsize = args.findValue(CString("is-winsize"));
    if (winsize == nullptr || !winsize->getBool(false))
        return nullptr;
    // Asks render to place the window once its new tiles are drawn, so that size and content
    // change together.
    isPlacementPending = true;
    requestRender();
    if (CErrorTrace* chain = render())
        return passUpHere(chain, __LINE__);
    // render leaves the flag set when it returns early during a rebuild, and for an embedded
    // window. In those cases the placement is done here; an embedded window changes its size only,
    // because the host owns its position.
    if (isPlacementPending) {
        isPlacementPending = false;
        double width = 0.0, height = 0.0;
        getContentSize(width, height);
        if (isChildWindow)
            placeSystemWindow(0.0, 0.0, width, height, platform::kPosNoMove);
        else
            placeSystemWindow(posX, posY, width, height);
    }
    // The new size may reach past the work area even though the corner has not moved.
    if (CErrorTrace* chain = constrainToMonitor())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onUpdateWindowOrigin()
{
    // Takes over the place the window has now; nothing is moved.
    if (CErrorTrace* chain = updateActualPosition())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onConstrainWindow()
{
    if (CErrorTrace* chain = constrainToMonitor())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// Clears the popup-deactivated mark when the activated window belongs to the current popup, for
// example a window opened from inside it. Any other window leaves the mark as it is.
CErrorTrace* CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    CWindowRenderer* popup = shared->getPopupWindow();
    CView* popupRoot = shared->getPopupRootView();
    CObject* ownRoot = findObjectByPath(CString("^"));
    if (popup == nullptr || popupRoot == nullptr || ownRoot == nullptr)
        return nullptr;
    if (!ownRoot->isSelfOrDescendantOf(popupRoot->fullName))
        return nullptr;
    if (CErrorTrace* chain = popup->setAttrInt(CString("popup-deactivated"), 0, true))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onCloseApp()
{
    CWindowSharedData* shared = sharedData.get();
    CWindowRenderer* main = shared != nullptr ? shared->getMainWindow() : nullptr;
    // An embedded main window is not closed from here. Otherwise the close-window event runs on
    // the main root view, so the view's own handling decides what closing does.
    if (main == nullptr || main->isChildWindow || main->rootView == nullptr)
        return nullptr;
    if (CErrorTrace* chain = main->rootView->runEvent(CString("close-window")))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

} // namespace qor
