// CAudioParamRemapDef ("audio:param-remap"): placed among the children of a process definition, it
// declares name remappings: a parameter name under the process (origName) is served by another
// parameter (newName). The process graph enters every pair in the instance collector's remappings,
// both names resolved relative to the process.
//
// Sources of pairs, read in initChilds (after the "content" children are loaded): the attributes
// "orig" and "new" (one pair when both are non-empty), then each child of tag "content" whose
// "value" is not empty: pairs separated by blanks (runs of blanks count as one), each pair two
// names joined by one or more "=" ("enable=^bypass-enable group-solo=^io-params.group-solo").
// A piece that does not make exactly two names fails the whole definition ("Invalid remapping
// string '%1' defined.", quoting the whole text); a definition without any pair fails with "No
// remappings defined.".
//
// Threading: written by initChilds while the shared tree is built; read-only afterwards.
#pragma once

#include "Core/COwnedPtrArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qor {

class CAudioParamRemapDef : public CObject {
public:
    struct CRemap {
        CString origName;
        CString newName;
    };

    static constexpr const char* kTag = "audio:param-remap";

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioParamRemapDef() = default;
    ~CAudioParamRemapDef() override = default;

    // CObject::initChilds, then the pairs (see above).
    [[nodiscard]] CErrorTrace* initChilds() override;
    // A new pair with two empty names, appended to remaps.
    CRemap* addRemap();

    COwnedPtrArray<CRemap> remaps;
};

} // namespace qor
