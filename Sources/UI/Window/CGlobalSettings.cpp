/*
 * Turns preference values into fields that other code can use without further arithmetic.
 * registerHandlers ties each attribute name to a setter on the class record, and create builds an
 * object that points at that record. A setter then reads one value and overwrites its own field;
 * the setters share no state, so their order does not matter. The three precision setters map a
 * linear x to an exponential curve.
 */
#include "CGlobalSettings.h"

#include <cmath>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Window/CGlobalSettings";

} // namespace

CObject* CGlobalSettings::create(CObjectClass* record)
{
    CGlobalSettings* object = new CGlobalSettings();
    object->classRecord = record;
    // Points into the class record instead of copying, so the record must outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CGlobalSettings::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("builtin-refresh", QOR_ATTR_SETTER(CGlobalSettings, attrBuiltinRefresh, kSourcePath));
    record->registerAttribute("drag-precision", QOR_ATTR_SETTER(CGlobalSettings, attrDragPrecision, kSourcePath));
    record->registerAttribute("mouse-wheel-precision",
                              QOR_ATTR_SETTER(CGlobalSettings, attrMouseWheelPrecision, kSourcePath));
    record->registerAttribute("oversampling-level",
                              QOR_ATTR_SETTER(CGlobalSettings, attrOversamplingLevel, kSourcePath));
    record->registerAttribute("radial-knob-mode", QOR_ATTR_SETTER(CGlobalSettings, attrRadialKnobMode, kSourcePath));
    record->registerAttribute("shift-key-precision",
                              QOR_ATTR_SETTER(CGlobalSettings, attrShiftKeyPrecision, kSourcePath));
    record->registerAttribute("show-knob-labels", QOR_ATTR_SETTER(CGlobalSettings, attrShowKnobLabels, kSourcePath));
    record->registerAttribute("show-virtual-keyboard",
                              QOR_ATTR_SETTER(CGlobalSettings, attrShowVirtualKeyboard, kSourcePath));
    record->registerAttribute("tablet-mode", QOR_ATTR_SETTER(CGlobalSettings, attrTabletMode, kSourcePath));
}

CErrorTrace* CGlobalSettings::attrBuiltinRefresh(CAttrValue& value)
{
    isBuiltinRefresh = value.getBool(false);
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrDragPrecision(CAttrValue& value)
{
    // x = 0 gives 0.05, x = 0.5 about 0.0071 and x = 1 gives 0.001: equal steps of x change the
    // factor by equal ratios. Until the first call the field holds 0.0, not the 0.05 of x = 0.
    dragFactor = std::exp(std::log(0.02) * value.getDouble(0.0) + std::log(0.05));
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrMouseWheelPrecision(CAttrValue& value)
{
    // Falls from 0.2 at x = 0 to 0.005 at x = 1.
    wheelStep = std::exp(std::log(0.024999999999999998) * value.getDouble(0.0) + std::log(0.2));
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrOversamplingLevel(CAttrValue& value)
{
    oversamplingLevel = value.getInt(0);
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrRadialKnobMode(CAttrValue& value)
{
    isRadialKnobMode = value.getBool(false);
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrShiftKeyPrecision(CAttrValue& value)
{
    // The reciprocal makes a larger x give a smaller factor: 1 / 1.5, about 0.667, at x = 0 and 1
    // / 10 = 0.1 at x = 1.
    shiftFactor = 1.0 / std::exp(std::log(6.666666666666667) * value.getDouble(0.0) + std::log(1.5));
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrShowKnobLabels(CAttrValue& value)
{
    isShowKnobLabels = value.getBool(false);
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrShowVirtualKeyboard(CAttrValue& value)
{
    isShowVirtualKeyboard = value.getBool(false);
    return nullptr;
}

CErrorTrace* CGlobalSettings::attrTabletMode(CAttrValue& value)
{
    isTabletMode = value.getBool(false);
    return nullptr;
}

} // namespace qor
