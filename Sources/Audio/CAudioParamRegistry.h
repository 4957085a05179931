// CAudioParamRegistry: a parameter registry of an instance ("audio:param-registry"): it gathers the
// parameters whose names begin with its hierarchy prefix and keeps presets and programs for them.
//
// This header holds what the parameter collector and the live parameters rely on:
// - the registry is an object of the instance's tree; the collector reads its attributes
//   "hierarchy" (the prefix without its final ".") and "is-enumerated", and its full name;
// - offerParam: the collector offers each parameter (name valid while the parameter lives); true
//   when the registry takes it;
// - applyFirstProgram: called once on every registry at the instance's first start of processing;
// - applyPresetByParamValue: the hook a parameter bound to the registry calls after each change,
//   inside that parameter's lock scope; it may change other parameters through the context.
#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

namespace qor {

class CAudioParam;
class CAudioParamChange;
struct CAudioParamChangeContext;

class CAudioParamRegistry : public CObject {
public:
    ~CAudioParamRegistry() override = default;

    virtual bool offerParam(const CString& name, CAudioParam* param) = 0;
    virtual void applyFirstProgram() = 0;
    virtual void applyPresetByParamValue(const CAudioParamChange& change, const CAudioParamChangeContext& context) = 0;
};

} // namespace qor
