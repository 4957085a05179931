// CUIParamUpdateHandler: the interface of every object that owns UI parameters (CUIParam.h) as its
// children. A UI parameter registers with its parent at init, announces its activity and reports
// every value change through it.
//
// Direct mode (the default): each event goes to one hook (onRegisterUIParam, onUIParamActivated,
// onUIParamDeactivated, onUIParamChange), which the owner overrides.
//
// Named mode (from the first registerUIParamName): the owner declares the parameters it expects
// by a path relative to itself (".ui-param-activity"); each name gets an id from 0; a registering
// parameter is held by the lowest id whose name resolves to its full name. The owner is active
// while every named parameter is present and active (checkUIParamActivity); an owner that is a view
// is disabled while it is not (disableOnMissing, disableOnInactive). Value changes reach
// onNamedUIParamChange only while the owner is active, with the id that holds the parameter.
//
// A value notice is (first element, element count); (0, 0) asks for a full update and a replacing
// change arrives as (offset, 0).
//
// Threading: the editor's thread only.
#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CErrorTrace;
class CUIParam;

class CUIParamUpdateHandler : public CCheckedObject {
public:
    struct CNamedChange {
        int32_t first = 0;
        int32_t count = 0;
        CUIParam* param = nullptr;
        int32_t id = -1;
    };
    struct CNamedParam {
        CString name;
        CUIParam* param = nullptr; // not owned
    };

    virtual ~CUIParamUpdateHandler() = default;

    // Hooks (virtual, in this order); the base does nothing.
    virtual void onRegisterUIParam(CUIParam* param) {}
    virtual void onUIParamActivated(CUIParam* param) {}
    virtual void onUIParamDeactivated(CUIParam* param) {}
    [[nodiscard]] virtual CErrorTrace* onUIParamChange(CUIParam* param, int32_t first, int32_t count)
    {
        return nullptr;
    }
    [[nodiscard]] virtual CErrorTrace* onNamedUIParamChange(const CNamedChange& change) { return nullptr; }

    // Called by CUIParam.
    [[nodiscard]] CErrorTrace* registerUIParam(CUIParam* param);
    [[nodiscard]] CErrorTrace* activateUIParam(CUIParam* param);
    [[nodiscard]] CErrorTrace* deactivateUIParam(CUIParam* param);
    [[nodiscard]] CErrorTrace* handleUIParam(CUIParam* param, int32_t first, int32_t count);

    // Called by the owner: declares a named parameter (named mode) and returns its id.
    int32_t registerUIParamName(const CString& name);
    // Recomputes active and, for a view, its disabled state.
    [[nodiscard]] CErrorTrace* checkUIParamActivity();
    // The parameter held for an id, or null.
    CUIParam* namedParam(int32_t id) const;

    bool active = false;
    bool traceEnabled = false;
    bool disableOnMissing = true;
    bool disableOnInactive = true;
    bool ignoreMissing = false;
    bool namedMode = false;
    int32_t nextId = 0;
    CMap<int32_t, CNamedParam> namedParams;

private:
    void trace(const CString& line) const;
};

} // namespace qor
