// CMinMax ("ui:min-max"): publishes a value range (min, max, isLog, scalePower) for views that draw
// against a scale; they read the fields and redraw on "min-max-update" (raised only when min or max
// moved by more than 2^-52). "min-max-ready" is raised once the children are loaded.
//
// The range comes from "min" and "max", or, once both child UI parameters "ui-param-min" and
// "ui-param-max" have registered, from the numbers they display (0 to 0 while either is inactive).
// "is-log" and "scale-power" are read once at init.
//
// Threading: the editor's thread only.
#pragma once

#include "CUIParamUpdateHandler.h"

#include "Core/CObject.h"

namespace qor {

class CMinMax : public CObject, public CUIParamUpdateHandler {
public:
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    [[nodiscard]] CErrorTrace* init() override;
    [[nodiscard]] CErrorTrace* initChilds() override;

    [[nodiscard]] virtual CErrorTrace* attrMin(CAttrValue& value);
    [[nodiscard]] virtual CErrorTrace* attrMax(CAttrValue& value);

    void onRegisterUIParam(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    [[nodiscard]] CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count) override;

    [[nodiscard]] CErrorTrace* updateFromParams();

    bool isLog = false;
    bool minParamActive = false;
    bool maxParamActive = false;
    double min = 0.0;
    double max = 0.0;
    double scalePower = 0.0;
    CUIParam* minParam = nullptr; // not owned
    CUIParam* maxParam = nullptr; // not owned

protected:
    CMinMax() = default;

private:
    void setActive(CUIParam* param, bool now);
    [[nodiscard]] CErrorTrace* store(double& field, double value);
};

} // namespace qor
