// CUIParamController ("ui:ui-param-controller"): the invisible child of a parameter control (knob,
// read-out) that turns the control's pointer gestures into normalised values (0..1) of the
// CUIParam named by "ui-param". The control forwards presses, moves, releases, wheel turns and
// double-clicks to the operations below; the controller draws nothing and takes no pointer input.
//
// The edited value of an element is value #1 when the parameter carries two values per element,
// else value #0. Element ranges: element or count -1 means elements 0 .. N-1, where N is the first
// stored value of "ui-param-count" (rounded half away from zero) when that parameter is named, else
// the parameter's element count; N is capped by the parameter's element count, and so is every
// range the controller works on, so an index read from a value never reaches past the parameter.
//
// Gestures: startDrag begins one (mode 0 scale about the values' centre, 1 relative, 2 absolute),
// drag/dragTo move it and finishDrag ends it. Values are always computed from the start values
// and the whole movement, then clamped to 0..1; each change of a relative drag, a scale, a wheel
// step names the value it moved from and how far it moved, also where the tracking stopped at an
// end (CCountedMove, CUIParam::setConvertedValues), so that one made while the editor's commands
// ahead of it still wait moves as far from what they leave. An absolute drag's values
// and the linked groups' are set as they are. The gesture's edit (CUIParam::beginEdit) opens at
// the first applied change and closes at finishDrag, so a press without movement sends nothing
// and one gesture is one undo step. A wheel step is an edit of its own; it is ignored while a drag
// edit is open and moves the start values of a pressed but unmoved gesture. With isGroupLinked the
// groups named by the value list "active-audio-groups" ("name;number", numbers from 1) follow the
// edited group by the same amount, each stopping at its own range end.
//
// "update-fps" n >= 1 makes a child timer "update-timer" (template "timer-tag"): moves then only
// record the latest value per element and each tick applies them; finishDrag flushes before the
// edit ends. Discrete values snap to whole plain values only on the immediate drag path.
//
// An edit left open when the controller is destroyed (a window closed during a drag) is not ended
// here: the parameter bridge removes its open transaction when the next one begins and at its own
// teardown. The editor's close ends a press still held as a cancel first
// (CWindowRenderer::cancelHeldPress), so that a drag it cuts short ends with its undo step.
//
// Registered names (after CView's): the attribute "update-fps", the commands "advance-scale"
// ("is-shift"), "finish-scale", "scale" ("scale", "element", "element-count"), "start-scale"
// ("element", "element-count") and "update-timer". Read once at init: "is-axis-zero",
// "use-first-element-reset".
//
// Threading: the editor's thread only.
#pragma once

#include "CIntArray.h"

#include "Audio/Link/CAudioInterfaceParamListener.h"
#include "UI/View/CDragInfo.h"
#include "UI/View/CView.h"

#include "Core/CMap.h"
#include "Core/CTarget.h"

#include <cstdint>
#include <vector>

namespace qor {

class CGlobalSettings;
class CUIParam;

class CUIParamController : public CView {
public:
    enum DragMode { MODE_SCALE = 0, MODE_RELATIVE = 1, MODE_ABSOLUTE = 2 };

    CUIParamController() = default;
    ~CUIParamController() override = default;

    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    // CView::init, then the flags read once and the global settings' link.
    CErrorTrace* init() override;

    // Registered names, in registration order.
    [[nodiscard]] virtual CErrorTrace* attrUpdateFps(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* onAdvanceScale(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onFinishScale();
    [[nodiscard]] virtual CErrorTrace* onScale(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onStartScale(CAttrMap& args);
    [[nodiscard]] virtual CErrorTrace* onUpdateTimer();

    // --- operations for the owning control -------------------------------------------------
    // linked: a controller whose running drag this one's pointer tracking follows (or null).
    void startDrag(int32_t mode, int32_t element, int32_t count, CUIParamController* linked);
    // startDrag that keeps the gesture's edit open when one is: the drag goes on from the values and
    // the pointer as they are now, and its changes stay in the same undo step and host gesture (a
    // linked knob that a modifier let go of and took again during its leader's drag).
    void restartDrag(int32_t mode, int32_t element, int32_t count, CUIParamController* linked);
    // A pointer move in relative or scale mode: fine scales the movement by the Shift factor,
    // invert reverses it, limit pins the tracking where a value leaves the range.
    void drag(bool fine, bool invert, bool limit);
    // A pointer move in absolute mode: every dragged element takes position (clamped to 0..1).
    void dragTo(double position);
    void finishDrag();
    // One wheel notch (delta +1 or -1) on elements element .. element+count-1 as its own edit.
    void applyWheel(double delta, int32_t element, int32_t count, bool fine);
    // Resets the elements to their defaults, each reset its own undo step.
    void resetElements(int32_t element, int32_t count);
    // Scales the elements about the centre of all values as one edit.
    void scaleValues(double factor, int32_t element, int32_t count);

    // The parameter, resolved on first use (null while "ui-param" names nothing usable).
    CUIParam* resolveParam();
    // N of the range rule (see the header comment).
    int32_t elementCount();

    double dragFactor = 0.0;
    double scaleCenter = 0.5;
    int32_t dragMode = MODE_RELATIVE;
    // A value the update timer sets, and how the drag reached it.
    struct CPendingValue {
        double value = 0.0;
        CCountedMove move;
    };
    CMap<int32_t, CPendingValue> pendingValues;
    CDragInfo dragInfo;
    std::vector<double> startValues;
    int32_t firstElement = 0;
    CTarget<CGlobalSettings> globalSettings;
    bool isAxisZero = false;
    bool isEditOpen = false;
    bool isDragging = false;
    bool isCursorWrapped = false;
    // Written by the knob while its multichange view is shown.
    bool isGroupLinked = false;
    bool isSecondValue = false;
    bool useFirstElementReset = false;
    CIntArray activeGroups;
    CUIParam* uiParam = nullptr;      // not owned
    CUIParam* uiParamCount = nullptr; // not owned
    CObject* updateTimer = nullptr;   // a child of the controller

private:
    int32_t valueIndex() const { return isSecondValue ? 1 : 0; }
    // The edited value of an element in the current group.
    double editedValue(int32_t element);
    // Sets the edited value of an element and moves the linked groups by the same amount. A
    // relative edit names how it reached the value (move: the value it moved from and how far;
    // a NaN start: the value is set as it is).
    void apply(int32_t element, double value, const CCountedMove& move);
    void openEdit();
    // The drag's start values and pointer tracking from now on (the edit as it is).
    void beginTracking(int32_t mode, int32_t element, int32_t count, CUIParamController* linked);
    void collectActiveGroups();
    // The centre of the edited values of elements 0 .. N-1 (0.5 with is-axis-zero or none).
    double computeCenter();
    // The range rule with the cap by the parameter's element count; false when it is empty.
    bool resolveRange(int32_t& element, int32_t& count);
    // The whole settings object, or null.
    CGlobalSettings* settings();

    // The timer's run-time attributes ("fps"), kept for the timer's life.
    CAttrMap timerAttributes;
};

} // namespace qor
