/*
 * Receives the messages of the editor's windows and turns them into named events with integer
 * attributes on the window's renderer. uiWindowProc is the entry from the system: it takes the
 * renderer from the window's user data, refreshes the UI clock and calls translateWindowMessage,
 * which picks the translation by message number. The translate functions fill a CAttrMap and call
 * raise; an error chain returns by the same path and is logged and deleted at the entry. State
 * that lasts between messages, such as isMouseTracked, lives in the renderer.
 */
#include "CWindowProc.h"

#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "UiClock.h"

#include "Core/CEntryScope.h"
#include "Core/CFloatGuard.h"
#include "Core/CLogListener.h"
#include "Core/Platform/PlatformGraphics.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "Core/RoundHalfAway.h"

namespace qor {

bool focusOnClick = true;

namespace {

const char kSourcePath[] = "Sources/UI/Window/CWindowProc";

constexpr uint32_t kActivate = 0x0006;
constexpr uint32_t kKillFocus = 0x0008;
constexpr uint32_t kPaint = 0x000F;
constexpr uint32_t kClose = 0x0010;
constexpr uint32_t kEraseBackground = 0x0014;
constexpr uint32_t kActivateApp = 0x001C;
constexpr uint32_t kKeyDown = 0x0100;
constexpr uint32_t kMouseMove = 0x0200;
// From here to 0x0209 the numbers run without a gap: down, up and double click for left, then
// right, then middle. translateButton computes button and action from this order.
constexpr uint32_t kLeftDown = 0x0201;
constexpr uint32_t kMiddleDoubleClick = 0x0209;
constexpr uint32_t kMouseWheel = 0x020A;
// The wheel's 0x020A lies between the two button ranges, so they are tested separately.
constexpr uint32_t kExtraDown = 0x020B;
constexpr uint32_t kExtraDoubleClick = 0x020D;
constexpr uint32_t kMouseLeave = 0x02A3;

// wParam flags of mouse messages.
constexpr uintptr_t kFlagLeft = 0x01;
constexpr uintptr_t kFlagRight = 0x02;
constexpr uintptr_t kFlagShift = 0x04;
constexpr uintptr_t kFlagControl = 0x08;
constexpr uintptr_t kFlagMiddle = 0x10;
constexpr uintptr_t kFlagExtra1 = 0x20;
constexpr uintptr_t kFlagExtra2 = 0x40;

// Keys without text and their codes, in table order.
struct SpecialKey {
    int virtualKey;
    int32_t code;
};
// The zero entry ends the search in translateKey and must stay last. Backspace, Tab, Return and
// Escape are not listed, because they give a character and get their codes in keyCode.
constexpr SpecialKey kSpecialKeys[] = {
    {platform::kKeyInsert, 0x7F02}, {platform::kKeyDelete, 0x7F03},
    {platform::kKeyHome, 0x7F07},   {platform::kKeyEnd, 0x7F08},
    {platform::kKeyPrior, 0x7F09},  {platform::kKeyNext, 0x7F0A},
    {platform::kKeyLeft, 0x7F0B},   {platform::kKeyRight, 0x7F0C},
    {platform::kKeyUp, 0x7F0D},     {platform::kKeyDown, 0x7F0E},
    {platform::kKeyMenu, 0x7F11},   {platform::kKeyControl, 0x7F12},
    {platform::kKeyShift, 0x7F13},  {0, 0},
};

// The cast to int16_t keeps the sign: 0xFFF6 becomes -10, not 65526. Coordinates are negative left
// of or above the origin, for example on a second monitor.
int32_t low16(intptr_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

// The same for the upper half: 0xFF880000 gives -120, a wheel turn towards the user.
int32_t high16(intptr_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF));
}

void setInt(CAttrMap& args, const char* name, int32_t value)
{
    args[CString(name)].setInt(value);
}

// The line is the caller's, so the trace names the place that raised the event and not this
// helper.
CErrorTrace* raise(CWindowRenderer* target, const char* event, int line)
{
    if (CErrorTrace* chain = target->runEvent(CString(event)))
        return appendError(chain, CString(kSourcePath), line, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* raise(CWindowRenderer* target, const char* event, CAttrMap& args, int line)
{
    if (CErrorTrace* chain = target->runEvent(CString(event), args))
        return appendError(chain, CString(kSourcePath), line, g_emptyString, g_emptyString);
    return nullptr;
}

// The key code of one unit: Backspace, Tab, Return and Escape first, then Ctrl with a letter.
int32_t keyCode(char16_t unit, bool ctrl)
{
    switch (unit) {
    case 8:
        return 0x7F04;
    case 9:
        return 0x7F05;
    case 13:
        return 0x7F06;
    case 27:
        return 0x7F01;
    default:
        break;
    }
    // With Ctrl held a letter arrives as a control character. Adding 64 gives the capital letter:
    // Ctrl+A arrives as 1 and is reported as 65, Ctrl+Z as 26 and is reported as 90.
    if (ctrl && unit >= 1 && unit <= 26)
        return unit + 64;
    return unit;
}

CErrorTrace* translateKey(uint32_t message, uintptr_t virtualKey, CWindowRenderer* renderer)
{
    // One byte for each of the 256 virtual keys, the size the keyboard state call fills.
    uint8_t state[256];
    platform::readKeyboardState(state);
    char16_t units[8] = {};
    // A positive count is the number of units. A negative one stands for a dead key that waits for
    // its letter and raises nothing; zero means a key without text, which is looked up in the
    // table.
    int count = platform::toUnicode(static_cast<uint32_t>(virtualKey), 0, state, units, 8, 0);
    if (count < 0)
        return nullptr;
    if (count == 0) {
        const SpecialKey* key = kSpecialKeys;
        while (key->virtualKey != 0 && uintptr_t(key->virtualKey) != virtualKey)
            ++key;
        // The search stopped at the end entry: the key has neither text nor a code and gives no
        // event.
        if (key->virtualKey == 0)
            return nullptr;
        // The code goes through the loop below like a typed unit. keyCode leaves it unchanged, as
        // the table's codes lie far above 26 and 27.
        units[0] = static_cast<char16_t>(key->code);
        count = 1;
    }
    const bool alt = platform::isKeyDown(platform::kKeyMenu);
    const bool ctrl = platform::isKeyDown(platform::kKeyControl);
    const bool shift = platform::isKeyDown(platform::kKeyShift);
    const char* event = message == CWindowProc::kMessageKeyDown ? "key-press" : "key-release";
    for (int i = 0; i < count && i < 8; ++i) {
        CAttrMap args;
        setInt(args, "is-alt", alt);
        setInt(args, "is-ctrl", ctrl);
        setInt(args, "is-shift", shift);
        setInt(args, "keycode", keyCode(units[i], ctrl));
        if (CErrorTrace* chain = raise(renderer, event, args, __LINE__))
            return chain;
    }
    return nullptr;
}

CErrorTrace* translateButton(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                             CWindowRenderer* renderer)
{
    const bool extra = message >= kExtraDown;
    // For 0x0206 the distance from kLeftDown is 5: 5 % 3 = 2 is a double click and 5 / 3 = 1 picks
    // 'R'. The extra buttons share one group of three, so only the step is computed for them.
    const uint32_t step = (message - (extra ? kExtraDown : kLeftDown)) % 3; // down, up, double click
    const char buttons[] = {'L', 'R', 'M'};
    const char button = extra ? 'X' : buttons[(message - kLeftDown) / 3];
    platform::PixelRect rect;
    platform::getWindowRect(window, rect);
    CAttrMap args;
    // The message gives client coordinates; adding the window's corner makes them screen
    // coordinates, so 25 in a window at 300 becomes 325. This relies on the client area starting
    // at the window's corner.
    setInt(args, "x", rect.left + low16(lParam));
    setInt(args, "y", rect.top + high16(lParam));
    if (extra) {
        setInt(args, "is-ctrl", (wParam & kFlagControl) != 0);
        setInt(args, "is-shift", (wParam & kFlagShift) != 0);
        // The numbering is the reverse of the system's here and in "xbutton" below, so the two
        // agree with each other.
        setInt(args, "is-xbutton1", (wParam & kFlagExtra2) != 0);
        setInt(args, "is-xbutton2", (wParam & kFlagExtra1) != 0);
        // The upper half of wParam names the extra button. The mask undoes the sign extension of
        // high16; a value other than 1 or 2 leaves "xbutton" out of the record.
        const int32_t which = high16(static_cast<intptr_t>(wParam)) & 0xFFFF;
        if (which == 1 || which == 2)
            setInt(args, "xbutton", which == 1 ? 2 : 1);
    } else {
        setInt(args, "is-button-l", (wParam & kFlagLeft) != 0);
        setInt(args, "is-button-r", (wParam & kFlagRight) != 0);
        setInt(args, "is-alt", platform::isKeyDown(platform::kKeyMenu));
        setInt(args, "is-ctrl", (wParam & kFlagControl) != 0);
        setInt(args, "is-shift", (wParam & kFlagShift) != 0);
    }
    // The letter is stored as its character code, for example 76 for 'L'.
    setInt(args, "button", button);
    // The system sends a double click in place of the second press, so step 2 counts as down too.
    // Otherwise a quick second click would arrive as a release without a press.
    const bool down = step != 1;
    setInt(args, "is-button-down", down);
    setInt(args, "is-double-click", step == 2);
    // A window that a modal window blocks does not take the focus: the press hands it to the modal
    // window (CWindowRenderer's press handling).
    if (down && focusOnClick && !extra && !renderer->getAttrBool("is-blocked"))
        platform::setFocusWindow(renderer->windowHandle);
    return raise(renderer, extra ? "mouse-xbutton" : "mouse-button", args, __LINE__);
}

// Shared by moves and the wheel. The message flags cover the buttons, Ctrl and Shift but have no
// bit for Alt, so Alt is asked from the keyboard.
void addPointerState(CAttrMap& args, uintptr_t wParam)
{
    setInt(args, "is-button-l", (wParam & kFlagLeft) != 0);
    setInt(args, "is-button-r", (wParam & kFlagRight) != 0);
    setInt(args, "is-button-m", (wParam & kFlagMiddle) != 0);
    setInt(args, "is-alt", platform::isKeyDown(platform::kKeyMenu));
    setInt(args, "is-ctrl", (wParam & kFlagControl) != 0);
    setInt(args, "is-shift", (wParam & kFlagShift) != 0);
}

CErrorTrace* translatePaint(platform::WindowHandle window, uintptr_t wParam, CWindowRenderer* renderer)
{
    // The update rectangle comes with the paint (each extra question is a request to Wine's server);
    // a context given with the message leaves the region as it is, so it is asked for.
    platform::PixelRect update;
    platform::PaintState state;
    // A context that came in wParam belongs to the sender, so only a paint begun here is ended
    // here.
    const bool begun = wParam == 0;
    platform::DeviceContext context = nullptr;
    if (begun) {
        context = platform::beginPaint(window, state);
        if (context == nullptr)
            return nullptr;
        update = platform::paintRect(state);
        if (update.isEmpty()) {
            // Even with nothing to draw, a successful beginPaint needs its endPaint.
            platform::endPaint(window, state);
            return nullptr;
        }
    } else {
        if (!platform::getUpdateRect(window, update))
            return nullptr;
        context = reinterpret_cast<platform::DeviceContext>(wParam);
    }
    // The reset comes before the clip, so that the clip's 0, 0 means the window's corner also on a
    // context that arrived with another origin.
    platform::setContextOrigin(context, 0, 0);
    double width = 0.0, height = 0.0;
    renderer->getContentSize(width, height);
    platform::intersectContextClip(
        context, platform::PixelRect{0, 0, roundHalfAwayToInt32(width), roundHalfAwayToInt32(height)});
    // The event's record carries only integers, so the context travels in the renderer. One from
    // beginPaint is valid only until endPaint below.
    renderer->paintDC = context;
    CAttrMap args;
    setInt(args, "x", update.left);
    setInt(args, "y", update.top);
    setInt(args, "width", update.right - update.left);
    setInt(args, "height", update.bottom - update.top);
    // The chain is kept and not returned at once, so that endPaint also runs after a failed paint.
    CErrorTrace* chain = raise(renderer, "paint", args, __LINE__);
    if (begun)
        platform::endPaint(window, state);
    return chain;
}

// wParam is the window that gets the focus, or null if there is none. Without shared data none of
// the exceptions can be tested and the event is always raised.
CErrorTrace* translateFocusLoss(uintptr_t wParam, CWindowRenderer* renderer)
{
    CWindowSharedData* shared = renderer->sharedData.resolve();
    if (shared != nullptr) {
        CWindowRenderer* lastPress = shared->getLastPressWindow();
        if (lastPress != nullptr && lastPress->isHelperWindow)
            return nullptr;
        const platform::WindowHandle focused = reinterpret_cast<platform::WindowHandle>(wParam);
        // The modal window that blocks this one takes the focus at a press here (CWindowRenderer's
        // press handling): the blocked window's views keep theirs, as they take no input meanwhile.
        CWindowRenderer* modal = renderer->getAttrBool("is-blocked") ? shared->findModalWindow() : nullptr;
        if (modal != nullptr && focused != nullptr && modal->windowHandle == focused)
            return nullptr;
        for (int i = 0; i < shared->windows.count(); ++i) {
            // The list holds paths, not pointers; an entry that no longer leads to a renderer is
            // skipped.
            CWindowRenderer* other = dynamic_cast<CWindowRenderer*>(shared->findObjectByPath(*shared->windows.at(i)));
            if (other == nullptr || other->outerWindow != focused)
                continue;
            if (other->isHelperWindow)
                return nullptr;
            break;
        }
    }
    return raise(renderer, "focus-lost", __LINE__);
}

// Moves, buttons, the wheel, the leave notice and keys.
bool isInputMessage(uint32_t message)
{
    // Paint, close, activation and focus messages are left out, so they are still translated after
    // the input was closed. Another input message handled below has to be added here as well.
    return message == kMouseMove || message == kMouseWheel || message == kMouseLeave ||
           message == CWindowProc::kMessageKeyDown || message == CWindowProc::kMessageKeyUp || message == kKeyDown ||
           (message >= kLeftDown && message <= kMiddleDoubleClick) ||
           (message >= kExtraDown && message <= kExtraDoubleClick);
}

} // namespace

intptr_t CWindowProc::uiWindowProc(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                   intptr_t secondParam)
{
    // Answered before the renderer lookup, so it also holds for a window that has none yet.
    if (message == kEraseBackground)
        return 0;
    // Both objects last until the return, so they span the event handlers and the logging of
    // errors.
    CFloatGuard guard;
    CEntryScope entry;
    CWindowRenderer* renderer = static_cast<CWindowRenderer*>(platform::windowUserData(window));
    if (renderer == nullptr)
        return platform::defaultWindowProc(window, message, firstParam, secondParam);
    // Handlers that read uiClock, such as CWindowOpener::openPopup for its request time, get the
    // time of this message.
    refreshUiClock();
    intptr_t result = 0;
    if (CErrorTrace* chain = translateWindowMessage(window, message, firstParam, secondParam, renderer, result)) {
        logErrors(chain);
        delete chain;
    }
    return result;
}

CErrorTrace* CWindowProc::translateWindowMessage(platform::WindowHandle window, uint32_t message, uintptr_t firstParam,
                                                 intptr_t secondParam, CWindowRenderer* renderer, intptr_t& result)
{
    // Input that comes after the host closed the editor acts on nothing, whatever still stands.
    if (renderer->isInputClosed && isInputMessage(message))
        return nullptr;
    switch (message) {
    case kActivate:
        // The upper half of wParam tells whether the window is minimized and is masked off:
        // 0x00010000 is a deactivation although the value is not 0.
        return raise(renderer, (firstParam & 0xFFFF) != 0 ? "activate-window" : "deactivate-window", __LINE__);
    case kKillFocus:
        return translateFocusLoss(firstParam, renderer);
    case kPaint:
        return translatePaint(window, firstParam, renderer);
    case kClose:
        return raise(renderer, "close-app", __LINE__);
    case kActivateApp: {
        if (firstParam != 0)
            return nullptr;
        CWindowSharedData* shared = renderer->sharedData.resolve();
        CWindowRenderer* popup = shared != nullptr ? shared->getPopupWindow() : nullptr;
        return popup != nullptr ? raise(popup, "close-window", __LINE__) : nullptr;
    }
    case kMouseMove: {
        // The system sends one leave notice per request. The flag avoids asking at each move, and
        // kMouseLeave clears it so that the next entry asks again.
        if (!renderer->isMouseTracked) {
            renderer->isMouseTracked = true;
            platform::trackMouseLeave(window);
        }
        platform::PixelRect rect;
        platform::getWindowRect(window, rect);
        CAttrMap args;
        setInt(args, "x", rect.left + low16(secondParam));
        setInt(args, "y", rect.top + high16(secondParam));
        addPointerState(args, firstParam);
        return raise(renderer, "mouse-move", args, __LINE__);
    }
    case kMouseWheel: {
        CAttrMap args;
        // Only the direction is passed on: 120 and 240 both give 1. Unlike the other mouse
        // messages, the wheel's position is already in screen coordinates, so no window corner is
        // added.
        setInt(args, "delta", high16(static_cast<intptr_t>(firstParam)) > 0 ? 1 : -1);
        setInt(args, "x", low16(secondParam));
        setInt(args, "y", high16(secondParam));
        addPointerState(args, firstParam);
        return raise(renderer, "mouse-wheel", args, __LINE__);
    }
    case kMouseLeave:
        // Cleared before the event, so that tracking starts again at the next move even if a
        // handler fails.
        renderer->isMouseTracked = false;
        return raise(renderer, "mouse-exit", __LINE__);
    case kMessageKeyDown:
    case kMessageKeyUp:
        return translateKey(message, firstParam, renderer);
    // The key is passed on as kMessageKeyDown, because translateKey names any other message
    // "key-release".
    case kKeyDown:
        // The keyboard hook takes the keys while a view holds the key focus; without one, Escape
        // and Return still reach the window as the system sends them (a message's buttons answer
        // them).
        if (firstParam == uintptr_t(platform::kKeyEscape) || firstParam == uintptr_t(platform::kKeyReturn))
            return translateKey(kMessageKeyDown, firstParam, renderer);
        break;
    default:
        break;
    }
    if ((message >= kLeftDown && message <= kMiddleDoubleClick) ||
        (message >= kExtraDown && message <= kExtraDoubleClick))
        return translateButton(window, message, firstParam, secondParam, renderer);
    result = platform::defaultWindowProc(window, message, firstParam, secondParam);
    return nullptr;
}

} // namespace qor
