// CGlobalSettings ("ui:global-settings"): the described object "ui.global-settings" of every editor
// tree. It turns the user's global UI preferences into ready values for input and drawing code,
// which read its fields through a target bound to "ui.global-settings". The description binds each
// attribute live to the matching shared attribute of the global settings store
// ("{*/ui.global-data.tablet-mode tablet-mode}", ...), so a change made in one editor reaches every
// open editor at once.
//
// Attributes, in registration order (each bound to its own setter, which recomputes its field at
// once and never fails; a value that does not convert gives false, 0, or x = 0):
//   "builtin-refresh"        bool  isBuiltinRefresh: render the main window on the host's idle
//   "drag-precision"         x     dragFactor = 0.05 x 0.02^x
//   "mouse-wheel-precision"  x     wheelStep = 0.2 x 0.025^x (the constant is the double just below
//                                  0.025)
//   "oversampling-level"     int   oversamplingLevel (read by nothing)
//   "radial-knob-mode"       bool  isRadialKnobMode
//   "shift-key-precision"    x     shiftFactor = 1 / (1.5 x (20/3)^x)
//   "show-knob-labels"       bool  isShowKnobLabels
//   "show-virtual-keyboard"  bool  isShowVirtualKeyboard
//   "tablet-mode"            bool  isTabletMode
//
// Threading: set and read on the editor's thread.
#pragma once

#include "Core/CObject.h"

namespace qor {

class CGlobalSettings : public CObject {
public:
    CGlobalSettings() = default;

    static CObject* create(CObjectClass* record);
    // CObject's names, then the nine attributes above.
    static void registerHandlers(CObjectClass* record);

    virtual CErrorTrace* attrBuiltinRefresh(CAttrValue& value);
    virtual CErrorTrace* attrDragPrecision(CAttrValue& value);
    virtual CErrorTrace* attrMouseWheelPrecision(CAttrValue& value);
    virtual CErrorTrace* attrOversamplingLevel(CAttrValue& value);
    virtual CErrorTrace* attrRadialKnobMode(CAttrValue& value);
    virtual CErrorTrace* attrShiftKeyPrecision(CAttrValue& value);
    virtual CErrorTrace* attrShowKnobLabels(CAttrValue& value);
    virtual CErrorTrace* attrShowVirtualKeyboard(CAttrValue& value);
    virtual CErrorTrace* attrTabletMode(CAttrValue& value);

    double dragFactor = 0.0;
    bool isBuiltinRefresh = false;
    bool isRadialKnobMode = false;
    bool isShowKnobLabels = true;
    bool isShowVirtualKeyboard = true;
    bool isTabletMode = false;
    double wheelStep = 0.0;
    int32_t oversamplingLevel = 0;
    double shiftFactor = 0.0;
};

} // namespace qor
