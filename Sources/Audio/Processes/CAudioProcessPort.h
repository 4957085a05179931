// CAudioProcessPort: one numbered input port of a process: the links that feed it, its channel
// table, the per-channel pointer to the block a sub-block reads, and its forwards.
//
// Channels. The channel table (channels[0 .. channelCount - 1], ascending channel number) is
// rebuilt by the process's link update. For entry k, channelNodes[k] designates the block that
// carries the current sub-block's buffer: the head block of the one link that feeds the channel, or
// the entry's own mixed block when several links are summed into it. Readers use the designated
// block's key (channel number), ordinal (module code: group), latency and handle, and may keep the
// address of channelNodes[k] across sub-blocks. The buffer belongs to the port for the sub-block:
// a process that passes it on takes a reference of its own.
//
// nodeSlots lists, for every (link, channel) pair feeding the port, the address of that link's
// headNodes entry, in channel order then link order.
//
// Forwards pass every block the port receives on to another process's port under the block's
// key, adding a reference (composites serve their members this way). A port holds at most 64.
//
// Ownership: owned by its process; owns its links.
// Threading: the thread that processes the graph.
#pragma once

#include "CAudioInputLink.h"
#include "CAudioLinkFifo.h"

#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"

#include <cstdint>

namespace qor {

class CAudioLinkGeneration;
class CAudioLinkOutput;
class CAudioProcessBase;

// One entry of a port's channel table. block.key is the channel number (-1 when unused);
// block.ordinal the ordinal of the first link block seen for it; block.latency the highest channel
// latency met by the update that built the table, over this port and the ports before it;
// block.handle the mixed buffer while linkCount > 1.
struct CAudioPortChannel {
    CAudioLinkBlock block;
    int32_t linkCount = 0;
};

struct CAudioPortForward {
    CAudioProcessBase* target = nullptr;
    int32_t targetPort = 0;
    CAudioLinkOutput* link = nullptr;           // the output view of the link in the target's port
    CAudioLinkGeneration* generation = nullptr; // the generation currently written
};

class CAudioProcessPort {
public:
    static constexpr int32_t kMaxChannels = 32;
    static constexpr int32_t kMaxForwards = 64;

    explicit CAudioProcessPort(int32_t id);
    CAudioProcessPort(const CAudioProcessPort&) = delete;
    CAudioProcessPort& operator=(const CAudioProcessPort&) = delete;

    CAudioInputLink* link(int index) const { return links.at(index); }
    int32_t linkCount() const { return links.count(); }
    // The forward to {target, targetPort}, or -1.
    int32_t findForward(const CAudioProcessBase* target, int32_t targetPort) const;
    void removeForward(int32_t index);

    int32_t id;
    uint8_t used = 0;
    int32_t channelCount = 0; // beside the first channel nodes: every sub-block reads both
    CAudioLinkBlock* channelNodes[kMaxChannels] = {};
    CAudioPortChannel channels[kMaxChannels];
    COwnedPtrArray<CAudioInputLink> links;
    CPtrArray nodeSlots; // CAudioLinkBlock** (addresses of links' headNodes entries)
    CAudioPortForward forwards[kMaxForwards];
    int32_t forwardCount = 0;
    int32_t restartCount = 0;
};

} // namespace qor
