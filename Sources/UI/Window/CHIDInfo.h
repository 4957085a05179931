// CHIDInfo: the pointer and key state that all windows of one editor share (a field of the
// window shared data). Positions are screen pixels. framePointerX/Y is the position that drag
// movement is measured against: every render pass copies the pointer position into it.
//
// The three operations below fill it: from the system, or from the argument record of a window
// event before input dispatch acts on the event.
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CAttrMap.h"
#include "Core/CPtrArray.h"

namespace qor {

struct CHIDInfo {
    double pointerX = 0.0;
    double pointerY = 0.0;
    double framePointerX = 0.0;
    double framePointerY = 0.0;
    bool isAlt = false;
    bool isCtrl = false;
    bool isPointerVisible = true;
    bool isButtonL = false;
    bool isButtonR = false;
    bool isShift = false;
    // CHIDInfoUpdateHandler*, not owned, told in list order after every programmatic pointer move.
    CPtrArray updateHandlers;
};

// The pointer-warp flag (process-wide): set when the program moved the pointer and asked that the
// move it causes be ignored; the next "mouse-move" of any window renderer is then dropped and the
// flag cleared. Editor threads only.
bool& pointerWarpFlag();

// The live state: with readPointer the pointer position (GetCursorPos); always Alt, Ctrl, the left
// and right buttons (physical, not swapped) and Shift as held now; with both flags the frame
// pointer follows the pointer.
void readHIDState(CHIDInfo& info, bool readPointer, bool setFramePointer);
// From a mouse event's record: "x", "y" (reals), "is-button-l", "is-button-r", "is-alt", "is-ctrl",
// "is-shift"; the frame pointer follows. A missing attribute is inserted empty and counts as 0.
void parseHIDButtons(CHIDInfo& info, CAttrMap& args);
// From a key event's record: "is-alt", "is-ctrl", "is-shift"; the pointer and buttons stay.
void parseHIDModifiers(CHIDInfo& info, CAttrMap& args);

} // namespace qor
