// CControlSurfaceBase: a point's filter type, switched on and off through the layer's
// "ui-param-filter-mode" (0 off) and "ui-param-prev-filter-mode" (the type kept while off).
#include "CControlSurfaceBase.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"
#include "Core/UiScale.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"

#include <algorithm>
#include <cmath>

namespace qor {

// The position is rounded before the lookup and both band ends count: 99.6 is tested as 100 and so
// falls into a band from 100 to 200. The first matching entry in table order wins, and 0 (off) is
// the answer when none matches.
int32_t CControlSurfaceBase::bandTypeFor(double displayed) const
{
    if (!std::isfinite(displayed))
        return 0;
    const double n = roundHalfAway(displayed);
    for (const CBandType& entry : bandTypes) {
        if (static_cast<double>(entry.low) <= n && n <= static_cast<double>(entry.high))
            return entry.filterMode;
    }
    return 0;
}

// Switching off moves the type to the previous parameter, switching on brings it back: mode 3 with
// previous 0 becomes mode 0 with previous 3, and the next call writes 3 again. With onlyOn a point
// that is already on keeps its type.
void CControlSurfaceBase::toggleFilterType(const CPointRef& ref, bool onlyOn, bool commit)
{
    CControlSurfaceRecord* record = layerAt(ref.layer);
    if (record == nullptr || ref.point < 0 || record->paramFilterMode == nullptr ||
        record->paramPrevFilterMode == nullptr)
        return;
    CUIParam* mode = record->paramFilterMode;
    CUIParam* previous = record->paramPrevFilterMode;
    const int32_t e = ref.point;
    const double stored = mode->getStoredValues(e, -1).v[0];
    const double saved = previous->getStoredValues(e, -1).v[0];
    changeGroup.add(mode);
    if (roundHalfAway(stored) != 0.0) {
        if (onlyOn)
            return;
        changeGroup.add(previous);
        CParamValueRecord kept;
        kept.v[0] = stored;
        previous->setStoredValues(e, kept, -1);
        mode->setStoredValues(e, CParamValueRecord(), -1);
    } else {
        CParamValueRecord next;
        if (roundHalfAway(saved) != 0.0) {
            next.v[0] = saved;
        } else {
            // Nothing was kept for this point, so its type follows from where it lies: the graph x
            // is mapped to a parameter value, turned into the displayed number and looked up in
            // the bands. Without a match 0 is written and the point stays off.
            CUIParam* xParam = simpleXYParamMode ? record->paramXY : record->paramX;
            const double x = record->pointAt(e)->x;
            if (xParam != nullptr)
                next.v[0] = bandTypeFor(xParam->getDisplayedNumber(mapAxisValue(0, ref.layer, x, true), 0));
        }
        mode->setStoredValues(e, next, -1);
        logErrorsAndDelete(updateCurrentGraphPoint(true));
    }
    if (commit)
        changeGroup.commit(CString("Filter type change"));
}

// Null both for a layer without a list path and for a path that leads to another kind of object,
// so the result needs a test before use.
CValueList* CControlSurfaceBase::filterTypeList(const CControlSurfaceRecord& record)
{
    if (record.filterModeValueList.isEmpty())
        return nullptr;
    return dynamic_cast<CValueList*>(findObjectByPath(record.filterModeValueList));
}

CErrorTrace* CControlSurfaceBase::openFilterTypePopup(double x, double y)
{
    if (sliderMode || simpleXYParamMode || hitRecords.empty())
        return nullptr;
    // The result is an index into hitRecords, not a point number; the layer comes from the record
    // found there.
    const int32_t found = findPointAt(x, y, true, false);
    if (found < 0)
        return nullptr;
    const CControlSurfaceRecord& record = *layerAt(hitRecords[static_cast<size_t>(found)].layer);
    // Tested before the selection is cleared, so a press on a point without a type list leaves the
    // selection as it was.
    if (record.filterModeValueList.isEmpty())
        return nullptr;
    selection.clear();
    writeBandSelection(CPointRef());
    requestGraphRepaint();
    if (CErrorTrace* chain = selectAt(x, y, false, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    skipGraphPointRefresh = true;

    // The popup wants unscaled coordinates: x 100 in a view at 50 with scale 2 gives a shift of
    // 75. A scale that is not positive counts as 1, which avoids a division by zero.
    const double scale = uiScale > 0.0 ? uiScale : 1.0;
    CAttrMap args;
    args[CString("popup-tag")].setText(getAttr(CString("popup-list-tag")));
    args[CString("is-manual-coords")].setInt(1);
    args[CString("is-popup-toggle-always-create")].setInt(1);
    args[CString("shift-x")].setDouble((x + totalRect.x) / scale);
    args[CString("shift-y")].setDouble((y + totalRect.y) / scale);
    args[CString("popup-inner-border")].setText(CString("LR6"));
    args[CString("popup-text-source")].setText(record.filterModeValueList);
    // An entry is preselected for a single point. The list's fixed entries come before the types,
    // so mode 2 with one fixed entry marks item 3; the clamp keeps the cast within the integer
    // range.
    if (selection.size() == 1) {
        const CControlSurfaceRecord* selected = layerAt(selection.front().layer);
        CValueList* list = selected != nullptr ? filterTypeList(*selected) : nullptr;
        if (list != nullptr && selected->paramFilterMode != nullptr) {
            const double mode = selected->paramFilterMode->getStoredValues(selection.front().point, -1).v[0];
            if (std::isfinite(mode))
                args[CString("selected-item")].setInt(static_cast<int32_t>(std::clamp(roundHalfAway(mode), -1e6, 1e6)) +
                                                      list->fixedCount);
        }
    }
    if (CErrorTrace* chain = runEvent(CString("popup-toggle"), args))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
