/*
 * Keeps a numeric range and raises "min-max-update" when it changes. The range comes from the
 * attributes "min" and "max", through store, or from two registered parameters, through
 * updateFromParams. The latter runs whenever one of the two is activated or deactivated or a
 * parameter change is reported, but does nothing until both have registered.
 */
#include "CMinMax.h"

#include "CUIParam.h"

#include "Core/CLogListener.h"

#include <cmath>

namespace qor {

namespace {

constexpr const char* kSourcePath = "Sources/UI/Parameters/CMinMax";
constexpr double kEpsilon = 2.220446049250313e-16; // 2^-52

bool moved(double a, double b)
{
    // Written as a negated comparison so that a value that is not a number counts as moved; the
    // tolerance is absolute, not relative to the size of the values.
    return !(std::fabs(a - b) <= kEpsilon);
}

} // namespace

CObject* CMinMax::create(CObjectClass* record)
{
    auto* object = new CMinMax();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CMinMax::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    record->registerAttribute("min", QOR_ATTR_SETTER(CMinMax, attrMin, kSourcePath));
    record->registerAttribute("max", QOR_ATTR_SETTER(CMinMax, attrMax, kSourcePath));
}

CErrorTrace* CMinMax::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    isLog = getAttrBool(CString("is-log"));
    scalePower = getAttrDouble(CString("scale-power"));
    return nullptr;
}

CErrorTrace* CMinMax::initChilds()
{
    if (CErrorTrace* chain = CObject::initChilds())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Raised only after CObject::initChilds has succeeded.
    if (CErrorTrace* chain = notify(CString("min-max-ready"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CMinMax::store(double& field, double value)
{
    if (!moved(field, value))
        return nullptr;
    // Stored before notifying, so that listeners read the new value.
    field = value;
    if (CErrorTrace* chain = notify(CString("min-max-update"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CMinMax::attrMin(CAttrValue& value)
{
    return store(min, value.getDouble(0.0));
}

CErrorTrace* CMinMax::attrMax(CAttrValue& value)
{
    return store(max, value.getDouble(0.0));
}

void CMinMax::onRegisterUIParam(CUIParam* param)
{
    // The name decides the role; a later parameter of the same name replaces the earlier one, and
    // other names are ignored.
    const CString& name = param->getAttr(CString("name"));
    if (name == "ui-param-min")
        minParam = param;
    else if (name == "ui-param-max")
        maxParam = param;
}

void CMinMax::setActive(CUIParam* param, bool now)
{
    if (param == minParam)
        minParamActive = now;
    else if (param == maxParam)
        maxParamActive = now;
    else
        return;
    // This path returns no error to its caller, so the chain ends here: it is logged and then
    // deleted.
    if (CErrorTrace* chain = updateFromParams()) {
        logErrors(chain);
        delete chain;
    }
}

void CMinMax::onUIParamActivated(CUIParam* param)
{
    setActive(param, true);
}

void CMinMax::onUIParamDeactivated(CUIParam* param)
{
    setActive(param, false);
}

CErrorTrace* CMinMax::onUIParamChange(CUIParam*, int32_t, int32_t)
{
    if (CErrorTrace* chain = updateFromParams())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

CErrorTrace* CMinMax::updateFromParams()
{
    if (minParam == nullptr || maxParam == nullptr)
        return nullptr;
    double newMin = 0.0;
    double newMax = 0.0;
    // Both ends need an active parameter; if either is inactive the range becomes 0 to 0, even
    // when the other still has a value.
    if (minParamActive && maxParamActive) {
        // Takes the number as the parameter displays it, so the range is in displayed units.
        newMin = minParam->getDisplayedNumber(minParam->getConvertedValues(0).v[0], 0);
        newMax = maxParam->getDisplayedNumber(maxParam->getConvertedValues(0).v[0], 0);
    }
    if (!moved(min, newMin) && !moved(max, newMax))
        return nullptr;
    // Both ends are set before the single notification, so listeners never see a new minimum with
    // an old maximum: going from 0..1 to 2..5 raises one update, not two.
    min = newMin;
    max = newMax;
    if (CErrorTrace* chain = notify(CString("min-max-update"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

} // namespace qor
