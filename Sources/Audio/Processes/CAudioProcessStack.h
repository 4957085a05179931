// CAudioProcessStack: the process made for a definition with "is-stacked" (and not
// "is-multiband"): it runs copies of the definition's own process arranged by the parameter groups
// of the channels that reach it. Each channel's ordinal is its group; one group record per group
// present on port 0; within a group one column of copies (or, with "is-channel-stack", one per
// channel number); every column a chain of depth copies (the rounded value of the "stack-param"
// parameter for the group, 1 without one, none below 1, at most kMaxDepth). Level 0 receives the
// stacked process's channels of its column, level i the output of level i - 1, and the last level's
// copies are the output delegates. Copies are made by createProcess from the same definition, with
// the stacked process's name, the group as group index, the level as stack index, not stacked
// again and group scoped. The process does no signal work (isLeaf 0): it hands every input block
// to its level-0 copy by reference.
//
// Limits: groups 0 to 7 and channel numbers 0 to 31; channels outside them are not handed on.
//
// Rebuild (at the start of a sub-block, when the stack parameter changed or the links changed):
// groups that left port 0 are removed, new ones added; per group the port entries follow the
// ports (channels that left a port release their columns, new channels may add columns; an entry
// whose port left releases its channels the same way), the depth follows the parameter; then every
// level-0 input link that carries a channel begins a new generation and the routing table (which
// port channel goes into which copy's link) is rebuilt.
//
// Threading: the processing thread, including the creation and deletion of copies in rebuild.
#pragma once

#include "CAudioParamCopy.h"
#include "CAudioProcessBase.h"

#include "Audio/CInlineArray.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioLinkGeneration;
struct CAudioLinkBlock;

struct CAudioProcessStackPortEntry {
    static constexpr int32_t kMaxChannels = 32;
    int32_t portId = 0;
    uint8_t seen = 0;
    int32_t channels[kMaxChannels] = {}; // this group's channel numbers on the port, in order added
    int32_t channelCount = 0;
};

class CAudioProcessStackCopy {
public:
    CAudioProcessStackCopy() = default;
    ~CAudioProcessStackCopy() { delete process; }
    CAudioProcessStackCopy(const CAudioProcessStackCopy&) = delete;
    CAudioProcessStackCopy& operator=(const CAudioProcessStackCopy&) = delete;

    CPtrArray inputs;     // level 0: CAudioLinkOutput* per port entry of the group, or null
    int32_t prepared = 0; // bit e: the link of port entry e began its generation in this rebuild
    CAudioProcessBase* process = nullptr;
};

class CAudioProcessStackLevel {
public:
    COwnedPtrArray<CAudioProcessStackCopy> copies; // one per column, column order
};

class CAudioProcessStackGroup {
public:
    static constexpr int32_t kChannels = 32;

    int32_t group = 0;
    COwnedPtrArray<CAudioProcessStackPortEntry> ports;
    CInlineArray<int32_t, 4> portEntryOf; // position in the process's port list -> entry
    int32_t columnOf[kChannels] = {};     // channel number -> column (all 0 without channel stacking)
    int32_t channelRefs = 0;
    int32_t channelRefsOf[kChannels] = {};
    int32_t channelOf[kChannels] = {}; // column -> channel number
    int32_t columns = 0;
    COwnedPtrArray<CAudioProcessStackLevel> levels; // level 0 first
};

struct CAudioProcessStackRoute {
    CAudioLinkGeneration* generation = nullptr;
    CAudioLinkBlock** node = nullptr; // the stacked process's port channel entry
    int32_t key = 0;                  // the channel number
};

class CAudioProcessStack : public CAudioProcessBase {
public:
    static constexpr int32_t kMaxGroups = 8;
    // Levels at most; more would let a parameter run the kernel context out of buffer slots.
    static constexpr int32_t kMaxDepth = 16;

    CAudioProcessStack();
    // Deletes the groups (last first), their levels and copies, then the process-node part.
    ~CAudioProcessStack() override;

    // Binds "stack-param" when the definition names one, taking the changes of every group (each
    // group record reads its own row). Never fails.
    CErrorTrace* init() override;
    // The process-node flush, then every copy.
    void flush() override;
    // See above.
    void rebuild() override;
    // The sub-block loop: begin, hand every routed channel on, run the copies, clock, end.
    void process() override;
    // disconnectOutputs of every copy, then of the process-node part.
    void disconnectOutputs() override;

    // The depth the parameter gives for a group (0 to kMaxDepth).
    int32_t depthOf(int32_t group) const;
    // The group record of a group, or null.
    CAudioProcessStackGroup* findGroup(int32_t group) const;

    CAudioParamCopy depthCopy;
    COwnedPtrArray<CAudioProcessStackGroup> groups;
    int32_t groupIndexOf[kMaxGroups] = {-1, -1, -1, -1, -1, -1, -1, -1};
    CPtrArray children; // CAudioProcessBase*: group by group, level by level, column by column
    CInlineArray<CAudioProcessStackRoute, 4> routes;

private:
    CAudioProcessStackCopy* makeCopy(CAudioProcessStackGroup* group, int32_t level);
    void syncGroupPort(CAudioProcessStackGroup* group, const CAudioProcessPort* port);
    void releaseChannel(CAudioProcessStackGroup* group, int32_t channel);
    void removeColumn(CAudioProcessStackGroup* group, int32_t column);
    void addChannelRef(CAudioProcessStackGroup* group, int32_t channel);
    void setGroupDepth(CAudioProcessStackGroup* group);
    void linkEntry(CAudioProcessStackCopy* copy, int32_t entry, int32_t portId);
    void unlinkEntry(CAudioProcessStackCopy* copy, int32_t entry);
    void removeGroup(int32_t position);
    void buildRoutes();
};

} // namespace qor
