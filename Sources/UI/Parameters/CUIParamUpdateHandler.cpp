/*
 * Routes what a UI parameter reports to its owner, in one of two ways chosen by namedMode. In
 * direct mode an event goes straight to a virtual hook. In named mode registration fills a slot of
 * namedParams, and later events first run checkUIParamActivity, which recomputes active and may
 * disable the owner's view. registerUIParamName switches the mode, so names have to be declared
 * before the parameters register: one that came earlier went to onRegisterUIParam and holds no
 * slot.
 */
#include "CUIParamUpdateHandler.h"

#include "CParamBridge.h"
#include "CUIParam.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CObject.h"
#include "UI/View/CView.h"

namespace qor {

void CUIParamUpdateHandler::trace(const CString& line) const
{
    if (traceEnabled)
        logLine(line);
}

int32_t CUIParamUpdateHandler::registerUIParamName(const CString& name)
{
    namedMode = true;
    // The slot starts with a null param, which checkUIParamActivity counts as missing until
    // registerUIParam fills it.
    namedParams.findOrInsert(nextId)->value = CNamedParam{name, nullptr};
    CString line("registerUIParam ");
    line.append(CString::fromInt(nextId));
    line.appendC(" ");
    line.append(name);
    trace(line);
    return nextId++;
}

CUIParam* CUIParamUpdateHandler::namedParam(int32_t id) const
{
    const auto* node = namedParams.find(id);
    return node != nullptr ? node->value.param : nullptr;
}

CErrorTrace* CUIParamUpdateHandler::registerUIParam(CUIParam* param)
{
    if (!namedMode) {
        onRegisterUIParam(param);
        return nullptr;
    }
    // resolvePath is called on CObject, so named mode needs an owner that is a CObject as well;
    // the cast is null when it is not.
    auto* owner = dynamic_cast<CObject*>(this);
    if (owner == nullptr)
        return appendError(nullptr, QOR_HERE, g_emptyString,
                           CString("@qorstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object."));
    for (auto& node : namedParams) {
        // The first match takes the parameter and ends the search. If two names resolve to the
        // same path, the second slot stays null and counts as missing.
        if (owner->resolvePath(node.value.name) != param->fullName)
            continue;
        node.value.param = param;
        CString line("performRegisterUIParam ");
        line.append(CString::fromInt(node.key));
        line.appendC(" ");
        line.append(node.value.name);
        trace(line);
        // A new arrival can complete the set, so the activity is recomputed at once.
        if (CErrorTrace* chain = checkUIParamActivity())
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    CString line("performRegisterUIParam NOT HANDLED ");
    line.append(param->fullName);
    trace(line);
    return nullptr;
}

CErrorTrace* CUIParamUpdateHandler::activateUIParam(CUIParam* param)
{
    if (!namedMode) {
        onUIParamActivated(param);
        return nullptr;
    }
    // Which parameter changed does not matter here: the whole set is read again.
    if (CErrorTrace* chain = checkUIParamActivity())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CUIParamUpdateHandler::deactivateUIParam(CUIParam* param)
{
    if (!namedMode) {
        onUIParamDeactivated(param);
        return nullptr;
    }
    if (CErrorTrace* chain = checkUIParamActivity())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    return nullptr;
}

CErrorTrace* CUIParamUpdateHandler::handleUIParam(CUIParam* param, int32_t first, int32_t count)
{
    if (!namedMode) {
        if (CErrorTrace* chain = onUIParamChange(param, first, count))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    if (CErrorTrace* chain = checkUIParamActivity())
        return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    CString line("handleUIParam active=");
    line.append(CString::fromInt(active ? 1 : 0));
    trace(line);
    // A change that arrives while the owner is inactive is dropped, not queued.
    if (!active)
        return nullptr;
    for (auto& node : namedParams) {
        if (node.value.param != param)
            continue;
        if (CErrorTrace* chain = onNamedUIParamChange(CNamedChange{first, count, param, node.key}))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
        return nullptr;
    }
    return nullptr;
}

// Two passes answer different questions: the first sets active, the second decides whether a view
// is disabled. With disableOnMissing off and one slot empty, active becomes false while disable
// can stay false. With no names declared, active ends true.
CErrorTrace* CUIParamUpdateHandler::checkUIParamActivity()
{
    active = true;
    for (auto& node : namedParams) {
        CUIParam* param = node.value.param;
        if (param == nullptr) {
            if (ignoreMissing)
                continue;
            active = false;
            break;
        }
        if (!param->updateActivity()) {
            active = false;
            break;
        }
    }
    // With both flags off the view's disabled state is left as it is, not set to enabled.
    if (!disableOnMissing && !disableOnInactive)
        return nullptr;
    bool disable = false;
    for (auto& node : namedParams) {
        CUIParam* param = node.value.param;
        if (param == nullptr) {
            if (ignoreMissing)
                continue;
            if (disableOnMissing) {
                disable = true;
                break;
            }
            continue;
        }
        if (disableOnInactive && !param->updateActivity()) {
            CString line("param ");
            line.append(param->bridge != nullptr ? param->bridge->fullName : param->fullName);
            line.appendC(" is inactive");
            trace(line);
            disable = true;
            break;
        }
    }
    CString line("checkUIParamActivity active=");
    line.append(CString::fromInt(active ? 1 : 0));
    line.appendC(" disable=");
    line.append(CString::fromInt(disable ? 1 : 0));
    trace(line);
    if (auto* view = dynamic_cast<CView*>(this)) {
        // Called with false as well as true, so a view disabled for a missing parameter is enabled
        // again once it arrives.
        if (CErrorTrace* chain = view->setDisabled(disable))
            return appendError(chain, QOR_HERE, g_emptyString, g_emptyString);
    }
    return nullptr;
}

} // namespace qor
