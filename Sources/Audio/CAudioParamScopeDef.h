// CAudioParamScopeDef ("audio:param-scope"): placed among the children of a process definition, it
// overrides for one named parameter the process definition's "is-group0" and "is-element0"
// settings. The owning process definition links it to the allocation definition of the same name;
// the process graph reads the fields directly.
//
// Attributes, read by init: "param-name" (text; required), "is-group0" and "is-element0" (texts: an
// empty or absent text is not given; a given text means true only when it is exactly "1" or
// "true", case-sensitive).
//
// Threading: written by init while the shared tree is built; read-only afterwards.
#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

namespace qor {

class CAudioParamScopeDef : public CObject {
public:
    static constexpr const char* kTag = "audio:param-scope";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamScopeDef() = default;
    ~CAudioParamScopeDef() override = default;

    // CObject::init, then the attributes; an empty "param-name" fails with "Invalid parameter name
    // specified.".
    [[nodiscard]] CErrorTrace* init() override;

    CString paramName;
    bool hasGroup0 = false;
    bool isGroup0 = false;
    bool hasElement0 = false;
    bool isElement0 = false;
};

} // namespace qor
