/*
 * Keeps track of an editor's windows and routes modal blocking, closing, pointer hover, hints and
 * key focus between them. Objects are remembered by full name and resolved again at use, so a
 * lookup may give null and the code tests for it. A change to the registry runs through
 * updateModalState, which recomputes the blocking and, when a modal window is present, also clears
 * the hint and the hover. Hover and focus changes raise events on views, and those events may call
 * back in, so two flags mark an update in progress. Errors travel up as chains: null means
 * success, and each level that passes one on adds its own entry.
 */
#include "CWindowSharedData.h"

#include "CKeyboardHook.h"
#include "CSectorMap.h"
#include "UI/View/CView.h"
#include "UI/Layout/CViewArea.h"
#include "CWindowRenderer.h"

#include "Core/CLogListener.h"
#include "Core/Platform/PlatformSync.h"
#include "Core/Platform/PlatformUIWindow.h"

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CWindowSharedData";

// The process-wide list of live shared-data objects.
CCriticalSection g_liveListLock;
CPtrArray g_liveList;

// Gives the name to store for an object that may be null. Null becomes the empty name, which
// rendererAt and viewAt turn back into null, so a setter called with null clears its state. The
// result is a reference, so callers copy it if it must outlive the object.
const CString& nameOf(const CObject* object)
{
    return object != nullptr ? object->fullName : g_emptyString;
}

} // namespace

// The object keeps a pointer into the record (its command map), so the record must outlive the
// object.
CObject* CWindowSharedData::create(CObjectClass* record)
{
    CWindowSharedData* object = new CWindowSharedData();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CWindowSharedData::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("is-show-hints", QOR_ATTR_SETTER(CWindowSharedData, attrIsShowHints, kSourcePath));
}

// Adds an entry with this source path, the caller's line and this object's name to an existing
// chain. Callers test for an error first, so that success stays null.
CErrorTrace* CWindowSharedData::passUpHere(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

CErrorTrace* CWindowSharedData::initChilds()
{
    // The base class goes first: if it fails, the object has not entered the process-wide list and
    // its two links are not set up.
    if (CErrorTrace* chain = CObject::initChilds())
        return passUpHere(chain, __LINE__);
    {
        // The scope ends right after the append, so the lock is not held while the links below are
        // set up.
        CCriticalSection::CScope scope(g_liveListLock);
        g_liveList.append(this);
    }
    // Both links may still resolve to null later, so closeWindow and openPopup test the result of
    // get() and then do nothing.
    windowCloser.setup(this, CString(".window-closer"), false);
    windowCloser.setReportMissing(true);
    windowOpener.setup(this, CString(".window-opener"), false);
    windowOpener.setReportMissing(true);
    return nullptr;
}

void CWindowSharedData::uninit()
{
    {
        CCriticalSection::CScope scope(g_liveListLock);
        const int index = g_liveList.indexOf(this);
        // The object is missing from the list when initChilds failed before the append, so a
        // negative index is a normal case here.
        if (index >= 0)
            g_liveList.removeAt(index);
    }
    // A drag that hid the pointer must not leave it hidden when the editor goes.
    if (!hidInfo.isPointerVisible) {
        // Setting the flag back along with the cursor keeps a second call from showing the cursor
        // again.
        hidInfo.isPointerVisible = true;
        platform::showCursor(true);
    }
    CObject::uninit();
}

int CWindowSharedData::liveCount()
{
    CCriticalSection::CScope scope(g_liveListLock);
    return g_liveList.count();
}

// Stores the flag and nothing more; setHintView reads it at its next call.
CErrorTrace* CWindowSharedData::attrIsShowHints(CAttrValue& value)
{
    showHints = value.getBool(false);
    return nullptr;
}

// The cast makes an object of another type at the path count as not found, just like a path that
// no longer resolves.
CWindowRenderer* CWindowSharedData::rendererAt(const CString& path) const
{
    return path.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObjectByPath(path));
}

CView* CWindowSharedData::viewAt(const CString& path) const
{
    return path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObjectByPath(path));
}

CErrorTrace* CWindowSharedData::openPopup(const CString& openerPath, const CString& popupTag, const CString& popupName,
                                          const CAttrMap& attributes, const CString& waitPath, bool showErrors)
{
    CWindowOpener* opener = windowOpener.get();
    if (opener == nullptr)
        return nullptr;
    if (CErrorTrace* chain = opener->openPopup(openerPath, popupTag, popupName, attributes, waitPath, showErrors))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// --- the registry of windows ---------------------------------------------------------------------

CErrorTrace* CWindowSharedData::closeWindow(CWindowRenderer* renderer)
{
    // Without a closer no queue is created and the call reports success, so a null result does not
    // prove that a close has begun.
    CWindowCloser* closer = windowCloser.get();
    if (closer == nullptr)
        return nullptr;
    const CView* closing = renderer->rootView;
    const int32_t queueId = closer->createQueue(renderer->fullName);
    // Two passes over the registry, each from newest to oldest, fix the order of the queue. With
    // windows registered as main, popup, dialog, where the last two lie inside main and only
    // dialog is modal, the first pass adds dialog and the second adds popup, then main.
    for (const bool modal : {true, false}) {
        for (int i = windows.count() - 1; i >= 0; --i) {
            CWindowRenderer* registered = nullptr;
            if (CErrorTrace* chain = findObjectChecked(registered, *windows.at(i)))
                return passUpHere(chain, __LINE__);
            const CView* root = registered->rootView;
            // The window being closed passes this test as "self", so it needs no separate step. A
            // missing root view, on either side, means the entry is skipped.
            if (root == nullptr || closing == nullptr || !root->isSelfOrDescendantOf(closing->fullName))
                continue;
            if (root->getAttrBool("is-modal-window") == modal)
                closer->addWindow(queueId, root->fullName);
        }
    }
    if (CErrorTrace* chain = closer->startQueue(queueId))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// The renderer must already be reachable by its full name, because updateModalState looks up each
// registered name and returns an error for one that does not resolve.
CErrorTrace* CWindowSharedData::registerWindow(CWindowRenderer* renderer)
{
    windows.add(renderer->fullName);
    if (CErrorTrace* chain = updateModalState())
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowSharedData::unregisterWindow(CWindowRenderer* renderer)
{
    // The entry has to go before updateModalState runs: a closed modal window would otherwise go
    // on blocking the others. A name that is not registered removes nothing, yet the modal state
    // is still recomputed.
    for (int i = 0; i < windows.count(); ++i) {
        if (*windows.at(i) == renderer->fullName) {
            windows.removeAt(i);
            break;
        }
    }
    if (CErrorTrace* chain = updateModalState())
        return passUpHere(chain, __LINE__);
    // The main window is recognised by resolving its stored name, so the renderer must still be
    // reachable in the tree at this point. Otherwise the lookup gives null and neither the name is
    // cleared nor the quit message sent.
    if (rendererAt(mainWindowPath) != renderer)
        return nullptr;
    mainWindowPath = CString();
    // The quit message ends the thread's message loop: never in a plug-in, whose thread and loop
    // are the host's.
    if (!renderer->isChildWindow && !renderer->isPluginVst)
        platform::postQuit(0);
    return nullptr;
}

CErrorTrace* CWindowSharedData::updateModalState()
{
    // Filled in step with the windows list, so an index means the same window in both. Resolving
    // all names before setting anything means that a failed lookup leaves the "is-blocked" values
    // untouched.
    CPtrArray renderers;
    int modal = -1;
    for (int i = 0; i < windows.count(); ++i) {
        CWindowRenderer* renderer = nullptr;
        if (CErrorTrace* chain = findObjectChecked(renderer, *windows.at(i)))
            return passUpHere(chain, __LINE__);
        renderers.append(renderer);
        // Later entries overwrite earlier ones, so the last modal window wins. With main, dialog A
        // and dialog B registered in that order and both dialogs modal, the index ends at 2.
        if (renderer->rootView != nullptr && renderer->rootView->getAttrBool("is-modal-window"))
            modal = i;
    }
    const CView* modalRoot = modal >= 0 ? renderers.getAs<CWindowRenderer>(modal)->rootView : nullptr;
    for (int i = 0; i < renderers.count(); ++i) {
        CView* root = renderers.getAs<CWindowRenderer>(i)->rootView;
        if (root == nullptr)
            continue;
        // Modal windows are never blocked, even those older than the blocking one, and windows
        // inside the blocking one stay usable. With main and dialogs A and B as above, main gets 1
        // while A and B get 0.
        const bool blocked =
            modalRoot != nullptr && !root->getAttrBool("is-modal-window") && !root->isDescendantOf(modalRoot->fullName);
        if (CErrorTrace* chain = root->setAttrInt(CString("is-blocked"), blocked ? 1 : 0, true))
            return passUpHere(chain, __LINE__);
    }
    if (modalRoot == nullptr)
        return nullptr;
    // Passing null for both clears the hint in the window that last showed one; the hover is then
    // emptied too, so views under the pointer get their "mouse-exit".
    if (CErrorTrace* chain = setHintView(nullptr, nullptr))
        return passUpHere(chain, __LINE__);
    if (CErrorTrace* chain = updateHover(nullptr))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

// Unlike updateModalState, this skips a name that does not resolve instead of reporting it, and it
// also asks for a system window. Walking backwards makes the newest match win.
CWindowRenderer* CWindowSharedData::findModalWindow()
{
    for (int i = windows.count() - 1; i >= 0; --i) {
        auto* renderer = dynamic_cast<CWindowRenderer*>(findObjectByPath(*windows.at(i)));
        if (renderer != nullptr && renderer->rootView != nullptr && renderer->windowHandle != nullptr &&
            renderer->rootView->getAttrBool("is-modal-window"))
            return renderer;
    }
    return nullptr;
}

CView* CWindowSharedData::findViewAt(double x, double y, bool forHint)
{
    CWindowRenderer* found = nullptr;
    for (int i = 0; i < windows.count(); ++i) {
        CWindowRenderer* renderer = rendererAt(*windows.at(i));
        if (renderer == nullptr || renderer->getAttrBool("is-blocked"))
            continue;
        // A failed position update does not rule the window out: the error is logged and deleted
        // here, as it is not returned, and the test goes on with the position the renderer holds.
        if (CErrorTrace* chain = renderer->updateActualPosition()) {
            logErrors(chain);
            delete chain;
        }
        double width = 0.0, height = 0.0;
        renderer->getContentSize(width, height);
        const double left = renderer->actualX;
        const double top = renderer->actualY;
        // Left and top edges belong to the window, right and bottom edges do not. A window at 100
        // with width 50 covers 100 up to but not including 150, so two windows side by side never
        // both claim a point on their shared edge.
        if (!(x >= left && x < left + width && y >= top && y < top + height))
            continue;
        // Where windows overlap, the candidate is replaced only by one it lies behind, so
        // registration order does not decide which is on top.
        if (found == nullptr || found->isBehind(renderer))
            found = renderer;
    }
    if (found == nullptr || found->rootView == nullptr || found->sectorMap == nullptr)
        return nullptr;
    // From here on the point is relative to the window found, as the sector map expects.
    const double px = x - found->actualX;
    const double py = y - found->actualY;
    double width = 0.0, height = 0.0;
    found->getContentSize(width, height);
    const CViewArea* rootArea = found->rootView->area;
    if (rootArea == nullptr)
        return nullptr;
    // Leaves out the inner borders and one more pixel on each side. With a width of 200 and inner
    // left and right of 4, px is accepted from 5 to 195, both included.
    if (!(px >= rootArea->var(CViewArea::VAR_INNER_LEFT) + 1.0 && py >= rootArea->var(CViewArea::VAR_INNER_TOP) + 1.0 &&
          px <= width - 1.0 - rootArea->var(CViewArea::VAR_INNER_RIGHT) &&
          py <= height - 1.0 - rootArea->var(CViewArea::VAR_INNER_BOTTOM)))
        return nullptr;
    return found->sectorMap->getViewAt(px, py, forHint);
}

// --- plain state --------------------------------------------------------------------------------

void CWindowSharedData::setMainWindow(CWindowRenderer* renderer)
{
    mainWindowPath = nameOf(renderer);
}

CWindowRenderer* CWindowSharedData::getMainWindow() const
{
    return rendererAt(mainWindowPath);
}

// The two names are independent: either argument may be null and then clears just its own name.
void CWindowSharedData::setPopup(CObject* opener, CWindowRenderer* renderer)
{
    popupOpenerPath = nameOf(opener);
    popupWindowPath = nameOf(renderer);
}

CWindowRenderer* CWindowSharedData::getPopupWindow() const
{
    return rendererAt(popupWindowPath);
}

CView* CWindowSharedData::getPopupRootView() const
{
    CWindowRenderer* popup = getPopupWindow();
    return popup != nullptr ? popup->rootView : nullptr;
}

void CWindowSharedData::setLastPressWindow(CWindowRenderer* renderer)
{
    lastPressWindowPath = nameOf(renderer);
}

CWindowRenderer* CWindowSharedData::getLastPressWindow() const
{
    return rendererAt(lastPressWindowPath);
}

void CWindowSharedData::setPressedView(CView* view)
{
    pressedViewPath = nameOf(view);
}

void CWindowSharedData::setInterceptView(CView* view)
{
    interceptViewPath = nameOf(view);
}

// --- hover, hint and focus ------------------------------------------------------------------------

CErrorTrace* CWindowSharedData::updateHover(CView* view)
{
    // An event handler moved the hover while events are still being raised. Only the name is
    // noted, so the running update can finish its sequence; a later request replaces an earlier
    // one.
    if (hoverUpdating) {
        hoverUpdatePending = true;
        pendingHoverViewPath = nameOf(view);
        return nullptr;
    }
    // Nothing changes when there was no view and is none now, or when the innermost view is the
    // same. A null view with a chain still stored goes on, so that all its views are left.
    if ((hoverChain.isEmpty() && view == nullptr) ||
        (!hoverChain.isEmpty() && view != nullptr && viewAt(*hoverChain.at(0)) == view))
        return nullptr;
    hoverUpdating = true;

    CStringArray newChain;
    CPtrArray entered;
    // Compares the old and new chains by name. With B, P, R stored and the pointer now on A inside
    // P, the new chain is A, P, R; P and R are struck from the old one, which leaves B to be
    // exited and A to be entered.
    for (CView* step = view; step != nullptr; step = step->parentView) {
        newChain.add(step->fullName);
        bool stays = false;
        for (int i = 0; i < hoverChain.count(); ++i) {
            if (*hoverChain.at(i) == step->fullName) {
                hoverChain.removeAt(i);
                stays = true;
                break;
            }
        }
        // A disabled view gets no "mouse-enter", but it has already been added to the new chain,
        // which must run unbroken up to the root view for isHoverIn.
        if (!stays && !step->isDisabledInTree())
            entered.append(step);
    }
    CPtrArray left;
    for (int i = 0; i < hoverChain.count(); ++i) {
        CObject* object = findObjectByPath(*hoverChain.at(i));
        if (object == nullptr)
            continue;
        // An object found on both sides has not really moved, so it gets neither event.
        const int index = entered.indexOf(object);
        if (index >= 0) {
            entered.removeAt(index);
            continue;
        }
        left.append(object);
    }
    // Stored before the events run, so handlers that ask about the hover see the new state.
    hoverChain.assign(newChain);

    CErrorTrace* chain = nullptr;
    for (int i = 0; chain == nullptr && i < left.count(); ++i)
        chain = left.getAs<CObject>(i)->runEvent(CString("mouse-exit"));
    for (int i = 0; chain == nullptr && i < entered.count(); ++i)
        chain = entered.getAs<CObject>(i)->runEvent(CString("mouse-enter"));
    // Starts at 1 because entry 0 is the innermost view, which is itself on top. In the example
    // above P and R get this event, including when they were already under the pointer before.
    for (int i = 1; chain == nullptr && i < hoverChain.count(); ++i) {
        if (CObject* ancestor = findObjectByPath(*hoverChain.at(i)))
            chain = ancestor->runEvent(CString("mouse-top-exit"));
    }
    // Must be cleared before the nested call below, which would otherwise only note its request
    // and return.
    hoverUpdating = false;
    if (chain != nullptr) {
        // A failed event also drops the noted request, so it cannot run after some later,
        // unrelated update.
        hoverUpdatePending = false;
        return passUpHere(chain, __LINE__);
    }
    if (!hoverUpdatePending)
        return nullptr;
    hoverUpdatePending = false;
    // The name is resolved only now. If the view has gone meanwhile, the lookup gives null and the
    // hover is cleared.
    if (CErrorTrace* nested = updateHover(viewAt(pendingHoverViewPath)))
        return passUpHere(nested, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowSharedData::setHintView(CView* view, CWindowRenderer* renderer)
{
    if (!showHints)
        return nullptr;
    // Compares with the live view, so when the view whose hint was shown is gone, a null request
    // counts as no change and returns.
    if (viewAt(hintViewPath) == view)
        return nullptr;
    hintViewPath = nameOf(view);
    if (renderer == nullptr && view != nullptr && view->rootView != nullptr)
        renderer = rendererAt(view->rootView->getAttr("window"));
    // Read before hintWindowPath is overwritten below, because the comparison of old and new
    // window needs both.
    CWindowRenderer* shown = rendererAt(hintWindowPath);
    if (renderer == nullptr)
        renderer = shown;
    if (renderer == nullptr || renderer->rootView == nullptr)
        return nullptr;
    hintWindowPath = renderer->fullName;
    // The hint moves to another window: the line that showed it empties now. The system tells the
    // window the pointer left only after the pointer's first move over the next one, and by then
    // the hint no longer lies in the window left, so its leave lets nothing go.
    if (shown != nullptr && shown != renderer) {
        if (CErrorTrace* chain = setStatusText(shown, CString()))
            return passUpHere(chain, __LINE__);
    }
    CString text;
    // The nearest hint wins: for a button without one inside a panel with the hint "Gain", the
    // text is "Gain". With no view, or no hint up to the root, the text stays empty and so empties
    // the line.
    for (CView* step = viewAt(hintViewPath); step != nullptr; step = step->parentView) {
        if (!step->hint.isEmpty()) {
            text = step->hint;
            break;
        }
    }
    if (CErrorTrace* chain = setStatusText(renderer, text))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowSharedData::setStatusText(CWindowRenderer* renderer, const CString& text)
{
    if (renderer->rootView == nullptr)
        return nullptr;
    // The leading dot makes the path relative to the root view: the attribute "footer.status"
    // becomes ".footer.status", and an empty attribute leaves ".", the root view itself.
    CString statusPath(".");
    statusPath.append(renderer->rootView->getAttr("window-status-path"));
    CObject* status = renderer->rootView->findObjectByPath(statusPath);
    if (status == nullptr)
        return appendError(nullptr, CString(kSourcePath), __LINE__, fullName,
                           CString("@qorstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status "
                                   "object."));
    if (CErrorTrace* chain = status->setAttributeText(CString("title"), text, true))
        return passUpHere(chain, __LINE__);
    return nullptr;
}

bool CWindowSharedData::isHoverIn(const CWindowRenderer* renderer) const
{
    if (renderer == nullptr || renderer->rootView == nullptr)
        return false;
    // The hover chain ends at the root view of the window it lies in.
    return !hoverChain.isEmpty() && *hoverChain.at(hoverChain.count() - 1) == renderer->rootView->fullName;
}

bool CWindowSharedData::isHintIn(const CWindowRenderer* renderer) const
{
    // The view name must be tested too, because clearing the hint keeps hintWindowPath, which
    // setHintView needs as its fallback window.
    return renderer != nullptr && !hintViewPath.isEmpty() && hintWindowPath == renderer->fullName;
}

CErrorTrace* CWindowSharedData::setKeyFocus(CWindowRenderer* renderer, CView* view, bool isTab)
{
    // The "blur" and "focus" events run inside this call, so a handler that moves the focus again
    // ends here with success and no change.
    if (focusUpdating)
        return nullptr;
    focusUpdating = true;
    CWindowRenderer* oldWindow = rendererAt(keyFocusWindowPath);
    CView* oldView = viewAt(keyFocusViewPath);
    // Only the views are compared. Null also matches an old focus view that no longer resolves,
    // and the stored names then stay as they are.
    if (view == oldView) {
        focusUpdating = false;
        return nullptr;
    }
    const CString windowName(nameOf(renderer));
    CErrorTrace* chain = nullptr;
    bool registered = false;
    // An old window that has left the registry gets no "blur" on its view and no unbinding of the
    // keyboard hook, even if its name still resolves.
    for (int i = 0; i < windows.count(); ++i)
        registered = registered || *windows.at(i) == keyFocusWindowPath;
    if (oldView != nullptr && oldWindow != nullptr && registered) {
        if (!oldView->isDisabledInTree())
            chain = oldView->runEvent(CString("blur"));
        if (chain == nullptr)
            CKeyboardHook::unbind(oldWindow->windowHandle);
    }
    // If "blur" failed, this step is skipped and the old view keeps the focus.
    if (chain == nullptr) {
        // Cleared first, so that a view which cannot take the focus leaves the editor with no
        // focus view rather than the old one.
        keyFocusViewPath = CString();
        if (view != nullptr && view->isFocusable() && !view->isDisabledInTree()) {
            // The name and the keyboard hook are in place before "focus" is raised, so its handler
            // already finds the new view as the focus view.
            keyFocusViewPath = view->fullName;
            if (renderer != nullptr && renderer->windowHandle != nullptr)
                CKeyboardHook::bind(renderer->windowHandle);
            CAttrMap args;
            args[CString("is-tab")].setInt(isTab ? 1 : 0);
            chain = view->runEvent(CString("focus"), args);
        }
    }
    // Also stored when the new view is null or refused the focus, so this name may be set while
    // keyFocusViewPath is empty.
    if (chain == nullptr)
        keyFocusWindowPath = windowName;
    focusUpdating = false;
    return chain != nullptr ? passUpHere(chain, __LINE__) : nullptr;
}

} // namespace qor
