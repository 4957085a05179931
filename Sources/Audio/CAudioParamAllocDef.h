// CAudioParamAllocDef ("audio:param-alloc"): placed among the children of a process definition, it
// gives one parameter slot of the processing module (index) a parameter name relative to the
// process (paramName). The owning process definition links paramDef (its parameter definition of
// that name) and scopeDef (its scope definition of that name) when its children are loaded; the
// process graph reads the fields directly when it binds the module's parameters.
//
// Attributes, read by init: "param-name" (text; required), "index" (integer, 0 when absent),
// "use-all-groups" and "use-all-elements" (flags, false when absent; stored, read by nobody).
//
// Threading: written by init and the owning process definition while the shared tree is built;
// read-only afterwards.
#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioParamDef;
class CAudioParamScopeDef;

class CAudioParamAllocDef : public CObject {
public:
    static constexpr const char* kTag = "audio:param-alloc";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamAllocDef() = default;
    ~CAudioParamAllocDef() override = default;

    // CObject::init, then the attributes; an empty "param-name" fails with "Invalid parameter name
    // specified.". paramDef and scopeDef become null.
    [[nodiscard]] CErrorTrace* init() override;

    CString paramName;
    int32_t index = 0;
    bool useAllGroups = false;
    bool useAllElements = false;
    CAudioParamDef* paramDef = nullptr;      // not owned
    CAudioParamScopeDef* scopeDef = nullptr; // not owned
};

} // namespace qor
