// CAudioProcessDef ("audio:process-def"): the definition of a composite process (CAudioProcess),
// such as the instance's top process and every nested chain of the audio description. Beyond what
// every process definition has (CAudioProcessDefBase) it holds, collected by initChilds in document
// order: the child process definitions (composites and modules), the explicit link definitions
// (CAudioProcessLinkDef) by their state id, and the bypass-state definitions
// (CAudioProcessBypassStateDef); and the attribute "is-auto-links", which chains the children in
// document order (CAudioProcess).
//
// Only the links of state id -1 are ever in force: no class of the system makes link-state
// definitions, so links of other state ids are kept but never used.
//
// Ownership: the listed definitions are children in the object tree; the lists belong to this
// definition. Threading: written while the shared tree is built, read-only afterwards.
#pragma once

#include "CAudioProcessDefBase.h"

#include "Core/CMap.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioProcessDef : public CAudioProcessDefBase {
public:
    static constexpr const char* kTag = "audio:process-def";
    // The state id of the links that are always in force.
    static constexpr int32_t kAlwaysLinked = -1;

    // The create and registration functions of the tag (no names of their own).
    static CObject* create(CObjectClass* record);
    static void registerHandlers(CObjectClass* record);

    CAudioProcessDef() = default;
    ~CAudioProcessDef() override = default;

    // CAudioProcessDefBase::initChilds, then "is-auto-links" and the children sorted into the lists.
    CErrorTrace* initChilds() override;
    // A new composite process.
    CAudioProcessBase* newProcess() override;

    // The link definitions of a state id, in document order, or null.
    const CPtrArray* linksOfState(int32_t stateId) const;

    bool isAutoLinks = false;
    CPtrArray childDefs;               // CAudioProcessDefBase*, document order
    CMap<int32_t, CPtrArray> linkDefs; // state id -> CAudioProcessLinkDef*, document order
    CPtrArray bypassStateDefs;         // CAudioProcessBypassStateDef*, document order
};

} // namespace qor
