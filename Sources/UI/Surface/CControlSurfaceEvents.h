// CControlSurfaceEvents: the registered attributes and commands of the control surface.
//
// Attributes: "is-crosshair-shown" (repaint on a change), "is-slider-mode" (a change forces the
// area through the next layout pass), "ui-style-shadow-hidden" (repaint every time) and
// "update-fps" (creates, retunes or releases the update timer child "update-timer", made from the
// template that "timer-tag" names; its "tick" runs "update-timer" only while a press holds it
// bound, so the timer alone sends nothing).
//
// Commands: "auto-scroll-timer", "copy-group" {"text": group number from 1}, "min-max-update"
// {"sender"}, "reset", "sel-next", "sel-prev", "unhold-timer" and "update-timer". Each failure
// carries this class's location.
//
// Auto-scroll: after the points changed (onPointsChanged) the scroller base views ("scroller-base-
// view-x", "-y") are moved, by 15 % of the way a tick of the 60 fps "auto-scroll-timer", until the
// selected points and the current point are in view; nothing in slider mode, for a surface
// narrower or lower than 0.1 pixel, or without such views.
//
// Threading: the editor's thread only.
#pragma once

#include "CControlSurfaceBase.h"

namespace qor {

class CControlSurfaceEvents : public CControlSurfaceBase {
public:
    // CView's names, then the four attributes and the commands above.
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] virtual CErrorTrace* attrIsCrosshairShown(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrIsSliderMode(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrUiStyleShadowHidden(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrUpdateFps(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onAutoScrollTimer();
    // Copies the current group of every editable, active layer's first bound parameter (count,
    // xy, x, y, bw, dyn, filter-mode, prev-filter-mode) into group "text" - 1. Only the groups 1
    // to the parameter's group count are taken; anything else copies nothing.
    [[nodiscard]] virtual CErrorTrace* onCopyGroup(CAttrMap& args);
    // Re-applies the position parameters of the layers whose range is the sender; an unknown
    // sender logs "Unable to find min/max object: %s" and succeeds.
    [[nodiscard]] virtual CErrorTrace* onMinMaxUpdate(CAttrMap& args);
    // Resets every bound parameter of every active layer to its default, all elements.
    [[nodiscard]] virtual CErrorTrace* onReset();
    // Step the current point (not in simple-xy mode).
    [[nodiscard]] virtual CErrorTrace* onSelNext();
    [[nodiscard]] virtual CErrorTrace* onSelPrev();
    [[nodiscard]] virtual CErrorTrace* onUnholdTimer();
    [[nodiscard]] virtual CErrorTrace* onUpdateTimer();

    // Starts the auto-scroll from the scroller views' present offsets.
    void onPointsChanged() override;
    // One smoothing step of both offsets towards their targets; clears autoScrollPending once
    // neither moves.
    [[nodiscard]] CErrorTrace* stepScrollOffsets();

    bool autoScrollPending = false;

protected:
    CControlSurfaceEvents() = default;
};

} // namespace qor
