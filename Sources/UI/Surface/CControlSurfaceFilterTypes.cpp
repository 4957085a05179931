// CControlSurfaceBase: a point's filter type, switched on and off through the layer's
// "ui-param-filter-mode" (0 off) and "ui-param-prev-filter-mode" (the type kept while off).
#include "CControlSurfaceBase.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"
#include "UI/Parameters/CUIParam.h"

#include <cmath>

namespace qor {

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

} // namespace qor
