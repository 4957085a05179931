// CWindowRenderer: registration, life cycle, the x/y setter with the placement it triggers,
// mouse-exit, the z-order test and the commands whose behaviour is not built yet. Window creation
// and placement are in CWindowRendererPlacement.cpp, the render pass and paint in
// CWindowRendererRender.cpp.
#include "CWindowRenderer.h"

#include "CGlobalSettings.h"
#include "CSectorMap.h"
#include "UI/View/CView.h"
#include "UiClock.h"

#include "Core/CLogListener.h"
#include "Core/CMap.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformThread.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CWindowRenderer";

// The process-wide set of live renderers: number -> true, with the counter that hands out the
// numbers (the first renderer gets 1; numbers are never reused while the module is loaded).
CCriticalSection g_rendererListLock;
// The lock guards this map and the counter together. A number can be tested after its renderer is
// gone, which a pointer could not.
CMap<int32_t, bool> g_liveRenderers;
int32_t g_rendererCounter = 0;

} // namespace

// This only builds the object and ties it to its class record. The renderer's number and its place
// among the live renderers come later, in init.
CObject* CWindowRenderer::create(CObjectClass* record)
{
    CWindowRenderer* object = new CWindowRenderer();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

// The names are a contract with the code that raises them, above all CWindowProc, whose event
// strings must match these exactly. A command whose handler reads attributes is registered with
// arguments; the others are called without the record.
void CWindowRenderer::registerHandlers(CObjectClass* record)
{
    using R = CWindowRenderer;
    CObject::registerHandlers(record);
    // Both attributes share one setter. It reads x and y back together, so it does not need to
    // know which of them changed.
    record->registerAttribute("x", QOR_ATTR_SETTER(R, attrXY, kSourcePath));
    record->registerAttribute("y", QOR_ATTR_SETTER(R, attrXY, kSourcePath));
    record->registerCommand("activate-window", QOR_COMMAND_HANDLER(R, onActivateWindow, kSourcePath));
    record->registerCommand("auto-click-timer", QOR_COMMAND_HANDLER(R, onAutoClickTimer, kSourcePath));
    record->registerCommandWithArgs("change-key-focus", QOR_COMMAND_ARGS_HANDLER(R, onChangeKeyFocus, kSourcePath));
    record->registerCommand("close-app", QOR_COMMAND_HANDLER(R, onCloseApp, kSourcePath));
    // Reached from CWindowProc when another application becomes active, and from onPopupClose. In
    // both cases it is raised on the popup's renderer.
    record->registerCommand("close-window", QOR_COMMAND_HANDLER(R, onCloseWindow, kSourcePath));
    record->registerCommand("constrain-window", QOR_COMMAND_HANDLER(R, onConstrainWindow, kSourcePath));
    record->registerCommand("content-ready", QOR_COMMAND_HANDLER(R, onContentReady, kSourcePath));
    record->registerCommand("deactivate-timer", QOR_COMMAND_HANDLER(R, onDeactivateTimer, kSourcePath));
    record->registerCommand("deactivate-window", QOR_COMMAND_HANDLER(R, onDeactivateWindow, kSourcePath));
    record->registerCommand("focus-lost", QOR_COMMAND_HANDLER(R, onFocusLost, kSourcePath));
    record->registerCommandWithArgs("key-press", QOR_COMMAND_ARGS_HANDLER(R, onKeyPress, kSourcePath));
    record->registerCommandWithArgs("key-release", QOR_COMMAND_ARGS_HANDLER(R, onKeyRelease, kSourcePath));
    record->registerCommandWithArgs("mouse-button", QOR_COMMAND_ARGS_HANDLER(R, onMouseButton, kSourcePath));
    record->registerCommand("mouse-button-reset", QOR_COMMAND_HANDLER(R, onMouseButtonReset, kSourcePath));
    record->registerCommand("mouse-exit", QOR_COMMAND_HANDLER(R, onMouseExit, kSourcePath));
    record->registerCommandWithArgs("mouse-move", QOR_COMMAND_ARGS_HANDLER(R, onMouseMove, kSourcePath));
    record->registerCommandWithArgs("mouse-wheel", QOR_COMMAND_ARGS_HANDLER(R, onMouseWheel, kSourcePath));
    record->registerCommandWithArgs("mouse-xbutton", QOR_COMMAND_ARGS_HANDLER(R, onMouseXbutton, kSourcePath));
    // CWindowProc stores the device context in paintDC before it raises this, so the attributes
    // only describe the update rectangle.
    record->registerCommandWithArgs("paint", QOR_COMMAND_ARGS_HANDLER(R, onPaint, kSourcePath));
    record->registerCommand("perform-close-window", QOR_COMMAND_HANDLER(R, onPerformCloseWindow, kSourcePath));
    // CWindowOpener raises this on the window of the opener view after it has made a popup.
    record->registerCommandWithArgs("popup-changed", QOR_COMMAND_ARGS_HANDLER(R, onPopupChanged, kSourcePath));
    record->registerCommand("popup-close", QOR_COMMAND_HANDLER(R, onPopupClose, kSourcePath));
    record->registerCommand("popup-position-timer", QOR_COMMAND_HANDLER(R, onPopupPositionTimer, kSourcePath));
    record->registerCommand("render-timer", QOR_COMMAND_HANDLER(R, onRenderTimer, kSourcePath));
    record->registerCommand("reset-auto-click", QOR_COMMAND_HANDLER(R, onResetAutoClick, kSourcePath));
    record->registerCommandWithArgs("update-window-bounds",
                                    QOR_COMMAND_ARGS_HANDLER(R, onUpdateWindowBounds, kSourcePath));
    record->registerCommand("update-window-origin", QOR_COMMAND_HANDLER(R, onUpdateWindowOrigin, kSourcePath));
    // initChilds connects the store timer's tick to this name; a change here has to be made there
    // too.
    record->registerCommand("winpos-store-timer", QOR_COMMAND_HANDLER(R, onWinposStoreTimer, kSourcePath));
}

// Adds a link with this object's path to a chain that came from below. The callers pass their own
// __LINE__, so the trace shows each place it went through.
CErrorTrace* CWindowRenderer::passUpHere(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

// Starts a new chain, where passUpHere extends one. It is for errors found in this class itself.
CErrorTrace* CWindowRenderer::failHere(int line, const char* message, const CString& arg) const
{
    return appendError(nullptr, CString(kSourcePath), line, fullName, CString(message), arg);
}

// --- life cycle --------------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::init()
{
    // The base class goes first; if it fails, the renderer has no number yet and is not in the
    // live set.
    if (CErrorTrace* chain = CObject::init())
        return passUpHere(chain, __LINE__);
    renderPassCount = 0;
    globalSettings.setup(this, CString("ui.global-settings"), false);
    globalSettings.setReportMissing(true);
    sharedData.setup(this, CString("ui.window-shared-data"), false);
    sharedData.setReportMissing(true);
    isMouseInside = false;
    isPluginVst = getAttrBool("is-plugin-vst");
    isPlacementPending = false;
    {
        // The number is drawn and entered under one lock, so two renderers cannot get the same
        // one. The scope ends before init goes on to call other objects, so the lock is not held
        // while their code runs.
        CCriticalSection::CScope scope(g_rendererListLock);
        rendererNumber = ++g_rendererCounter;
        g_liveRenderers.findOrInsert(rendererNumber)->value = true;
    }
    isMainWindow = getAttrBool("is-main-window");
    // A timer that slept while no window rendered must not read a clock from before its sleep.
    CTimer::setTickPrologue(&refreshUiClock);

    // The renderer has to be a direct child of a view. A parent of another type gives null here
    // and ends init with an error.
    rootView = dynamic_cast<CView*>(parent);
    if (rootView == nullptr)
        return failHere(__LINE__, "@qorstr_CWindow_init_NoRootView Unable to find root view.");
    // Publishes this renderer's path on its root view. CWindowOpener::createPopup and
    // onPopupChanged read the attribute to get from a view to its window.
    if (CErrorTrace* chain = rootView->setAttributeText(CString("window"), fullName, true))
        return passUpHere(chain, __LINE__);
    // A negative value switches the constraint off; applyWindowPosition uses it for popups only.
    constrainY = rootView->getAttrDouble("constrain-y");
    // A view that is not a root view counts as having no sector map, which ends init below.
    // applyWindowPosition relies on this and uses sectorMap without a test.
    sectorMap = rootView->isRootView() ? rootView->sectorMap : nullptr;
    if (sectorMap == nullptr)
        return failHere(__LINE__, "@qorstr_CWindow_init_NoSectorMap Unable to find sector map.");

    // Every later step needs the shared data: without it the window cannot be set up.
    CWindowSharedData* shared = nullptr;
    if (CErrorTrace* chain = findObjectChecked(shared, CString("ui.window-shared-data")))
        return passUpHere(chain, __LINE__);
    sharedData.resolve();
    // The counterpart of unregisterWindow in detach. Registering also makes the window visible to
    // the searches through the shared data's list, such as the one at a focus loss.
    if (CErrorTrace* chain = shared->registerWindow(this))
        return passUpHere(chain, __LINE__);

    int32_t bridgeThread = 0;
    CObjectEventBridge* bridge = nullptr;
    // The event bridge must belong to the thread that runs init; one that serves another thread is
    // treated like a missing one. The owner, thread and bridge are only checked here and not kept.
    if (findEventBridgeOwner(bridgeThread, bridge) == nullptr ||
        static_cast<uint32_t>(bridgeThread) != platform::currentThreadId())
        return failHere(__LINE__, "@qorstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");

    // The root view's start position is copied into the renderer's own x and y attributes, the
    // ones attrXY reads.
    windowX = rootView->getAttrInt("window-x");
    windowY = rootView->getAttrInt("window-y");
    if (CErrorTrace* chain = setAttrDouble(CString("x"), windowX, false))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = setAttrDouble(CString("y"), windowY, false))
        return passUpHere(chain, __LINE__);
    isHelperWindow = rootView->getAttrBool("is-helper-window");
    isPopupWindow = rootView->getAttrBool("is-popup-window");
    // The popup announces itself as soon as it is set up, while its creation is still under way.
    // The "popup-changed" event that follows from CWindowOpener sets the pair once more from the
    // finished objects' paths.
    if (isPopupWindow)
        shared->setPopup(findObjectByPath(rootView->getAttr("opener")), this);
    isWindowPositionStored = rootView->getAttrBool("is-window-position-stored");
    isWindowPositionStoredGlobally = rootView->getAttrBool("is-window-position-stored-globally");
    return nullptr;
}

CErrorTrace* CWindowRenderer::postInit()
{
    // The main window is announced only after the base class has finished this step, and without
    // shared data the announcement is skipped without an error.
    if (CErrorTrace* chain = CObject::postInit())
        return passUpHere(chain, __LINE__);
    if (!isMainWindow)
        return nullptr;
    if (CWindowSharedData* shared = sharedData.get())
        shared->setMainWindow(this);
    return nullptr;
}

CErrorTrace* CWindowRenderer::initChilds()
{
    // The timers below are looked up only after the base class has dealt with the children.
    if (CErrorTrace* chain = CObject::initChilds())
        return passUpHere(chain, __LINE__);
    // The auto-click timer is required only with a timeout above 0. With 0 it is not looked up, so
    // a template without that feature need not contain it.
    if (rootView->getAttrDouble("auto-click-timeout") > 0.0) {
        if (CErrorTrace* chain = findObjectChecked(autoClickTimer, CString(".auto-click-timer")))
            return passUpHere(chain, __LINE__);
    }
    // Only a popup needs this timer; for another window its absence is no error.
    if (isPopupWindow) {
        if (CErrorTrace* chain = findObjectChecked(deactivateTimer, CString(".deactivate-timer")))
            return passUpHere(chain, __LINE__);
    }
    // Required for each window, whatever its kind: without a render timer initChilds fails.
    if (CErrorTrace* chain = findObjectChecked(renderTimer, CString(".render-timer")))
        return passUpHere(chain, __LINE__);
    // Unlike the timers above, this one is a link with a listener: its tick runs
    // onWinposStoreTimer. The result of resolve is not tested, so a missing timer does not stop
    // the set-up.
    if (isWindowPositionStored) {
        winposStoreTimer.setup(this, CString(".winpos-store-timer"), false);
        winposStoreTimer.setReportMissing(true);
        winposStoreTimer.listen(CString("tick"), CString("winpos-store-timer"));
        winposStoreTimer.resolve();
    }
    return nullptr;
}

void CWindowRenderer::detach()
{
    // The editor's tree goes children first, so a window opened from another one goes before the
    // window that owns it: a move its store timer has not written yet is written here, while the
    // owner can still be measured. (A window closed by itself has written it already.)
    logErrorsAndDelete(storePendingWindowPosition());
    {
        CCriticalSection::CScope scope(g_rendererListLock);
        // A renderer whose init failed early has no entry, so the node is looked up before it is
        // erased.
        if (CMap<int32_t, bool>::CNode* node = g_liveRenderers.find(rendererNumber))
            g_liveRenderers.erase(node);
    }
    // The shared data may be gone before the window; there is then nothing to unregister from. An
    // error is logged and not returned, because detach has no result and the remaining steps must
    // still run.
    if (CWindowSharedData* shared = sharedData.resolve()) {
        if (CErrorTrace* chain = shared->unregisterWindow(this)) {
            logErrors(chain);
            delete chain;
        }
    }
    // This follows the unregistering, because destroying a window can send it messages, and the
    // handling of a focus loss goes through the registered windows. The base class comes last, as
    // the steps above still use this object's links.
    destroySystemWindow(false);
    CObject::detach();
}

// A snapshot: the lock is released on return, so another thread may change the number right
// afterwards.
int CWindowRenderer::liveRendererCount()
{
    CCriticalSection::CScope scope(g_rendererListLock);
    return g_liveRenderers.count();
}

// Lets code that kept only a number find out whether that renderer still exists. The answer is a
// snapshot as well and does not keep the renderer alive.
bool CWindowRenderer::isLiveRenderer(int32_t number)
{
    CCriticalSection::CScope scope(g_rendererListLock);
    return g_liveRenderers.find(number) != nullptr;
}

// --- position ----------------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::attrXY(CAttrValue&)
{
    // The value passed in is ignored; both attributes are read back so that posX and posY always
    // change as a pair.
    posX = getAttrInt("x");
    posY = getAttrInt("y");
    if (CErrorTrace* chain = applyWindowPosition(true))
        return passUpHere(chain, __LINE__);
    // Reached only without an error, but also when applyWindowPosition had nothing to place yet,
    // for example before the window was ready.
    isPositionChanged = true;
    return nullptr;
}

CErrorTrace* CWindowRenderer::applyWindowPosition(bool immediate)
{
    // Before the window is ready the call changes nothing. The position stays in posX and posY for
    // a later call.
    if (state < stateReady)
        return nullptr;
    double width = 0.0, height = 0.0;
    getContentSize(width, height);
    // A content size below 1 in either direction cannot make a window. The call ends before the
    // sector map, the render request or the pending flag is touched.
    if (width < 1.0 || height < 1.0)
        return nullptr;
    // The sector map takes the new content size before the render is requested, so the next render
    // pass does not work with the old size.
    if (CErrorTrace* chain = sectorMap->resize(rootView, width, height))
        return passUpHere(chain, __LINE__);
    requestRender();
    // A child window stops here: its content is resized and rendered, but neither its position nor
    // its system window is changed.
    if (isChildWindow)
        return nullptr;
    // Keeps the popup's bottom edge in place while its height changes: with constrainY 600 a
    // height of 150 gives posY 450, and a height of 200 gives 400. This overrides the y that
    // attrXY has just read.
    if (isPopupWindow && constrainY >= 0.0)
        posY = constrainY - height;
    if (rootView->getAttrBool("is-window-alignment-auto")) {
        if (CErrorTrace* chain = alignWindow())
            return passUpHere(chain, __LINE__);
    }
    // The deferred way only leaves a mark; the system window keeps its old bounds until a later
    // placement.
    if (!immediate) {
        isPlacementPending = true;
        return nullptr;
    }
    // Placing the window now also settles a placement that an earlier deferred call left open.
    isPlacementPending = false;
    placeSystemWindow(posX, posY, width, height);
    return nullptr;
}

void CWindowRenderer::placeSystemWindow(double x, double y, double width, double height, uint32_t extraFlags)
{
    // Without a system window there is nothing to move, and that is no error.
    if (windowHandle == nullptr)
        return;
    // The flags leave the stacking order and the activation alone, so a move neither raises the
    // window nor takes the focus. The old pixels are not copied, and the notice with which a
    // window could alter the new bounds is not sent. Flags from the caller are added to these.
    platform::setWindowPos(windowHandle, roundHalfAwayToInt32(x), roundHalfAwayToInt32(y), roundHalfAwayToInt32(width),
                           roundHalfAwayToInt32(height),
                           platform::kPosNoZOrder | platform::kPosNoActivate | platform::kPosNoCopyBits |
                               platform::kPosNoOwnerZOrder | platform::kPosNoSendChanging | extraFlags);
}

// Walks down the stacking order from this window. With A, B and C from top to bottom, C reaches
// the end without meeting A and is behind it; A meets C after B and is not. The walk starts below
// this window, so a window compared with itself gives true, as does a renderer without an outer
// window.
bool CWindowRenderer::isBehind(const CWindowRenderer* other) const
{
    platform::WindowHandle window = outerWindow;
    for (;;) {
        if (window == nullptr)
            return true;
        window = platform::windowBelow(window);
        if (window == other->outerWindow)
            return false;
    }
}

// --- pointer ----------------------------------------------------------------------------------------

// The pointer left the window. A button event whose hint view was not its target let
// isMouseInside go without the pointer leaving (a click on a knob's read-out, whose hint is the
// knob's): the hover and the hint that still lie in this window go all the same, or the views under
// the pointer would keep their hover look and the status line its hint until the pointer came back.
// Only what lies in this window goes: going straight to another window of the editor, the pointer
// has moved over that one before the system tells this one, and the hover and the hint there stay.
CErrorTrace* CWindowRenderer::onMouseExit()
{
    if (getAttrBool("is-blocked"))
        return nullptr;
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    // Both answers are taken before anything changes, because clearing the hover could alter what
    // the hint test reports.
    const bool isHoverHere = shared->isHoverIn(this);
    const bool isHintHere = shared->isHintIn(this);
    if (!isMouseInside && !isHoverHere && !isHintHere)
        return nullptr;
    // While a view intercepts the pointer, hover, hint and isMouseInside all stay as they are. A
    // path that leads to no view counts as no interception.
    if (dynamic_cast<CView*>(findObjectByPath(shared->interceptViewPath)) != nullptr)
        return nullptr;
    // Cleared before the calls below, so the flag is right even if one of them fails.
    isMouseInside = false;
    if (isHoverHere) {
        if (CErrorTrace* chain = shared->updateHover(nullptr))
            return passUpHere(chain, __LINE__);
    }
    if (isHintHere) {
        if (CErrorTrace* chain = shared->setHintView(nullptr, this))
            return passUpHere(chain, __LINE__);
    }
    return nullptr;
}

CErrorTrace* CWindowRenderer::onMouseButtonReset()
{
    return nullptr;
}

CErrorTrace* CWindowRenderer::onPopupPositionTimer()
{
    return nullptr;
}

// --- popups ---

CErrorTrace* CWindowRenderer::onPopupChanged(CAttrMap& args)
{
    // A missing attribute is treated like an empty path, so an incomplete event does not fail.
    const CAttrValue* openerValue = args.findValue(CString("opener"));
    const CAttrValue* popupValue = args.findValue(CString("popup"));
    const CString openerPath(openerValue != nullptr ? openerValue->toString() : g_emptyString);
    const CString popupPath(popupValue != nullptr ? popupValue->toString() : g_emptyString);
    CObject* opener = openerPath.isEmpty() ? nullptr : findObjectByPath(openerPath);
    CWindowRenderer* window = nullptr;
    // Leads from the popup's path to its "window" attribute and from there to the renderer. If a
    // step finds nothing, window stays null.
    if (CObject* popup = popupPath.isEmpty() ? nullptr : findObjectByPath(popupPath)) {
        const CString& windowPath = popup->getAttr(CString("window"));
        if (!windowPath.isEmpty())
            window = dynamic_cast<CWindowRenderer*>(findObjectByPath(windowPath));
    }
    // Called even with null for an opener or a window that was not found, so the shared data does
    // not keep the previous pair.
    if (CWindowSharedData* shared = sharedData.get())
        shared->setPopup(opener, window);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onPopupClose()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    // The popup is normally another window than this one, so the close request goes to its own
    // renderer. With no popup open the command succeeds without doing anything.
    CWindowRenderer* popup = shared->getPopupWindow();
    if (popup == nullptr)
        return nullptr;
    if (CErrorTrace* chain = popup->runEvent(CString("close-window")))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

} // namespace qor
