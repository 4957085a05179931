// CWindowRenderer: input dispatch. The window procedure, the timers and text views run these
// commands; they pick the view an event is for and run the event on it. All gesture state (the
// button held, the pressed, intercepting and focused views, the popup and its opener) lives in the
// shared window data, since one gesture can span several windows of the editor (a press in the
// main window, a release in a popup); positions stay in screen pixels until an event reaches a
// view. Views are kept by full name and resolved per event, so a deleted view just stops receiving.
#include "CWindowRenderer.h"

#include "CKeyboardHook.h"
#include "UI/View/CView.h"
#include "UiClock.h"

#include "Core/CLogListener.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"

#include <cstring>
#include <limits>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CWindowRendererInput";

constexpr int32_t kButtonLeft = 'L';
constexpr int32_t kButtonRight = 'R';
constexpr int32_t kButtonMiddle = 'M';
constexpr int32_t kButtonExtra = 'X';
constexpr int32_t kButtonNone = '?';

// Keys without text (CWindowProc) that the shortcut mapping reads or drops, Escape and Return.
constexpr int32_t kKeyEscape = 0x7F01;
constexpr int32_t kKeyInsert = 0x7F02;
constexpr int32_t kKeyReturn = 0x7F06;
constexpr int32_t kKeyDropped1 = 0x7F0F;
constexpr int32_t kKeyDropped2 = 0x7F10;
constexpr int32_t kKeySelectAll = 0x7F14;
constexpr int32_t kKeyCut = 0x7F15;
constexpr int32_t kKeyCopy = 0x7F16;
constexpr int32_t kKeyPaste = 0x7F17;
constexpr int32_t kKeyUndo = 0x7F18;
constexpr int32_t kKeyRedo = 0x7F19;

bool isInside(const CObject* object, const CObject* container)
{
    return object != nullptr && container != nullptr && object->isSelfOrDescendantOf(container->fullName);
}

// The key code a view receives: Ctrl makes the editing codes (and drops every other key), Shift
// then turns Insert into paste and undo into redo. Alt takes no part.
int32_t mapKeyCode(int32_t code, bool ctrl, bool shift)
{
    if (ctrl) {
        switch (code) {
        case 'A':
        case 'a':
            code = kKeySelectAll;
            break;
        case 'X':
        case 'x':
            code = kKeyCut;
            break;
        case 'C':
        case 'c':
        case kKeyInsert:
            code = kKeyCopy;
            break;
        case 'V':
        case 'v':
            code = kKeyPaste;
            break;
        case 'Z':
        case 'z':
            code = kKeyUndo;
            break;
        case 'Y':
        case 'y':
            code = kKeyRedo;
            break;
        default:
            code = 0;
            break;
        }
    }
    if (shift) {
        if (code == kKeyInsert)
            code = kKeyPaste;
        else if (code == kKeyUndo)
            code = kKeyRedo;
    }
    return code;
}

void copyArg(CAttrMap& to, CAttrMap& from, const char* name)
{
    to[CString(name)] = from[CString(name)];
}

// Ends the gesture of the view that took a press without a release reaching it. A view disabled
// or blocked since its press is cancelled too: the cancel only ends what the press began, it
// never acts as a click would, and a drag left running keeps its host edit and undo step open.
CErrorTrace* cancelPress(CView* pressed, int32_t button)
{
    return pressed->runEvent(CString(button == kButtonLeft ? "mouse-cancel" : "mouse-cancel-r"));
}

// Whether the system holds the button of a press code down now. An extra button's press does not
// say which of the two it was: either one counts. A code of no button is taken as held.
bool isButtonHeldNow(int32_t button)
{
    switch (button) {
    case kButtonLeft:
        return platform::isMouseButtonDownNow(platform::MouseButton::Left);
    case kButtonRight:
        return platform::isMouseButtonDownNow(platform::MouseButton::Right);
    case kButtonMiddle:
        return platform::isMouseButtonDownNow(platform::MouseButton::Middle);
    case kButtonExtra:
        return platform::isMouseButtonDownNow(platform::MouseButton::Extra1) ||
               platform::isMouseButtonDownNow(platform::MouseButton::Extra2);
    default:
        return true;
    }
}

// Whether a move's flags report the button of a press code up. A move does not say whether an
// extra button is held: it reports none up.
bool isButtonUpInMove(int32_t button, CAttrMap& args)
{
    const char* flag = nullptr;
    switch (button) {
    case kButtonLeft:
        flag = "is-button-l";
        break;
    case kButtonRight:
        flag = "is-button-r";
        break;
    case kButtonMiddle:
        flag = "is-button-m";
        break;
    default:
        return false;
    }
    return !args[CString(flag)].getBool(false);
}

// The view a button message is for: with an intercepting view, that view, or the child under the
// pointer when it lets its children take part (over no view at all, none); otherwise the view
// under the pointer, past views that let clicks through.
CView* buttonTarget(CView* under, CView* intercepting)
{
    if (intercepting != nullptr) {
        if (!intercepting->isInterceptingAllowChilds)
            return intercepting;
        if (under == nullptr)
            return nullptr;
        return isInside(under, intercepting) ? under : intercepting;
    }
    CView* target = under;
    while (target != nullptr && target->isClickThrough)
        target = target->parentView;
    return target;
}

} // namespace

CWindowRenderer* CWindowRenderer::windowOfView(CView* view)
{
    return view != nullptr ? dynamic_cast<CWindowRenderer*>(view->windowObject()) : nullptr;
}

void CWindowRenderer::toViewCoordinates(CWindowRenderer* window, CView* view, double x, double y, CAttrMap& record)
{
    logErrorsAndDelete(window->updateActualPosition());
    record[CString("x")].setDouble(x - window->actualX - view->totalRect.x);
    record[CString("y")].setDouble(y - window->actualY - view->totalRect.y);
}

CErrorTrace* CWindowRenderer::inputHere(CErrorTrace* chain, int line) const
{
    return appendError(chain, CString(kSourcePath), line, fullName, g_emptyString);
}

// --- buttons -----------------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onMouseButton(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    parseHIDButtons(shared->hidInfo, args);
    const int32_t button = args[CString("button")].getInt(0);
    const bool down = args[CString("is-button-down")].getBool(false);
    if (CErrorTrace* chain = updateActualPosition())
        return inputHere(chain, __LINE__);
    const double x = args[CString("x")].getDouble(0.0);
    const double y = args[CString("y")].getDouble(0.0);

    // A press on a window that a modal window blocks brings the modal window to the front and gives
    // it the keyboard focus, as a system dialog takes the activation when its owner is clicked: the
    // system raised the clicked window over it, and it is the only window that takes input. The
    // raise alone does not do it everywhere: Wine's X11 driver puts a window that takes the focus
    // above the others on the X server (a click that activates the blocked window) while the
    // system's own order still has the modal window on top, so the raise changes nothing there;
    // the modal window taking the focus is put above in the same way.
    if (down && getAttrBool("is-blocked")) {
        if (CWindowRenderer* modal = shared->findModalWindow()) {
            platform::bringWindowToFront(modal->windowHandle);
            platform::setFocusWindow(modal->windowHandle);
        }
    }

    // A press outside the open popup while a press is held (the popup's own opening press, or a
    // press whose release was missed) only closes the popup as well.
    if (down && shared->pressedButton != kButtonNone) {
        CView* popupRoot = shared->getPopupRootView();
        CObject* opener = findObjectByPath(shared->popupOpenerPath);
        if (popupRoot != nullptr && opener != nullptr && isOutsidePopup(shared, x, y, popupRoot))
            return dismissPopupWhileHeld(shared, button, popupRoot, opener);
    }

    // The capture: one button at a time; a press of the held button means its release was missed.
    if (down) {
        if (button == shared->pressedButton) {
            shared->pressedButton = kButtonNone;
            platform::releaseCapture();
            // The view that was pressed never gets that release: it is cancelled, so that its
            // gesture ends before the new press starts another, and it lets the pointer go, so
            // that the new press goes to the view under the pointer.
            if (CErrorTrace* chain = cancelMissedRelease(shared, button))
                return inputHere(chain, __LINE__);
        }
        if (shared->pressedButton != kButtonNone)
            return nullptr;
        shared->pressedButton = button;
        platform::setCapture(windowHandle);
    } else {
        if (button != shared->pressedButton) {
            if (shared->pressedButton == kButtonNone)
                shared->interceptViewPath = CString();
            return nullptr;
        }
        shared->pressedButton = kButtonNone;
        platform::releaseCapture();
    }

    CView* under = shared->findViewAt(x, y, false);
    CView* intercepting = dynamic_cast<CView*>(findObjectByPath(shared->interceptViewPath));
    CView* pressed = dynamic_cast<CView*>(findObjectByPath(shared->pressedViewPath));
    CObject* opener = findObjectByPath(shared->popupOpenerPath);
    CView* popupRoot = shared->getPopupRootView();

    CView* target = buttonTarget(under, intercepting);
    if (intercepting != nullptr && !down)
        shared->interceptViewPath = CString();

    if (down) {
        if (target == nullptr) {
            if (popupRoot != nullptr && intercepting == nullptr) {
                if (CErrorTrace* chain = popupRoot->runEvent(CString("close-window")))
                    return inputHere(chain, __LINE__);
            }
            return nullptr;
        }
        // A press outside the open popup, in this window or another of the editor, only closes the
        // popup: it dismisses the list and was not aimed at what lies under the pointer, which takes
        // neither this press nor its release (with no view pressed, the release is for no one).
        if (popupRoot != nullptr && opener != nullptr && !isInside(target, popupRoot)) {
            if (CErrorTrace* chain = popupRoot->runEvent(CString("close-window")))
                return inputHere(chain, __LINE__);
            return nullptr;
        }
        return deliverButton(shared, target, button, true, x, y, args);
    }

    bool cancelled = false;
    if (pressed != nullptr) {
        const bool dropDown = pressed == opener && popupRoot != nullptr && isInside(target, popupRoot);
        if (target != pressed && !dropDown) {
            if (CErrorTrace* chain = cancelPress(pressed, button))
                return inputHere(chain, __LINE__);
            cancelled = true;
        }
        shared->pressedViewPath = CString();
    }
    // Released on the opener of the open popup, the press ends with neither its release nor a
    // cancel: the opener's commands for either would close the drop-down that the click leaves
    // open for a choice.
    bool openerRule = popupRoot != nullptr && opener != nullptr;
    if (openerRule && target != nullptr && target == opener && !opener->getAttrBool("is-drop-down-behavior-disabled"))
        return nullptr;
    if (target == nullptr)
        return nullptr;
    if (target != pressed) {
        if (popupRoot == nullptr) {
            if (pressed == nullptr || !target->isDescendantOf(pressed->fullName) ||
                target->rootView->getAttr("window") != pressed->rootView->getAttr("window"))
                return nullptr;
            target = pressed;
        } else if (!(openerRule && isInside(pressed, opener) && isInside(target, popupRoot))) {
            return nullptr;
        }
    }
    // The view that took the press and can no longer take its release (disabled, or its window
    // blocked by a modal window opened while the button was held) ends its gesture all the same.
    CWindowRenderer* window = windowOfView(target);
    if (target == pressed && !cancelled &&
        (window == nullptr || window->getAttrBool("is-blocked") || target->isDisabledInTree())) {
        if (CErrorTrace* chain = cancelPress(pressed, button))
            return inputHere(chain, __LINE__);
        if (window == nullptr)
            return nullptr;
        return followPointerAfterButton(shared, window, target);
    }
    return deliverButton(shared, target, button, false, x, y, args);
}

bool CWindowRenderer::isOutsidePopup(CWindowSharedData* shared, double x, double y, CView* popupRoot)
{
    CView* intercepting = dynamic_cast<CView*>(findObjectByPath(shared->interceptViewPath));
    CView* target = buttonTarget(shared->findViewAt(x, y, false), intercepting);
    // An intercepting view's press over no view is for no one, and closes nothing.
    if (target == nullptr && intercepting != nullptr)
        return false;
    return !isInside(target, popupRoot);
}

CErrorTrace* CWindowRenderer::dismissPopupWhileHeld(CWindowSharedData* shared, int32_t button, CView* popupRoot,
                                                    CObject* opener)
{
    CView* pressed = dynamic_cast<CView*>(findObjectByPath(shared->pressedViewPath));
    if (pressed != nullptr && isInside(pressed, opener)) {
        // The press that opened the popup ends with neither its release nor a cancel, as when it is
        // released on the opener: the opener's commands for either would open the popup again or
        // choose a value. Its release, still to come for a held button, is for no one.
        shared->pressedViewPath = CString();
        shared->interceptViewPath = CString();
    } else if (button == shared->pressedButton) {
        // The release of another view's press was missed: it ends as a cancel, as it would before
        // any new press.
        if (CErrorTrace* chain = cancelMissedRelease(shared, button))
            return inputHere(chain, __LINE__);
    }
    // The popup's close may have come with the cancel.
    if (shared->getPopupRootView() == popupRoot) {
        if (CErrorTrace* chain = popupRoot->runEvent(CString("close-window")))
            return inputHere(chain, __LINE__);
    }
    return nullptr;
}

CErrorTrace* CWindowRenderer::cancelHeldPress()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr || shared->pressedButton == kButtonNone)
        return nullptr;
    const int32_t button = shared->pressedButton;
    shared->pressedButton = kButtonNone;
    platform::releaseCapture();
    return cancelMissedRelease(shared, button);
}

CErrorTrace* CWindowRenderer::cancelPressIfButtonUp()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr || shared->pressedButton == kButtonNone)
        return nullptr;
    if (isButtonHeldNow(shared->pressedButton))
        return nullptr;
    // A release the system has taken is handled before the next idle: it ends the press itself, as
    // a click where the user let go.
    if (platform::isMouseButtonMessageWaiting())
        return nullptr;
    return cancelHeldPress();
}

CErrorTrace* CWindowRenderer::cancelMissedRelease(CWindowSharedData* shared, int32_t button)
{
    CView* pressed = dynamic_cast<CView*>(findObjectByPath(shared->pressedViewPath));
    shared->pressedViewPath = CString();
    shared->interceptViewPath = CString();
    if (pressed == nullptr)
        return nullptr;
    if (CErrorTrace* chain = cancelPress(pressed, button))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::deliverButton(CWindowSharedData* shared, CView* target, int32_t button, bool down,
                                            double x, double y, CAttrMap& args)
{
    CWindowRenderer* window = windowOfView(target);
    if (window == nullptr || window->getAttrBool("is-blocked"))
        return nullptr;
    CAttrMap record;
    toViewCoordinates(window, target, x, y, record);
    if (down) {
        // Only a view that takes the press has a gesture for its release or cancel to end.
        if (!target->isDisabledInTree())
            shared->setPressedView(target);
        const bool givesFocus = button == kButtonLeft || (button == kButtonRight && !target->isTextView());
        if (givesFocus) {
            if (!isHelperWindow) {
                if (CErrorTrace* chain = shared->setKeyFocus(this, target, false))
                    return inputHere(chain, __LINE__);
            }
            shared->setLastPressWindow(this);
        }
        if (target->isIntercepting)
            shared->setInterceptView(target);
        for (const char* name : {"is-alt", "is-ctrl", "is-shift", "is-double-click"})
            copyArg(record, args, name);
    }
    const char* event =
        button == kButtonLeft ? (down ? "mouse-press" : "mouse-release") : (down ? "mouse-press-r" : "mouse-release-r");
    const int32_t extra = args[CString("xbutton")].getInt(0);
    if (extra > 0) {
        record[CString("xbutton")].setInt(extra);
        copyArg(record, args, "is-xbutton1");
        copyArg(record, args, "is-xbutton2");
        event = args[CString("is-button-down")].getBool(false) ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    if (target->isDisabledInTree())
        return nullptr;
    if (CErrorTrace* chain = target->runEvent(CString(event), record))
        return inputHere(chain, __LINE__);
    return followPointerAfterButton(shared, window, target);
}

CErrorTrace* CWindowRenderer::followPointerAfterButton(CWindowSharedData* shared, CWindowRenderer* window,
                                                       CView* target)
{
    if (CErrorTrace* chain = target->updateArea())
        return inputHere(chain, __LINE__);
    const CHIDInfo& hid = shared->hidInfo;
    CView* under = shared->findViewAt(hid.pointerX, hid.pointerY, false);
    if (under != target) {
        if (CErrorTrace* chain = shared->updateHover(under))
            return inputHere(chain, __LINE__);
    }
    CView* hinted = shared->findViewAt(hid.pointerX, hid.pointerY, true);
    if (hinted != target) {
        if (CErrorTrace* chain = shared->setHintView(hinted, nullptr))
            return inputHere(chain, __LINE__);
        window->isMouseInside = false;
    }
    return nullptr;
}

CErrorTrace* CWindowRenderer::onMouseXbutton(CAttrMap& args)
{
    if (CErrorTrace* chain = onMouseButton(args))
        return inputHere(chain, __LINE__);
    return nullptr;
}

// --- moves and the wheel -----------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onMouseMove(CAttrMap& args)
{
    return dispatchMove(args, false);
}

CErrorTrace* CWindowRenderer::dispatchMove(CAttrMap& args, bool isWheel)
{
    if (pointerWarpFlag()) {
        pointerWarpFlag() = false;
        return nullptr;
    }
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    parseHIDButtons(shared->hidInfo, args);
    if (CErrorTrace* chain = updateActualPosition())
        return inputHere(chain, __LINE__);
    double x = args[CString("x")].getDouble(0.0);
    double y = args[CString("y")].getDouble(0.0);

    // A move comes after the release in the thread's input: one that finds the held button up, in
    // its own flags and in the system's state now, means that the release went where this thread
    // never sees it and will not come. The flags alone do not say it: a host may send the window a
    // move of its own with no button flags while the user still holds the button. The press is
    // cancelled, and the move goes on as one without a press, from where the pointer is now (the
    // cancel may have put it back where the drag began). The wheel's button state is left out: the
    // host's wheel reads it from the physical buttons.
    if (!isWheel && isButtonUpInMove(shared->pressedButton, args) && !isButtonHeldNow(shared->pressedButton)) {
        if (CErrorTrace* chain = cancelHeldPress())
            return inputHere(chain, __LINE__);
        x = shared->hidInfo.pointerX;
        y = shared->hidInfo.pointerY;
    }

    CView* intercepting = dynamic_cast<CView*>(findObjectByPath(shared->interceptViewPath));
    CView* view = shared->findViewAt(x, y, false);
    CView* hinted = shared->findViewAt(x, y, true);
    if (intercepting != nullptr &&
        (!intercepting->isInterceptingAllowChilds || (view != nullptr && !isInside(view, intercepting)))) {
        view = intercepting;
        if (!shared->hidInfo.isPointerVisible)
            hinted = intercepting;
    }
    if (view == nullptr) {
        if (CErrorTrace* chain = runEvent(CString("mouse-exit")))
            return inputHere(chain, __LINE__);
        return nullptr;
    }
    while (view != nullptr && view->isDecorative)
        view = view->parentView;
    if (view == nullptr)
        return nullptr;
    CWindowRenderer* window = windowOfView(view);
    if (window != nullptr && window->getAttrBool("is-blocked"))
        return nullptr;
    CWindowRenderer* popup = shared->getPopupWindow();
    if (popup != nullptr && popup != window && !isInside(view, findObjectByPath(shared->popupOpenerPath))) {
        if (CErrorTrace* chain = shared->updateHover(view))
            return inputHere(chain, __LINE__);
        if (CErrorTrace* chain = shared->setHintView(hinted, nullptr))
            return inputHere(chain, __LINE__);
    }
    if (window == nullptr)
        return nullptr;
    window->isMouseInside = true;
    if (!view->isDisabledInTree()) {
        CAttrMap record;
        record[CString("button")].setInt(shared->pressedButton);
        for (const char* name : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
            copyArg(record, args, name);
        toViewCoordinates(window, view, x, y, record);
        const int32_t delta = args[CString("delta")].getInt(0);
        const char* event = "mouse-move";
        if (delta != 0) {
            record[CString("delta")].setInt(delta < 0 ? -1 : 1);
            event = "mouse-wheel";
        }
        if (CErrorTrace* chain = view->runEvent(CString(event), record))
            return inputHere(chain, __LINE__);
    }
    if (CErrorTrace* chain = shared->updateHover(view))
        return inputHere(chain, __LINE__);
    if (CErrorTrace* chain = shared->setHintView(hinted, nullptr))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onMouseWheel(CAttrMap& args)
{
    if (CErrorTrace* chain = dispatchMove(args, true))
        return inputHere(chain, __LINE__);
    return nullptr;
}

// --- auto-click --------------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onAutoClickTimer()
{
    const double timeout = rootView->getAttrDouble("auto-click-timeout");
    if (autoClickTime < 1.0) {
        autoClickTime = uiClock + timeout;
        return nullptr;
    }
    if (autoClickTime > uiClock)
        return nullptr;
    autoClickTime = uiClock + timeout;
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    CView* view = shared->findViewAt(shared->hidInfo.pointerX, shared->hidInfo.pointerY, false);
    while (view != nullptr && view->isClickThrough)
        view = view->parentView;
    if (view == nullptr || !view->isTextView() || view->isDisabledInTree() || windowOfView(view) != this ||
        getAttrBool("is-blocked"))
        return nullptr;
    CAttrMap record;
    toViewCoordinates(this, view, shared->hidInfo.pointerX, shared->hidInfo.pointerY, record);
    if (CErrorTrace* chain = view->runEvent(CString("auto-click"), record))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onResetAutoClick()
{
    autoClickTime = uiClock + rootView->getAttrDouble("auto-click-timeout");
    return nullptr;
}

void CWindowRenderer::holdAutoClick()
{
    autoClickTime = std::numeric_limits<double>::infinity();
}

// --- keys and the key focus --------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onKeyPress(CAttrMap& args)
{
    return dispatchKey(args, "key-press");
}

CErrorTrace* CWindowRenderer::onKeyRelease(CAttrMap& args)
{
    return dispatchKey(args, "key-release");
}

CErrorTrace* CWindowRenderer::dispatchKey(CAttrMap& args, const char* event)
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    parseHIDModifiers(shared->hidInfo, args);
    const bool alt = args[CString("is-alt")].getBool(false);
    const bool ctrl = args[CString("is-ctrl")].getBool(false);
    const bool shift = args[CString("is-shift")].getBool(false);
    const int32_t code = mapKeyCode(args[CString("keycode")].getInt(0), ctrl, shift);
    const bool press = std::strcmp(event, "key-press") == 0;
    // While a modal window is open it takes every key, wherever the key comes: the key focus stays
    // in the window it blocks (the keyboard hook with it) and the system may give the keys to any
    // window of the editor.
    if (getAttrBool("is-blocked")) {
        CWindowRenderer* modal = shared->findModalWindow();
        if (modal == nullptr || modal == this || !press)
            return nullptr;
        bool answered = false;
        if (CErrorTrace* chain = modal->answerDialogKey(code, true, answered))
            return inputHere(chain, __LINE__);
        return nullptr;
    }
    if (code == 0 || code == kKeyDropped1 || code == kKeyDropped2)
        return nullptr;
    CView* focus = dynamic_cast<CView*>(findObjectByPath(shared->keyFocusViewPath));
    if (press) {
        // Return and Escape click the buttons the window names for them, whichever view holds the
        // keys; Escape that no view takes closes the window it was typed in, but never the main
        // window.
        bool answered = false;
        if (CErrorTrace* chain = answerDialogKey(code, focus == nullptr, answered))
            return inputHere(chain, __LINE__);
        if (answered)
            return nullptr;
    }
    if (focus == nullptr)
        return nullptr;
    CAttrMap record;
    record[CString("is-alt")].setInt(alt ? 1 : 0);
    record[CString("is-ctrl")].setInt(ctrl ? 1 : 0);
    record[CString("is-shift")].setInt(shift ? 1 : 0);
    record[CString("keycode")].setInt(code);
    if (focus->isDisabledInTree())
        return nullptr;
    if (CErrorTrace* chain = focus->runEvent(CString(event), record))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CView* CWindowRenderer::dialogKeyButton(int32_t code) const
{
    const char* name = code == kKeyReturn ? "default-button" : code == kKeyEscape ? "cancel-button" : nullptr;
    if (name == nullptr || rootView == nullptr)
        return nullptr;
    const CString& path = rootView->getAttr(CString(name));
    return path.isEmpty() ? nullptr : dynamic_cast<CView*>(rootView->findObjectByPath(path));
}

CErrorTrace* CWindowRenderer::answerDialogKey(int32_t code, bool closeOnEscape, bool& answered)
{
    answered = false;
    if (CView* button = dialogKeyButton(code)) {
        answered = true;
        if (button->isDisabledInTree())
            return nullptr;
        // A click in the button's middle: its press, then its release, which runs what the button
        // does (the window may close in it). The button is looked up again for the release: the
        // press may have reached the host.
        for (const char* event : {"mouse-press", "mouse-release"}) {
            button = dialogKeyButton(code);
            if (button == nullptr)
                return nullptr;
            CAttrMap record;
            record[CString("x")].setDouble(button->totalRect.width / 2.0);
            record[CString("y")].setDouble(button->totalRect.height / 2.0);
            if (CErrorTrace* chain = button->runEvent(CString(event), record))
                return inputHere(chain, __LINE__);
        }
        return nullptr;
    }
    if (code != kKeyEscape || !closeOnEscape || isMainWindow)
        return nullptr;
    answered = true;
    if (CErrorTrace* chain = runEvent(CString("close-window")))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onChangeKeyFocus(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    const CString path = args[CString("key-focus-view")].toString();
    CView* view = path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObjectByPath(path));
    if (CErrorTrace* chain = shared->setKeyFocus(this, view, args[CString("is-tab")].getBool(false)))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onFocusLost()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr)
        return nullptr;
    if (uiClock > focusLostGuardTime) {
        if (CErrorTrace* chain = shared->setKeyFocus(nullptr, nullptr, false))
            return inputHere(chain, __LINE__);
    }
    if (shared->getPopupRootView() == nullptr && !CKeyboardHook::isBound()) {
        if (CErrorTrace* chain = runEvent(CString("mouse-button-reset")))
            return inputHere(chain, __LINE__);
    }
    return nullptr;
}

// --- popup deactivation ------------------------------------------------------------------------------

CErrorTrace* CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = sharedData.get();
    if (shared == nullptr || shared->getPopupWindow() != this)
        return nullptr;
    if (CErrorTrace* chain = setAttrInt(CString("popup-deactivated"), 1, true))
        return inputHere(chain, __LINE__);
    return nullptr;
}

CErrorTrace* CWindowRenderer::onDeactivateTimer()
{
    if (!getAttrBool("popup-deactivated"))
        return nullptr;
    if (CErrorTrace* chain = runEvent(CString("close-window")))
        return inputHere(chain, __LINE__);
    return nullptr;
}

} // namespace qor
