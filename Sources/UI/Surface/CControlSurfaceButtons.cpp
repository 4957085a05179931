// CControlSurfaceEvents: the right button (freehand strokes or the filter-type popup), the popup's
// result and the X buttons, which step a point's filter type.
#include "CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/RoundHalfAway.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {

// A stored filter type as a whole number (0 for one that is not a number).
int32_t storedMode(CUIParam* param, int32_t element)
{
    const double v = param->getStoredValues(element, -1).v[0];
    return std::isfinite(v) ? static_cast<int32_t>(std::clamp(roundHalfAway(v), -1e6, 1e6)) : 0;
}

} // namespace

CErrorTrace* CControlSurfaceEvents::onMousePressR(CAttrMap& args)
{
    const double x = args[CString("x")].getDouble(0.0);
    const double y = args[CString("y")].getDouble(0.0);
    const bool ctrl = args[CString("is-ctrl")].getBool(false);
    // A freehand stroke still running lost its release: it ends here as an undo step of its own.
    if (isFreehandActive) {
        if (CErrorTrace* chain = onMouseReleaseR(args))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    if (CErrorTrace* chain = runCommand(CString("mouse-press-r"), &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    holdUpdates();
    // A list that the press opens (the filter types, or one the description opens on empty
    // ground) may answer with nothing selected: its result adds a point here.
    if (!sliderMode) {
        popupAddLayer = activeLayer;
        popupAddPos[0] = x;
        popupAddPos[1] = y;
    }
    if (freehandModeAllowed) {
        freehandLastPos[0] = x;
        freehandLastPos[1] = y;
        freehandPathLength = 0.0;
        draggedRefs.clear();
        hoverRef = CPointRef();
        requestGraphRepaint();
        hoverLabelRef = CPointRef();
        isFreehandActive = true;
        dragParams.clear();
        drawFreehand(x, y, ctrl);
    } else {
        // No drag follows: the view lets the pointer go and the held updates come back soon.
        if (auto* shared = dynamic_cast<CWindowSharedData*>(findObjectByPath(CString("ui.window-shared-data"))))
            shared->setInterceptView(nullptr);
        if (CErrorTrace* chain = restartUnholdTimer())
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = openFilterTypePopup(x, y))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
    }
    bindUpdateTick(true);
    invalidate();
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onMouseReleaseR(CAttrMap& args)
{
    const double x = args[CString("x")].getDouble(0.0);
    const double y = args[CString("y")].getDouble(0.0);
    if (CErrorTrace* chain = endRightGesture())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (!isSelectedPointAt(x, y) && !sliderMode &&
        (!freehandModeAllowed || freehandPathLength < freehandRightButtonDelta)) {
        selection.clear();
        markedPoints.clear();
        for (const CPointHitRecord& hit : hitRecords) {
            const CControlSurfaceRecord* record = layerAt(hit.layer);
            if (hit.layer == activeLayer && record != nullptr && record->editable)
                selectPoint(CPointRef{hit.layer, hit.point}, true);
        }
    }
    if (CErrorTrace* chain = runCommand(CString("mouse-release-r"), &args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// The release went elsewhere, or the surface can no longer take it (disabled, or its window
// blocked by a modal window since the press): a freehand stroke would otherwise run on until the
// next press, its undo step not made.
CErrorTrace* CControlSurfaceEvents::onMouseCancelR()
{
    if (CErrorTrace* chain = endRightGesture())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = CView::onMouseCancelR())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::endRightGesture()
{
    if (CErrorTrace* chain = flushPointUpdates())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    changeGroup.commit(CString("Filter position change"));
    dragParams.clear();
    isFreehandActive = false;
    invalidate();
    bindUpdateTick(false);
    if (CErrorTrace* chain = restartUnholdTimer())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (isGroupDragActive) {
        isGroupDragActive = false;
        groupDragInfo.finish();
        dragInfo.wrapCursor(true);
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onPopupResult(CAttrMap& args)
{
    if (CErrorTrace* chain = CView::onPopupResult(args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Without a selection there is no point to act on: the result adds one where the right
    // press was (nothing before the first one).
    if (selection.empty()) {
        if (CErrorTrace* chain = addPoint(popupAddLayer, popupAddPos[0], popupAddPos[1], false, -1))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        return nullptr;
    }
    const int32_t index = args[CString("index")].getInt(0);
    const std::vector<CPointRef> targets = selection;
    for (const CPointRef& ref : targets) {
        const CControlSurfaceRecord* record = layerAt(ref.layer);
        if (getPoint(ref) == nullptr)
            continue;
        CValueList* list = filterTypeList(*record);
        if (list == nullptr)
            continue;
        const int32_t k = index - list->fixedCount;
        if (k == (simpleXYParamMode ? -1 : -2)) {
            if (CErrorTrace* chain = removePoint(ref, false, -1))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            return nullptr;
        }
        if (k < 0 || record->paramFilterMode == nullptr)
            continue;
        changeGroup.add(record->paramFilterMode);
        CParamValueRecord value;
        value.v[0] = static_cast<double>(k);
        record->paramFilterMode->setStoredValues(ref.point, value, -1);
        changeGroup.commit(CString());
    }
    return nullptr;
}

CErrorTrace* CControlSurfaceEvents::onMouseXbuttonRelease(CAttrMap& args)
{
    if (!isValidPointRef(hoverRef))
        return nullptr;
    const int32_t button = args[CString("xbutton")].getInt(0);
    const CControlSurfaceRecord* record = layerAt(hoverRef.layer);
    if (record == nullptr || record->paramFilterMode == nullptr || getPoint(hoverRef) == nullptr)
        return nullptr;
    CValueList* list = filterTypeList(*record);
    if (list == nullptr)
        return nullptr;
    const int32_t count = list->values.count() - list->fixedCount;
    // A list without modes has nothing to step to.
    if (count < 1)
        return nullptr;
    const int32_t mode = storedMode(record->paramFilterMode, hoverRef.point);
    int32_t next = button == 1 ? mode + 1 : button == 2 ? mode - 1 : mode;
    if (next < 0)
        next = count - 1;
    else if (next > count - 1)
        next = 0;
    changeGroup.commitAndReopen();
    changeGroup.add(record->paramFilterMode);
    CParamValueRecord value;
    value.v[0] = static_cast<double>(next);
    record->paramFilterMode->setStoredValues(hoverRef.point, value, -1);
    changeGroup.commit(CString());
    return nullptr;
}

} // namespace qor
