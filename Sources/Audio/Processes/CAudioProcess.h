// CAudioProcess: the composite process of a composite definition (CAudioProcessDef): the
// instance's top process and every nested chain. It does no signal work: its input ports forward
// to the members linked from its input, and the members linked to its output are its output
// delegates, serving its consumers directly.
//
// Members. init makes one member (CAudioProcessMember) per child definition that is not a
// prototype, and one runtime copy (CAudioBypassStateCopy) per bypass-state definition, whose
// parameter copies it binds; no member process exists yet. The graph starts dirty.
//
// The graph (updateGraph), recomputed at the start of the sub-block in which a watched parameter
// change falls due (and at the first sub-block):
//   1. every link record's use moves to previousUseCount;
//   2. collect: the automatic chain (with "is-auto-links": every child in document order that is
//      not "is-outoforder" and not bypassed, from the composite's input to its output), then the
//      explicit links of state id -1, each pass first taking the links into nodes; a link is
//      dropped while one of its bypass states is active or an end names no member or a bypassed
//      one; "*" is the composite's input (as source, at its port) or output (as destination, only
//      from a child); a link out of a node becomes one link from each source recorded on the node
//      (from port 0); the composite's input never reaches its output; a repeated link raises its
//      use count;
//   3. prune: a member whose first port-0 link does not lead, along first port-0 links, back to
//      the composite's input loses all its links (a walk that comes back to a member it passed
//      counts as not fed);
//   4. apply, member by member in name order, then the output: dropped links are disconnected,
//      members that no link touches any more lose their process (disconnectOutputs, deleted),
//      members that a new link touches get one (createProcess at the composite's clock, group and
//      element) and new links are connected (connectTo; connectPort for the input; output
//      delegates for the output). Links that stay are left alone, with their queued audio;
//   5. order: repeated passes over the output and the members with a process (document order)
//      place an entry once every link into it comes from the input or a placed member. Entries
//      that are never placed (a cycle) give the debug-log line "process seq err"; their processes
//      are not run (nor flushed), and what their sources publish into them is dropped after every
//      sub-block, so that nothing piles up in their links.
// A member whose process could not be made (createProcess failed; the chain is logged) is neither
// linked nor run while its links stay in force.
//
// Threading: made on the thread that creates the instance; everything else, graph updates with
// their allocations included, runs inside process() on the processing thread. Nothing is locked.
#pragma once

#include "CAudioBypassStateCopy.h"
#include "CAudioProcessBase.h"
#include "CAudioProcessMember.h"

#include "Core/CMap.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessDefBase;

class CAudioProcess : public CAudioProcessBase {
public:
    // The debug-log line of links that form a cycle.
    static constexpr const char* kSequenceError = "process seq err";

    // A composite (isLeaf 0) without members.
    CAudioProcess();
    // Deletes the bypass-state copies and the members with their processes (no disconnection),
    // then the process-node part. An owner calls disconnectOutputs first.
    ~CAudioProcess() override;

    // Fails when the definition is not a CAudioProcessDef ("Audio process def of invalid class
    // supplied.") or two children share a name ("Duplicate audio process name '%1'."; the members
    // made before stay).
    CErrorTrace* init() override;
    // The process-node flush, then every process of the running order, in order.
    void flush() override;
    // Applies the due change records of the bypass-state parameters; an applied one marks the graph
    // dirty. Other records are released.
    void rebuild() override;
    // The sub-block loop: begin on the own ports; the graph update when dirty; the clock; the end
    // (the input blocks go on to the members); every member process in running order.
    void process() override;
    // disconnectOutputs of every member process, then of the process-node part.
    void disconnectOutputs() override;

    // Recomputes the links in force, the member processes and the running order (see above).
    void updateGraph();

    // The member of a child name, or null.
    CAudioProcessMember* findMember(const CString& childName) const;
    // Whether the bypass state of that id is active (an id without a state is not).
    bool isStateActive(int32_t stateId) const;

    CAudioMemberLinkList outputLinks;                      // links that end at the composite's output
    CMap<CString, CAudioProcessMember*> members;           // child name -> member, owned
    CPtrArray memberOrder;                                 // CAudioProcessMember*, document order
    COwnedPtrArray<CAudioBypassStateCopy> bypassStates;    // document order
    CMap<int32_t, CAudioBypassStateCopy*> bypassStateById; // the later of equal ids
    uint8_t graphDirty = 0;
    int32_t outputRefs = 0; // links in force that end at the output
    CPtrArray sequence;     // CAudioProcessBase*: the running order
    CPtrArray unsequenced;  // CAudioProcessBase*: member processes a cycle keeps out of it

private:
    CErrorTrace* addProcess(CAudioProcessDefBase* child);
    void addBypassState(const CAudioProcessBypassStateDef* state);

    // Linking rules.
    CAudioProcessMember* candidate(const CString& childName) const;
    bool isAbsent(const CAudioProcessMember* member) const;
    void recordLink(CAudioProcessMember* source, int32_t sourcePort, CAudioProcessMember* dest, int32_t destPort);
    void collectAutoLinks();
    void collectExplicitLinks();
    void pruneLinks();
    bool isFedFromInput(CAudioProcessMember* member);
    // Applying the links of one destination (null: the output).
    void applyLinks(CAudioMemberLinkList& links, CAudioProcessMember* dest);
    void acquire(CAudioProcessMember* member);
    void release(CAudioProcessMember* member);
    void connect(const CAudioProcessMemberLink& link, CAudioProcessMember* dest);
    void disconnect(const CAudioProcessMemberLink& link, CAudioProcessMember* dest);
    void computeSequence();

    int32_t m_visitStamp = 0;
};

} // namespace qor
