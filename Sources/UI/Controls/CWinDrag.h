// CWinDrag ("ui:window-drag"): the root view of every window, a frame (CFrame.h) that moves its
// whole window while the left button drags it. Whether it may is the root view's
// "is-window-draggable" (read at init): the main window, inside the host's window, never moves.
//
// A press runs the view commands of "mouse-press" and, on a draggable window whose renderer the
// root view's "window" names, starts the drag: the window's "actual-x"/"actual-y" and the pointer's
// screen position (the window shared data's pointer state) are taken as the start. Every move
// while dragging runs the "mouse-move" commands and sets the renderer's "x" and "y" to the start
// plus the pointer's movement since the press. A release runs the "mouse-release" commands, ends
// the drag and keeps the window on its monitor ("constrain-window"); a cancel (the release went
// elsewhere, or the window was blocked since the press) ends the drag the same way, then runs the
// "mouse-cancel" commands. Without a press, moves do nothing at all, not even their view commands.
//
// Threading: the window's thread.
#pragma once

#include "CFrame.h"

#include "Core/CTarget.h"

namespace qor {

class CWinDrag : public CFrame {
public:
    CWinDrag() = default;

    static CObject* create(CObjectClass* record);
    // CView's names; its "mouse-press", "mouse-move" and "mouse-release" reach the drag.
    static void registerHandlers(CObjectClass* record);

    CErrorTrace* init() override;

    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancel() override;

    bool isWindowDraggable = false;
    bool isDragging = false;
    double startX = 0.0; // the window's position at the press, screen pixels
    double startY = 0.0;
    double anchorX = 0.0; // the pointer's screen position at the press
    double anchorY = 0.0;
    CTarget<CObject> windowTarget; // the renderer named by the root view's "window"

protected:
    // The pointer's screen position from the window shared data (0, 0 without one).
    void pointerPosition(double& x, double& y);
    // The end of a release or a cancel: the drag stops and the window is kept on its monitor.
    CErrorTrace* endDrag();
};

} // namespace qor
