// CAudioProcessMember: a composite process's record of one child definition, and
// CAudioProcessMemberLink, one link in force that ends at a member (or at the composite's output).
//
// A member exists for every child definition that is not a prototype; its process exists only
// while at least one link in force touches it (refs > 0), and is made and deleted by the
// composite's graph update (CAudioProcess::updateGraph). A node ("audio:modNode") is a junction:
// the links into it are recorded on it and passed on by the linking rules, and it never gets a
// process.
//
// A link record is identified by the list it is in (its destination) and its source, source port
// and destination port. useCount counts how often the linking rules produced it in the current
// computation (0: not in force), previousUseCount the same for the previous one (0: the link is
// not connected yet).
//
// Ownership: the composite owns its members; a member owns its process (deleted without
// disconnectOutputs: the owner disconnects first). Threading: the composite's thread.
#pragma once

#include "CAudioProcessBase.h"

#include "Audio/CInlineArray.h"
#include "Core/CString.h"

#include <cstdint>

namespace qor {

class CAudioProcessDefBase;
class CAudioProcessMember;

struct CAudioProcessMemberLink {
    CAudioProcessMember* source = nullptr; // null: the composite's own input
    int32_t sourcePort = 0;                // for the composite's input: its input port
    int32_t destPort = 0;                  // not used for links to the composite's output
    int32_t useCount = 0;
    int32_t previousUseCount = 0;
};

using CAudioMemberLinkList = CInlineArray<CAudioProcessMemberLink, 2>;

class CAudioProcessMember {
public:
    CAudioProcessMember() = default;
    ~CAudioProcessMember() { delete process; }
    CAudioProcessMember(const CAudioProcessMember&) = delete;
    CAudioProcessMember& operator=(const CAudioProcessMember&) = delete;

    CString name; // the composite's name, ".", the child's name: its process's name
    bool isNode = false;
    CAudioProcessDefBase* definition = nullptr;
    CAudioProcessBase* process = nullptr;
    CAudioMemberLinkList inputLinks;
    int32_t index = 0; // position in document order among the members
    int32_t refs = 0;  // ends of links in force that touch the member
    // Scratch of the graph update: the stamp of the last fed-from-input walk that passed, whether
    // the member is placed in the running order, whether making its process failed (then it is
    // neither linked nor run until its links are gone).
    int32_t visit = 0;
    bool done = false;
    bool failed = false;
};

} // namespace qor
