// CHIDInfoUpdateHandler: an object told when the program itself has moved the pointer (so that a
// drag measures no movement from the jump). A handler enters itself in the shared pointer state's
// list (CHIDInfo::updateHandlers) and leaves it before it is destroyed.
#pragma once

namespace qor {

class CHIDInfoUpdateHandler {
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    // Called after the program moved the pointer; the new position is already in the state.
    virtual void onCursorPosSet() = 0;
};

} // namespace qor
