// CKnob ("ui:knob"): the rotary control. It shows the normalised value (0..1) of one element of
// its "ui-param" child as a frame of its image set's current range (a film strip) and turns
// presses, drags and wheel turns into edits through its "ui-param-controller" child
// (CUIParamController); it never changes a value itself.
//
// Geometry (on layout): centre (W x "center-x", H x "center-y"), inner radius W x "inner-radius",
// outer radius W x "outer-radius". A press inside the inner circle (or forwarded by a level meter)
// starts a relative drag; a press on the ring (the inner circle included, the outer circle
// excluded) starts a relative drag too, or, with the global setting "radial-knob-mode", an
// absolute move to the pointer's angle; a double-click resets the element instead; a press
// outside does nothing. Angles: t = atan2(dy, dx) / 2 pi + 0.5 (0 left, 0.25 up, 0.5 right); the
// value range runs clockwise from "zone-start" through t = 0/1 to "zone-end"; a pointer in the
// gap between them snaps to the nearer end (the middle to 1).
//
// Painting: frame rangeFirst + (rangeLast - rangeFirst) x value (clamped, rounded half away from
// zero); every layer of the frame tinted by its slot of the knob's three image slots: 0 the
// knob's colour, 1 its colour with "Indicator", 2 "/" and the colour name that the colour swatch
// ("color-swatch") holds for "color-index" ("/" alone without an entry). A range name the image
// set lacks logs "Range not found <name>" at every paint. A knob without an image set, a frame or
// a swatch draws nothing of what is missing.
//
// Linked knobs ("linked-knob": blank-separated paths from the knob's parent to wrapper views whose
// ".knob-base" is a knob): in link mode (Ctrl with the left button, or the right button) a drag,
// a radial move or a double-click acts on them too, and Ctrl with the wheel steps them; a right
// drag with Ctrl moves them the other way ("is-link-inversed" swaps the Ctrl condition). A drag is
// one gesture from its press to its release whatever the keys do meanwhile: Ctrl let go of stops
// the linked knobs, Ctrl pressed again (or the inversion changing) has them follow again from where
// they are, and every knob the drag moved ends its edit at the release, so the host hears one
// begin ... end per parameter and the drag is one undo step.
// Multichange: Alt at a press shows the view "knob-multichange" (state "show"), lists one item per
// entry "name;number" of the value list "active-audio-groups" in its child ".items" (template
// "multichange-item-tag", attributes "group-name" and "value") and moves those groups together.
//
// Labels: while hovered, with the global setting "show-knob-labels", the child ".knob-labels" gets
// the view state "show" (leaving always unsets it, also while disabled).
//
// An inactive parameter or a negative "element" disables the knob: no input is taken then, except
// that a gesture begun before ends on its release or cancel, which also hides the labels, and
// that leaving hides them; a disabled knob shows none.
// Errors of callees are returned with this class's location line; update-handler hooks log them.
// Threading: the editor's thread only.
#pragma once

#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/View/CView.h"

#include "Core/CTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qor {

class CColorSwatch;
class CGlobalSettings;
class CKnobLabels;
class CStringArray;
class CUIParam;
class CUIParamController;

class CKnob : public CView, public CUIParamUpdateHandler {
public:
    // Value changes at or below this are not redrawn.
    static constexpr double kEpsilon = 2.220446049250313e-16;

    CKnob() = default;
    ~CKnob() override;

    static CObject* create(CObjectClass* record);
    // CView's names, then the attribute "element".
    static void registerHandlers(CObjectClass* record);

    // CView::init, then the configuration and the three image slots.
    CErrorTrace* init() override;
    // CView::initChilds, then the controller child (required), the labels and multichange links
    // and the disabled state.
    CErrorTrace* initChilds() override;
    CErrorTrace* handleViewAreaUpdate(const CRealRect& total, const CRealRect& clip) override;
    void paint() override;

    [[nodiscard]] virtual CErrorTrace* attrElement(CAttrValue& value);

    // --- update handler ------------------------------------------------------------------------
    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    // --- pointer ---------------------------------------------------------------------------------
    [[nodiscard]] CErrorTrace* onMouseEnter() override;
    [[nodiscard]] CErrorTrace* onMouseExit() override;
    [[nodiscard]] CErrorTrace* onMouseMove(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePress(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMousePressR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseRelease(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseReleaseR(CAttrMap& args) override;
    [[nodiscard]] CErrorTrace* onMouseCancel() override;
    [[nodiscard]] CErrorTrace* onMouseCancelR() override;
    [[nodiscard]] CErrorTrace* onMouseWheel(CAttrMap& args) override;

    // The value position (0..1) of a pointer point in view pixels, by its angle about the centre.
    double radialPosition(double x, double y) const;
    // The frame that paint draws for the current value; -1 when there is no range.
    int32_t frameForValue() const;

    // --- linked knobs and multichange --------------------------------------------------------------
    // Builds the links from "linked-knob" once (nothing while any exist).
    void updateLinkedKnobs();
    // The linked knobs that resolve now, in list order.
    std::vector<CKnob*> resolvedLinkedKnobs();
    // The gesture serials of the linked knobs that resolve now, in list order.
    std::vector<uint32_t> linkedGestureSerials();
    // Ends the linked knobs' edits of the ending gesture (gesture: this knob's serial then;
    // linkedGestures: the linked knobs' serials then), leaving alone a linked knob whose serial has
    // moved since; false when a press on this knob started the next gesture meanwhile, which the
    // rest of the end leaves alone.
    bool endLinkedEdits(uint32_t gesture, const std::vector<uint32_t>& linkedGestures);
    void setLinkMode(bool on, double x, double y, bool isDoubleClick);
    // Ends this knob's part of a linked gesture (and, when it is linked itself, its linked knobs').
    void endEdit();
    // What every end of a drag does first: the drag and its edit end, the value is re-read and the
    // linked knobs the drag took part (following now or let go of) end theirs. linkedGestures: the
    // linked knobs' serials at the start. False when a press the host let in meanwhile started the
    // next gesture, which the rest of the end leaves alone.
    bool endOwnPart(std::vector<uint32_t>& linkedGestures);
    // Ends the drag on a release or cancel, or, when one arrives inside a move's edits, once the
    // move is done.
    [[nodiscard]] CErrorTrace* endGestureOrWait();
    // A pointer move of a drag as the move handler reads it.
    struct CMove {
        int32_t button = 0;
        bool shift = false;
        bool ctrl = false;
        bool buttonL = false;
        bool buttonR = false;
        double x = 0.0;
        double y = 0.0;
    };
    // One move of the drag: link mode and the linked knobs' multichange views follow the keys, then
    // applyMove.
    [[nodiscard]] CErrorTrace* followMove(const CMove& move);
    // The drag of one move: this knob's, then its linked knobs'.
    void applyMove(bool fine, bool invert, double x, double y);
    [[nodiscard]] CErrorTrace* showMultichange(bool on);
    [[nodiscard]] CErrorTrace* updateMultichangeItems();
    // The items of the multichange view: group names and the element's value text in each.
    [[nodiscard]] CErrorTrace* collectMultichangeItems(CStringArray& names, CStringArray& values);

    double centerX = 0.0;
    double centerY = 0.0;
    int32_t dragState = 0;
    CTarget<CColorSwatch> colorSwatch;
    int32_t colorIndex = 0;
    double value = 0.0;
    int32_t imagePosX = 0;
    int32_t imagePosY = 0;
    double centerPxX = 0.0;
    double centerPxY = 0.0;
    double innerRadiusPx = 0.0;
    double outerRadiusPx = 0.0;
    int32_t rangeFirst = 0;
    int32_t rangeLast = -1;
    int32_t element = 0;
    CTarget<CGlobalSettings> globalSettings;
    double innerRadius = 0.0;
    bool isLinkInversed = false;
    bool isMultichangeShown = false;
    bool linkInvertLatch = false;
    bool isLinked = false;
    // Link mode was let go of during the drag: the linked knobs it started keep their edits open
    // until the gesture ends.
    bool linkedEditsHeld = false;
    // A move's edits are under way: the host may run the editor while it hears of them. A move
    // that arrives then waits (moveWaits, latestMove: only the latest counts) and is applied once
    // the edits return; a release or cancel waits (gestureEndWaits) until the moves are applied,
    // then ends the gesture.
    bool isMoveApplying = false;
    bool moveWaits = false;
    CMove latestMove;
    bool gestureEndWaits = false;
    // Counts the knob's presses and the drags its linked knob started on it. The host may run the
    // editor while it hears a gesture's end, and a press it lets in there starts the next gesture:
    // once the count moved, the end of the old one leaves the knob and its linked knobs alone.
    uint32_t gestureSerial = 0;
    CTarget<CKnobLabels> knobLabels; // the child ".knob-labels"; shown on hover
    CTarget<CView> multichangeView;
    std::vector<std::unique_ptr<CTarget<CKnob>>> linkedKnobs;
    double outerRadius = 0.0;
    CUIParam* uiParam = nullptr;              // not owned
    CUIParamController* controller = nullptr; // not owned, a child
    double zoneStart = 0.0;
    double zoneEnd = 0.0;

private:
    // Disabled while the bound parameter is inactive or the element is negative.
    CErrorTrace* updateDisabled();
    bool radialMode();
    // The current range name: the view state's, else "image-set-range".
    const CString& currentRangeName() const;
    CErrorTrace* rereadValue();
    CErrorTrace* pressAt(CAttrMap& args, bool right);
    // What a release or a cancel does, whether or not the knob is disabled: the drag ends (the
    // controller's edit closes), the value is re-read, linked knobs end their part and the
    // multichange view is hidden, the linked knobs' with it; a disabled knob hides its labels.
    CErrorTrace* endGesture();
    // Unsets the state "show" of the labels (none: nothing).
    CErrorTrace* hideLabels();
};

} // namespace qor
