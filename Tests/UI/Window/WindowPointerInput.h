// Pointer input as a window's renderer receives it from its window procedure: an event
// ("mouse-move", "mouse-button", ...) at a point of the window, in window pixels, with the given
// integer arguments ("button", "is-button-down", "is-button-l", ...).
//
// The mouse buttons as the system reports them at idle (platform::isMouseButtonDownNow) follow that
// input while a HeldTestButtons is alive: a press sent here holds its button until its release is
// sent, or until letGo() lets every button go without a message, as a release that never reaches
// the editor.
#pragma once

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CString.h"
#include "Core/Platform/PlatformInput.h"
#include "Core/CLogListener.h"
#include "Core/Platform/PlatformUIWindow.h"
#include "Core/Platform/PlatformWindow.h"
#include "UI/Window/CWindowRenderer.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace qor::test {

class HeldTestButtons {
public:
    HeldTestButtons()
    {
        letGo();
        platform::setMouseButtonHook(&isHeld);
    }
    ~HeldTestButtons() { platform::setMouseButtonHook(nullptr); }
    HeldTestButtons(const HeldTestButtons&) = delete;
    HeldTestButtons& operator=(const HeldTestButtons&) = delete;

    // Every button up, and no message says so.
    static void letGo()
    {
        for (bool& button : held())
            button = false;
    }
    // A press ('L', 'R', 'M' or 'X') or release of a button.
    static void set(int button, bool down)
    {
        switch (button) {
        case 'L':
            held()[0] = down;
            break;
        case 'R':
            held()[1] = down;
            break;
        case 'M':
            held()[2] = down;
            break;
        case 'X':
            held()[3] = down;
            held()[4] = down;
            break;
        default:
            break;
        }
    }

private:
    static bool (&held())[5]
    {
        static bool buttons[5] = {};
        return buttons;
    }
    static bool isHeld(platform::MouseButton button) { return held()[static_cast<int>(button)]; }
};

[[nodiscard]] inline CErrorTrace* sendPointerInput(CWindowRenderer& renderer, const char* event, double x, double y,
                                                   std::initializer_list<std::pair<const char*, int>> ints)
{
    if (CErrorTrace* chain = renderer.updateActualPosition())
        return chain;
    CAttrMap args;
    args[CString("x")].setDouble(renderer.actualX + x);
    args[CString("y")].setDouble(renderer.actualY + y);
    int button = 0;
    bool down = false;
    for (const auto& [name, value] : ints) {
        args[CString(name)].setInt(value);
        if (std::strcmp(name, "button") == 0)
            button = value;
        else if (std::strcmp(name, "is-button-down") == 0)
            down = value != 0;
    }
    if (std::strcmp(event, "mouse-button") == 0 || std::strcmp(event, "mouse-xbutton") == 0)
        HeldTestButtons::set(button, down);
    return renderer.runEvent(CString(event), args);
}

// The system's pointer put at a point of the window (window pixels), as the user's hand puts it
// where the test's press comes, and the move it makes handled. A drag that hides the pointer keeps
// it over the dragged view; under Windows a pointer pulled in from elsewhere would make a move of
// its own with the buttons up, which ends the test's press.
inline void placeSystemPointer(CWindowRenderer& window, double x, double y)
{
    logErrorsAndDelete(window.updateActualPosition());
    platform::setCursorPos(int32_t(std::lround(window.actualX + x)), int32_t(std::lround(window.actualY + y)));
    for (int i = 0; i < 4; ++i)
        platform::pumpThreadMessages();
}

} // namespace qor::test
