#include "CControlSurfaceEvents.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "UI/Parameters/CMinMax.h"
#include "UI/Parameters/CUIParam.h"

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Surface/CControlSurfaceEvents";

} // namespace

void CControlSurfaceEvents::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerAttribute("is-crosshair-shown",
                              QOR_ATTR_SETTER(CControlSurfaceEvents, attrIsCrosshairShown, kSourcePath));
    record->registerAttribute("is-slider-mode", QOR_ATTR_SETTER(CControlSurfaceEvents, attrIsSliderMode, kSourcePath));
    record->registerAttribute("ui-style-shadow-hidden",
                              QOR_ATTR_SETTER(CControlSurfaceEvents, attrUiStyleShadowHidden, kSourcePath));
    record->registerAttribute("update-fps", QOR_ATTR_SETTER(CControlSurfaceEvents, attrUpdateFps, kSourcePath));
    record->registerCommandWithArgs("copy-group",
                                    QOR_COMMAND_ARGS_HANDLER(CControlSurfaceEvents, onCopyGroup, kSourcePath));
    record->registerCommandWithArgs("min-max-update",
                                    QOR_COMMAND_ARGS_HANDLER(CControlSurfaceEvents, onMinMaxUpdate, kSourcePath));
    record->registerCommand("reset", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onReset, kSourcePath));
    record->registerCommand("sel-next", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onSelNext, kSourcePath));
    record->registerCommand("sel-prev", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onSelPrev, kSourcePath));
    record->registerCommand("unhold-timer", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onUnholdTimer, kSourcePath));
    record->registerCommand("update-timer", QOR_COMMAND_HANDLER(CControlSurfaceEvents, onUpdateTimer, kSourcePath));
}

CErrorTrace* CControlSurfaceEvents::attrIsCrosshairShown(CAttrValue& value)
{
    const bool shown = value.getBool(false);
    if (shown == crosshairShown)
        return nullptr;
    crosshairShown = shown;
    invalidate();
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::attrIsSliderMode(CAttrValue& value)
{
    const bool slider = value.getBool(false);
    if (slider == sliderMode)
        return nullptr;
    sliderMode = slider;
    queueForcedAreaUpdate();
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::attrUiStyleShadowHidden(CAttrValue& value)
{
    shadowHidden = value.getBool(false);
    invalidate();
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::attrUpdateFps(CAttrValue& value)
{
    bool ok = false;
    const int32_t fps = value.toString().toInt(0, &ok);
    if (!ok || fps < 1) {
        if (updateTimer != nullptr) {
            updateTimer->releaseBridgedChild();
            updateTimer = nullptr;
        }
        return nullptr;
    }
    if (updateTimer != nullptr) {
        if (CErrorTrace* chain = updateTimer->setAttrInt(CString("fps"), fps, true))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    CAttrMap args;
    args[CString("fps")].setInt(fps);
    CObject* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString("update-timer"), false, nullptr, &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    updateTimer = timer;
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onCopyGroup(CAttrMap& args)
{
    const int32_t n = args[CString("text")].toString().trimmed().toInt(0);
    // Only an existing group is a target: group numbers count from 1 up to the group count.
    CAudioInterfaceClient* client = interfaceClient.owner() != nullptr ? interfaceClient.resolve() : nullptr;
    if (client == nullptr || n < 1 || n > client->groupCount)
        return nullptr;
    for (const auto& record : layers) {
        if (!record->editable || record->inactive)
            continue;
        CUIParam* order[] = {
            record->paramCount, record->paramXY,  record->paramX,          record->paramY,
            record->paramBW,    record->paramDyn, record->paramFilterMode, record->paramPrevFilterMode};
        for (CUIParam* param : order) {
            if (param == nullptr)
                continue;
            param->copyValuesToGroup(n - 1);
            break;
        }
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap& args)
{
    const CString sender = args[CString("sender")].toString();
    auto* range = dynamic_cast<CMinMax*>(findObjectByPath(sender));
    if (range == nullptr) {
        CString line("Unable to find min/max object: ");
        line.append(sender);
        if (!fullName.isEmpty()) {
            line.appendC(" // ");
            line.append(fullName);
        }
        logLine(line);
        return nullptr;
    }
    for (size_t i = 0; i < layers.size(); ++i) {
        const CControlSurfaceRecord& record = *layers[i];
        const int32_t layer = static_cast<int32_t>(i);
        const bool isX = record.minMaxX == range;
        const bool isY = record.minMaxY == range;
        if (record.paramXY != nullptr) {
            if (!isX && !isY)
                continue;
            if (CErrorTrace* chain = onLayerParamChange(layer, record.paramXY, 0, 0))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        if (isX && record.paramX != nullptr) {
            if (CErrorTrace* chain = onLayerParamChange(layer, record.paramX, 0, 0))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
        if (isY && record.paramY != nullptr) {
            if (CErrorTrace* chain = onLayerParamChange(layer, record.paramY, 0, 0))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
        }
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onReset()
{
    for (const auto& record : layers) {
        if (record->inactive)
            continue;
        CUIParam* order[] = {record->paramXY,
                             record->paramX,
                             record->paramY,
                             record->paramBW,
                             record->paramDyn,
                             record->paramFilterMode,
                             record->paramPrevFilterMode,
                             record->paramCount};
        for (CUIParam* param : order) {
            if (param != nullptr)
                param->resetToDefault(-1, false, false, -1);
        }
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onSelNext()
{
    if (simpleXYParamMode)
        return nullptr;
    if (CErrorTrace* chain = stepCurrentPoint(1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onSelPrev()
{
    if (simpleXYParamMode)
        return nullptr;
    if (CErrorTrace* chain = stepCurrentPoint(-1))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onUnholdTimer()
{
    if (CErrorTrace* chain = releaseHeldUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onUpdateTimer()
{
    if (CErrorTrace* chain = flushPointUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
