/*
 * Fills the shared pointer and key state either from the system as it is now or from the
 * attributes of an event. Both event paths read the modifiers through one helper; the mouse path
 * also replaces position and buttons, then sets the frame pointer equal to the pointer, so
 * movement measured from it starts at zero.
 */
#include "CHIDInfo.h"

#include "Core/Platform/PlatformInput.h"
#include "Core/Platform/PlatformUIWindow.h"

namespace qor {

namespace {

bool flagOf(CAttrMap& args, const char* name)
{
    return args[CString(name)].getBool(false);
}

void readModifiers(CHIDInfo& info, CAttrMap& args)
{
    info.isAlt = flagOf(args, "is-alt");
    info.isCtrl = flagOf(args, "is-ctrl");
    info.isShift = flagOf(args, "is-shift");
}

} // namespace

bool& pointerWarpFlag()
{
    static bool flag = false;
    return flag;
}

void readHIDState(CHIDInfo& info, bool readPointer, bool setFramePointer)
{
    if (readPointer) {
        int32_t x = 0, y = 0;
        // A failed query keeps the last known position, and the frame pointer below then takes
        // that older position.
        if (platform::getCursorPos(x, y)) {
            info.pointerX = x;
            info.pointerY = y;
        }
    }
    info.isAlt = platform::isKeyDownNow(platform::kKeyMenu);
    info.isCtrl = platform::isKeyDownNow(platform::kKeyControl);
    info.isButtonL = platform::isKeyDownNow(platform::kKeyLButton);
    info.isButtonR = platform::isKeyDownNow(platform::kKeyRButton);
    info.isShift = platform::isKeyDownNow(platform::kKeyShift);
    if (readPointer && setFramePointer) {
        info.framePointerX = info.pointerX;
        info.framePointerY = info.pointerY;
    }
}

void parseHIDButtons(CHIDInfo& info, CAttrMap& args)
{
    info.pointerX = args[CString("x")].getDouble(0.0);
    info.pointerY = args[CString("y")].getDouble(0.0);
    info.isButtonL = flagOf(args, "is-button-l");
    info.isButtonR = flagOf(args, "is-button-r");
    readModifiers(info, args);
    // Copied only after both coordinates have been read, since the new values are the ones to
    // follow.
    info.framePointerX = info.pointerX;
    info.framePointerY = info.pointerY;
}

void parseHIDModifiers(CHIDInfo& info, CAttrMap& args)
{
    readModifiers(info, args);
}

} // namespace qor
