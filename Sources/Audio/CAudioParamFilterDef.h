// CAudioParamFilterDef: the abstract definition of a parameter filter, an object of the audio
// description placed among the children of a process definition. It names the filter's sources
// ("src") and destinations ("dst"), comma-separated parameter names relative to the owning process
// (empty pieces dropped, blanks kept); the process graph resolves them to full names and makes the
// filter with createFilter.
//
// Threading: written by init while the shared tree is built; read-only afterwards.
#pragma once

#include "Core/CObject.h"
#include "Core/CStringArray.h"

namespace qor {

class CAudioParamFilter;

class CAudioParamFilterDef : public CObject {
public:
    CAudioParamFilterDef() = default;
    ~CAudioParamFilterDef() override = default;

    // CObject::init, then the two name lists; an empty list fails with "No source parameters
    // defined." or "No destination parameters defined.".
    [[nodiscard]] CErrorTrace* init() override;
    // A new filter of the definition's class, not initialised, owned by the caller.
    virtual CAudioParamFilter* createFilter() = 0;

    CStringArray srcNames;
    CStringArray dstNames;
};

} // namespace qor
