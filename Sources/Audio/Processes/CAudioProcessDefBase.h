// CAudioProcessDefBase: what every process declaration of the audio description has: the flags that
// decide which kind of process is made and how it binds its parameters, the bypass state that can
// take it out of the graph, and its parameter-related children (allocations, scopes, remappings,
// filters, declared parameters). The composite's definition ("audio:process-def") and every
// processing module's definition derive from it, keep its init and initChilds, and supply
// newProcess.
//
// Attributes are not registered as class setters: init reads them by name from the attribute map
// (an absent flag reads false, an absent integer 0, an absent text empty):
//   "multiband-freq-param", "multiband-count-param", "stack-param" (texts: parameter names relative
//   to the process), "is-stacked", "is-smooth-update", "stack-index-shift" (int, below 0 fails),
//   "is-multiband", "is-terminal-whole", "is-channel-stack", "is-prototype", "is-outoforder",
//   "is-group0", "is-element0", "bypass-state-id" (int), "use-all-param-groups",
//   "use-all-param-elements", "use-time-shift", "is-weighted-input".
// "smooth-update-params" (comma-separated allocation names) is read by initChilds.
//
// Children collected by initChilds, in document order: allocations (CAudioParamAllocDef) into
// paramAllocs by "index" (a later one of the same index replaces the earlier); remappings and
// filters into remapDefs and filterDefs; parameter definitions (CAudioParamDef) directly below the
// definition or one level down in a "core:object" group into paramRecords with their path ("." +
// name, or "." + group + "." + name). Scopes and parameter definitions are linked to the allocation
// of the same "param-name" (matched by the parameter's own name; the later one wins).
//
// Ownership: every definition the lists point to is a child in the object tree; the lists and the
// parameter records belong to this definition.
// Threading: written while the shared tree is built, read-only afterwards from any thread (graph
// building and the audio threads read the fields directly).
#pragma once

#include "Audio/CInlineArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioProcessBase;
struct CAudioProcessServices;

// A parameter declared by a process definition: its definition and its path relative to the
// process ("." + name, or "." + group + "." + name).
struct CAudioProcessParamRecord {
    CAudioParamDef* param = nullptr;
    CString path;
};

class CAudioProcessDefBase : public CObject {
public:
    CAudioProcessDefBase() = default;
    ~CAudioProcessDefBase() override = default;

    // The registration function (no names beyond CObject's).
    static void registerHandlers(CObjectClass* record);

    // CObject::init, then the attributes above in that order; a negative "stack-index-shift" fails
    // with "Invalid stack index shift value '%1' specified." after every attribute was read.
    CErrorTrace* init() override;
    // CObject::initChilds, then collects the children (see above).
    CErrorTrace* initChilds() override;
    // A new process of the definition's class, not yet configured; owned by the caller.
    virtual CAudioProcessBase* newProcess() = 0;

    // Makes a process of this definition into slot, which owns it (a process already there is
    // deleted once the new one is bound). The kind: a multi-band process ("is-multiband", unless
    // noMultiband), else a stacked one ("is-stacked", unless noStacking), else newProcess(). The
    // process is configured (name, services, clock startTime, group, element stackIndex + "stack-
    // index-shift", isInnerProcess = noStacking, groupScoped); a process that is not made inside a
    // multi-band or stacked process (neither flag) then enters the definition's remappings (both
    // names resolved against name) in the collector, defines the declared parameters at startTime
    // and makes the parameter filters. Then bindParams, into the slot, init. A process with
    // "use-time-shift" then applies at once what its bindings hold for its start (values due by
    // startTime + one sample period), which it would otherwise read only after its latency.
    // Failures, each with a location line naming this definition: a filter's (the new process is
    // deleted, the slot keeps what it held) and init's (the process stays in the slot).
    CErrorTrace* createProcess(CAudioProcessBase*& slot, const CString& name, const CAudioProcessServices* services,
                               double startTime, int32_t groupIndex, int32_t stackIndex, bool noStacking,
                               bool groupScoped, bool noMultiband);

    // Turns a process-relative name into a full name: "/a.b" is absolute ("a.b"); each leading "^"
    // cuts baseName before its last "." (a name without "." becomes empty); then a rest that starts
    // with "." is appended as it stands, any other rest after a "."; a path of only "^" gives the
    // cut name.
    static CString resolveName(const CString& path, const CString& baseName);
    // Defines in collector, at time, every declared parameter whose definition is global (global,
    // storable or persistent) under processName + its path, unless the collector remaps that name.
    void defineParams(const CString& processName, CAudioParamCollector* collector, double time) const;

    // The allocation with that index, or null.
    CAudioParamAllocDef* findAlloc(int32_t index) const;

    CString multibandFreqParam;
    CString multibandCountParam;
    CString stackParam;
    bool isStacked = false;
    bool isSmoothUpdate = false;
    int32_t stackIndexShift = 0;
    bool isMultiband = false;
    bool isTerminalWhole = false;
    bool isChannelStack = false;
    bool isPrototype = false;
    bool isOutOfOrder = false;
    bool isGroup0 = false;
    bool isElement0 = false;
    int32_t bypassStateId = 0;
    bool useAllParamGroups = false;
    bool useAllParamElements = false;
    bool useTimeShift = false;
    bool isWeightedInput = false;

    CMap<int32_t, CAudioParamAllocDef*> paramAllocs; // ascending index
    CPtrArray remapDefs;                             // CAudioParamRemapDef*, document order
    CPtrArray filterDefs;                            // CAudioParamFilterDef*, document order
    CInlineArray<int32_t, 4> smoothUpdateIndices;    // allocation indices, in "smooth-update-params" order
    COwnedPtrArray<CAudioProcessParamRecord> paramRecords;
};

} // namespace qor
