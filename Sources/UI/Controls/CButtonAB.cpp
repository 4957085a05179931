/*
 * Gives a push button two states and keeps its flag, a UI parameter, the plug-in control and
 * several views in step. Clicks, parameter changes, the copy button's ready event and initChilds
 * go through selectState, which changes isStateA if needed and then lets applyLook show it. The
 * propagate flag gives the direction: a click passes true and sends the switch outwards, the other
 * callers pass false and just follow. init has to run before initChilds, because the first look
 * already resolves the copy button's target.
 */
#include "CButtonAB.h"

#include "UI/Parameters/CDynList.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Presets/CPluginControl.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

#include <cmath>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/UI/Controls/CButtonAB";
const char kCopyButtonPath[] = "copy-button-path";
const char kCopyButtonReady[] = "copy-button-ready";
const char kBState[] = "b-state";
const char kErrorState[] = "error";
const char kTitle[] = "title";

CErrorTrace* passUpAB(CErrorTrace* chain, int line, const CObject* button)
{
    return appendError(chain, CString(kSourcePath), line, button->fullName, g_emptyString);
}

// Sets "b-state" on a view for B and removes it for A, through the state's own timing.
CErrorTrace* showState(CView* view, bool stateA)
{
    return stateA ? view->unsetStates(CString(kBState), false) : view->setStates(CString(kBState), false);
}

} // namespace

CButtonAB::~CButtonAB() = default;

CObject* CButtonAB::create(CObjectClass* record)
{
    auto* object = new CButtonAB();
    // The object points into record for its class and command map instead of copying them, so
    // record has to outlive it.
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CButtonAB::registerHandlers(CObjectClass* record)
{
    CView::registerHandlers(record);
    record->registerCommand(kCopyButtonReady, QOR_COMMAND_HANDLER(CButtonAB, onCopyButtonReady, kSourcePath));
}

CErrorTrace* CButtonAB::init()
{
    if (CErrorTrace* chain = CButton::init())
        return passUpAB(chain, __LINE__, this);
    // Neither the activity parameter nor a missing state parameter may disable the button.
    ignoreMissing = true;
    abStateParamId = registerUIParamName(CString(".ui-param-ab-state"));
    copyButtonTarget.setup(this, CString(kCopyButtonPath), true);
    copyButtonTarget.setReportMissing(false);
    if (copyButtonTarget.resolve() == nullptr) {
        // Usually a later sibling: its "view-ready" brings the look once it exists.
        const CString& path = getAttr(CString(kCopyButtonPath));
        // resolvePath is called for a non-empty attribute, so a button without a copy partner gets
        // an empty fullPath and binds nothing.
        const CString fullPath(path.isEmpty() ? CString() : resolvePath(path));
        if (!fullPath.isEmpty())
            listenObject(fullPath, CString("view-ready"), CString(kCopyButtonReady));
    }
    if (CErrorTrace* chain = findObjectChecked(pluginControl, CString("ui.plugin-control")))
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButtonAB::initChilds()
{
    if (CErrorTrace* chain = CView::initChilds())
        return passUpAB(chain, __LINE__, this);
    if (CErrorTrace* chain = findObjectChecked(labelsView, CString(".labels")))
        return passUpAB(chain, __LINE__, this);
    if (CErrorTrace* chain = findObjectChecked(labelAView, CString(".labels.a")))
        return passUpAB(chain, __LINE__, this);
    if (CErrorTrace* chain = findObjectChecked(labelBView, CString(".labels.b")))
        return passUpAB(chain, __LINE__, this);
    // Passing the current state skips the switching branch of selectState, so the look is filled
    // in without running "on-ab" or writing the parameter. The labels must be found first, as
    // applyLook leaves the titles alone while one is null.
    if (CErrorTrace* chain = selectState(isStateA, false))
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

CUIParam* CButtonAB::abStateParam() const
{
    if (!namedMode || !active)
        return nullptr;
    return namedParam(abStateParamId);
}

// A click in A calls this with stateA false: "on-ab" runs, v[0] becomes 1.0, then isStateA turns
// false. An error from "on-ab" returns before the parameter and the flag are touched. When stateA
// is already current the look is still applied, which a late copy button relies on.
CErrorTrace* CButtonAB::selectState(bool stateA, bool propagate)
{
    if (stateA != isStateA) {
        if (propagate) {
            // The audio side first: a swap it refused must not show as done.
            if (pluginControl != nullptr) {
                if (CErrorTrace* chain = pluginControl->runEvent(CString("on-ab")))
                    return passUpAB(chain, __LINE__, this);
            }
            if (CUIParam* param = abStateParam()) {
                CParamValueRecord values;
                values.v[0] = stateA ? 0.0 : 1.0;
                // If this write comes back through onNamedUIParamChange, that call passes
                // propagate false, so it neither runs "on-ab" nor writes again.
                param->setStoredValues(0, values, -1);
            }
        }
        isStateA = stateA;
    }
    if (CErrorTrace* chain = applyLook())
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButtonAB::applyLook()
{
    if (CErrorTrace* chain = showState(this, isStateA))
        return passUpAB(chain, __LINE__, this);
    if (CButton* copy = copyButtonTarget.resolve()) {
        if (CErrorTrace* chain = showState(copy, isStateA))
            return passUpAB(chain, __LINE__, this);
    }
    if (labelAView == nullptr || labelBView == nullptr)
        return nullptr;
    if (CErrorTrace* chain = labelAView->setAttributeText(CString(kTitle), CString(isStateA ? "[B]A[/B]" : "A"), true))
        return passUpAB(chain, __LINE__, this);
    if (CErrorTrace* chain = labelBView->setAttributeText(CString(kTitle), CString(isStateA ? "B" : "[B]B[/B]"), true))
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButtonAB::onMouseRelease(CAttrMap& args)
{
    // The chain is consumed here instead of returned, so the base class can still receive the
    // release and end the press. Once logged it is deleted, so failed must not be used afterwards.
    if (CErrorTrace* failed = selectState(!isStateA, true)) {
        logErrorsAndDelete(failed);
        isErrorShown = true;
        if (CErrorTrace* chain = setStates(CString(kErrorState), false))
            return passUpAB(chain, __LINE__, this);
    } else if (isErrorShown) {
        isErrorShown = false;
        if (CErrorTrace* chain = unsetStates(CString(kErrorState), false))
            return passUpAB(chain, __LINE__, this);
    }
    if (CErrorTrace* chain = CButton::onMouseRelease(args))
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

void CButtonAB::updatePushedLook(bool pushed)
{
    // Before initChilds there is no view to restyle.
    if (labelsView == nullptr)
        return;
    if (CErrorTrace* chain =
            labelsView->setAttributeText(CString("inner-border"), CString(pushed ? "LT1" : "BR1"), true))
        logErrorsAndDelete(passUpAB(chain, __LINE__, this));
}

CErrorTrace* CButtonAB::onCopyButtonReady()
{
    if (CErrorTrace* chain = selectState(isStateA, false))
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

CErrorTrace* CButtonAB::onNamedUIParamChange(const CNamedChange& change)
{
    if (CErrorTrace* chain = CButton::onNamedUIParamChange(change))
        return passUpAB(chain, __LINE__, this);
    if (change.id != abStateParamId || change.param == nullptr)
        return nullptr;
    // 0.4 and -0.4 round to zero and select A (negative zero equals 0.0), while 0.5 becomes 1 and
    // -0.5 becomes -1, both B.
    const double rounded = std::round(change.param->getStoredValues(0, -1).v[0]);
    if (CErrorTrace* chain = selectState(rounded == 0.0, false))
        return passUpAB(chain, __LINE__, this);
    return nullptr;
}

} // namespace qor
