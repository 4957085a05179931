// CAudioParamFilterMBDef ("audio:param-filter-mb"): the definition of a multi-band parameter filter
// (CAudioParamFilterMB). Beyond "src" and "dst" it reads "is-iso": the ISO band layout (true) or
// the geometric one (false, also when absent).
//
// "is-iso" is read once, by init: the definition belongs to the shared tree, which is read-only
// once built, and the filters of several instances run on their own threads, so they read the
// field, never the attribute store (whose reads write a conversion cache).
#pragma once

#include "CAudioParamFilterDef.h"

namespace qor {

class CAudioParamFilterMBDef : public CAudioParamFilterDef {
public:
    static constexpr const char* kTag = "audio:param-filter-mb";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamFilterMBDef() = default;
    ~CAudioParamFilterMBDef() override = default;

    // CAudioParamFilterDef::init, then "is-iso".
    [[nodiscard]] CErrorTrace* init() override;
    // A new CAudioParamFilterMB.
    CAudioParamFilter* createFilter() override;

    bool isIso = false;
};

} // namespace qor
