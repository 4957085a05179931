// CHIDInfo: the pointer and key state that all windows of one editor share (a field of the
// window shared data). Positions are screen pixels. framePointerX/Y is the position that drag
// movement is measured against: every render pass copies the pointer position into it.
//
// Threading: the editor's thread only.
#pragma once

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

} // namespace qor
