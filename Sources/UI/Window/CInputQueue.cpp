#include "CInputQueue.h"

#include "CHIDInfo.h"
#include "CKeyboardHook.h"
#include "CPointerGrab.h"
#include "CWindowRenderer.h"
#include "CWindowSharedData.h"
#include "UiClock.h"

#include "Core/CEntryScope.h"
#include "Core/CFloatGuard.h"
#include "Core/CHostCallScope.h"
#include "Core/CLogListener.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace qor {

namespace {

struct CWaitingInput {
    platform::WindowHandle window;
    const char* event;
    std::vector<std::pair<CString, int32_t>> args;
    CInputQueue::Target target;
    // The system's pointer was handled as it came (CPointerGrab): raised, the drag only measures.
    bool isPointerHandled = false;
    // The pointer was put elsewhere as it came: a later move must not take this one's place.
    bool keepsPlace = false;
};

thread_local std::deque<CWaitingInput> t_waiting;
// The move that the system makes of a pointer put elsewhere as input came is not the user's.
thread_local bool t_ignoreArrivingMove = false;
// The raising is deferred once, to the end of the caller of the host's call, and runs until none waits.
thread_local bool t_raiseDeferred = false;

constexpr char kMouseMove[] = "mouse-move";
constexpr char kMouseButton[] = "mouse-button";
constexpr int32_t kButtonNone = '?';
constexpr int32_t kEscapeCode = 0x7F01;

bool isPosition(const CString& name)
{
    return name == "x" || name == "y";
}

// Whether a move may take the place of the waiting one: the same window, buttons and modifiers.
bool isSameMoveBut(const CWaitingInput& waiting, const CWaitingInput& move)
{
    if (waiting.window != move.window || waiting.keepsPlace || waiting.isPointerHandled != move.isPointerHandled ||
        std::strcmp(waiting.event, kMouseMove) != 0 || std::strcmp(move.event, kMouseMove) != 0 ||
        waiting.args.size() != move.args.size())
        return false;
    for (size_t i = 0; i < move.args.size(); ++i) {
        if (waiting.args[i].first != move.args[i].first)
            return false;
        if (!isPosition(move.args[i].first) && waiting.args[i].second != move.args[i].second)
            return false;
    }
    return true;
}

int32_t valueOf(const CWaitingInput& input, const char* name)
{
    for (const auto& [key, value] : input.args) {
        if (key == name)
            return value;
    }
    return 0;
}

int32_t pressedButtonOf(platform::WindowHandle window)
{
    auto* renderer = static_cast<CWindowRenderer*>(platform::windowUserData(window));
    CWindowSharedData* shared = renderer != nullptr ? renderer->sharedData.resolve() : nullptr;
    return shared != nullptr ? shared->pressedButton : kButtonNone;
}

// The buttons the system holds now, as "held-now" gives them.
int32_t heldButtonsNow()
{
    struct Button {
        platform::MouseButton button;
        int32_t code;
    };
    static constexpr Button kButtons[] = {{platform::MouseButton::Left, 'L'},
                                          {platform::MouseButton::Right, 'R'},
                                          {platform::MouseButton::Middle, 'M'},
                                          {platform::MouseButton::Extra1, 'X'},
                                          {platform::MouseButton::Extra2, 'X'}};
    int32_t held = 0;
    for (const Button& entry : kButtons) {
        if (platform::isMouseButtonDownNow(entry.button))
            held |= CInputQueue::heldMask(entry.code);
    }
    return held;
}

// The pointer work of arriving input; false for a move that is not the user's (dropped).
bool handleArrivingPointer(CWaitingInput& input)
{
    // The drag whose pointer the arriving input moves, until a press or its release has come.
    CPointerGrab* grab = CPointerGrab::tracked();
    if (std::strcmp(input.event, kMouseMove) == 0) {
        if (t_ignoreArrivingMove) {
            t_ignoreArrivingMove = false;
            return false;
        }
        input.isPointerHandled = grab != nullptr;
        input.args.emplace_back(CString("held-now"), heldButtonsNow());
        return true;
    }
    if (std::strcmp(input.event, kMouseButton) != 0)
        return true;
    // A press of another button while one is held does nothing; any other press starts a gesture.
    const int32_t held = pressedButtonOf(input.window);
    const int32_t button = valueOf(input, "button");
    if (valueOf(input, "is-button-down") != 0) {
        if (held == kButtonNone || held == button)
            CPointerGrab::giveUp();
        return true;
    }
    if (held == kButtonNone || held != button)
        return true;
    // The hand let go: the pointer goes where the user takes it next, in the editor or out of it.
    platform::releaseCapture();
    if (grab != nullptr) {
        input.isPointerHandled = true;
        CPointerGrab::giveUp();
        if (grab->releaseArrived())
            t_ignoreArrivingMove = true;
    }
    return true;
}

// The renderer that a waiting event goes to now, or null when it is for no one.
CWindowRenderer* targetOf(const CWaitingInput& input)
{
    platform::WindowHandle window = input.window;
    if (input.target == CInputQueue::Target::KeyFocus) {
        const platform::WindowHandle keys = CKeyboardHook::boundWindow();
        if (keys != nullptr)
            window = keys;
        else if (valueOf(input, "keycode") != kEscapeCode || std::strcmp(input.event, "key-press") != 0)
            return nullptr;
    }
    auto* renderer = static_cast<CWindowRenderer*>(platform::windowUserData(window));
    return renderer != nullptr && !renderer->isInputClosed ? renderer : nullptr;
}

} // namespace

bool CInputQueue::mustWait()
{
    return CHostCallScope::isInside() || !t_waiting.empty();
}

bool CInputQueue::isWaiting()
{
    return !t_waiting.empty();
}

void CInputQueue::push(platform::WindowHandle window, const char* event, CAttrMap& args, Target target)
{
    CWaitingInput input{window, event, {}, target};
    for (auto it = args.begin(); it != args.end(); ++it)
        input.args.emplace_back(it->key, it->value.getInt(0));
    if (!handleArrivingPointer(input))
        return;
    const bool move = std::strcmp(event, kMouseMove) == 0;
    if (!t_waiting.empty() && isSameMoveBut(t_waiting.back(), input))
        t_waiting.back() = std::move(input);
    else
        t_waiting.push_back(std::move(input));
    if (move && t_waiting.back().isPointerHandled &&
        CPointerGrab::current()->wrapArrivingMove(valueOf(t_waiting.back(), "x"), valueOf(t_waiting.back(), "y"))) {
        t_waiting.back().keepsPlace = true;
        t_ignoreArrivingMove = true;
    }
    if (t_raiseDeferred)
        return;
    t_raiseDeferred = true;
    const int depth = CHostCallScope::isInside() ? CHostCallScope::callerDepth() : CEntryScope::depth();
    CEntryScope::runAtEndOf(depth, &CInputQueue::raiseWaiting, &t_waiting);
}

int32_t CInputQueue::heldMask(int32_t button)
{
    switch (button) {
    case 'L':
        return 1;
    case 'R':
        return 2;
    case 'M':
        return 4;
    case 'X':
        return 8;
    default:
        return 0;
    }
}

void CInputQueue::forget(platform::WindowHandle window)
{
    std::erase_if(t_waiting, [window](const CWaitingInput& input) { return input.window == window; });
}

void CInputQueue::raiseWaiting(void*)
{
    // Taken off before it runs: a host call inside it may queue more behind the rest, and the
    // editor may close (forgetting its windows' input) or the window go.
    while (!t_waiting.empty()) {
        CWaitingInput input = std::move(t_waiting.front());
        t_waiting.pop_front();
        CWindowRenderer* renderer = targetOf(input);
        if (renderer == nullptr)
            continue;
        CFloatGuard guard;
        refreshUiClock();
        CAttrMap args;
        for (const auto& [name, value] : input.args)
            args[name].setInt(value);
        CPointerGrab::setPointerMode(input.isPointerHandled ? CPointerGrab::PointerMode::HandledAtArrival
                                                            : CPointerGrab::PointerMode::LeftAlone);
        logErrorsAndDelete(renderer->runEvent(CString(input.event), args));
        CPointerGrab::setPointerMode(CPointerGrab::PointerMode::System);
    }
    t_raiseDeferred = false;
    // The system's move of a pointer put back as the input came has not come yet: the window
    // procedure passes it over when it comes, as after any pointer the editor puts elsewhere.
    if (t_ignoreArrivingMove) {
        t_ignoreArrivingMove = false;
        pointerWarpFlag() = true;
    }
}

} // namespace qor
