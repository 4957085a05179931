/*
 * Runs, for each channel group on the default port, a grid of copies of one definition's process:
 * the levels are chained output to input, and the columns stand for single channels or for the
 * whole group. rebuild reacts to a due depth change or to changed links by adjusting the groups,
 * then their ports and channels, then the depth, and ends by refilling children and routes.
 * process uses just those two lists: it queues the input buffers on the first level and runs the
 * copies. The groups own the copies, while children and routes borrow them and must be refilled
 * after any change to the grid.
 */
#include "CAudioProcessStack.h"

#include "CAudioLinkGeneration.h"
#include "CAudioLinkOutput.h"
#include "CAudioProcessDefBase.h"

#include "Audio/CAudioParamChangeRecord.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/RoundHalfAway.h"

#include <algorithm>
#include <iterator>

namespace qor {

namespace {

// Group ordinals and channel numbers arrive with the input blocks and index fixed arrays; a block
// outside either range gets neither a copy nor a route.
bool isGroupInRange(int32_t group)
{
    return group >= 0 && group < CAudioProcessStack::kMaxGroups;
}

bool isChannelInRange(int32_t channel)
{
    return channel >= 0 && channel < CAudioProcessStackGroup::kChannels;
}

// Marks the link as no longer alive and empties the slot, which lets linkEntry request a new link
// later. An index past the end or an empty slot is ignored.
void killLink(CPtrArray& inputs, int32_t entry)
{
    if (entry >= inputs.count() || inputs.get(entry) == nullptr)
        return;
    inputs.getAs<CAudioLinkOutput>(entry)->link()->alive = 0;
    *inputs.at(entry) = nullptr;
}

} // namespace

CAudioProcessStack::CAudioProcessStack()
{
    isLeaf = 0;
}

CAudioProcessStack::~CAudioProcessStack()
{
    // The routes and children point into the groups' copies, so they are emptied before the groups
    // are cleared.
    routes.setCount(0);
    children.setCount(0);
    groups.clear();
}

CErrorTrace* CAudioProcessStack::init()
{
    // Every group's row is read (depthOf), so the copy takes the changes of every group.
    if (!definition->stackParam.isEmpty())
        bindParamCopy(CAudioProcessDefBase::resolveName(definition->stackParam, name), &depthCopy, false, true);
    children.setCount(0);
    routes.setCount(0);
    return nullptr;
}

// Relies on groupIndexOf, which rebuild refreshes after adding and removing groups; between those
// steps the positions in it are stale.
CAudioProcessStackGroup* CAudioProcessStack::findGroup(int32_t group) const
{
    if (!isGroupInRange(group) || groupIndexOf[group] < 0)
        return nullptr;
    return groups.at(groupIndexOf[group]);
}

// Without a bound parameter or without a value the depth is 1. A value of 2.5 gives 3, and -1 is
// clamped to 0, which leaves the group without levels and so without routes.
int32_t CAudioProcessStack::depthOf(int32_t group) const
{
    if (depthCopy.param == nullptr)
        return 1;
    const double* value = depthCopy.storage.readElement(definition->isGroup0 ? 0 : group, 0);
    const int32_t depth = roundHalfAwayToInt32(value != nullptr ? *value : 1.0);
    return std::clamp(depth, 0, kMaxDepth);
}

// The level serves as the element index of the copy. A copy is returned even when its process
// could not be made, so that column numbers stay aligned between the levels.
CAudioProcessStackCopy* CAudioProcessStack::makeCopy(CAudioProcessStackGroup* group, int32_t level)
{
    auto* copy = new CAudioProcessStackCopy();
    if (CErrorTrace* chain =
            definition->createProcess(copy->process, name, services, clock, group->group, level, true, true, false)) {
        logErrors(chain);
        delete chain;
    }
    return copy;
}

void CAudioProcessStack::linkEntry(CAudioProcessStackCopy* copy, int32_t entry, int32_t portId)
{
    // An occupied slot is left alone, so the sync functions may call this again for links that
    // already exist.
    if (copy->process == nullptr || copy->inputs.get(entry) != nullptr)
        return;
    *copy->inputs.at(entry) = copy->process->getInputPort(portId, 0, clock);
}

void CAudioProcessStack::unlinkEntry(CAudioProcessStackCopy* copy, int32_t entry)
{
    killLink(copy->inputs, entry);
}

// Takes one column out of all levels and closes the gap, so that column numbers stay dense and
// equal on each level.
void CAudioProcessStack::removeColumn(CAudioProcessStackGroup* group, int32_t column)
{
    const int32_t levels = group->levels.count();
    for (int32_t l = 0; l < levels; ++l) {
        COwnedPtrArray<CAudioProcessStackCopy>& copies = group->levels.at(l)->copies;
        if (column >= copies.count())
            continue;
        CAudioProcessBase* process = copies.at(column)->process;
        if (process != nullptr) {
            // Only the copies of the last level are output delegates; those of the lower levels
            // feed the level above and are just disconnected.
            if (l == levels - 1)
                removeOutputDelegate(process);
            process->disconnectOutputs();
        }
        copies.removeAt(column);
    }
    // Later columns move down by one in both maps. With channels 0, 1 and 5 in columns 0 to 2,
    // removing column 0 leaves channel 1 in column 0 and channel 5 in column 1.
    for (int32_t c = column + 1; c < group->columns; ++c) {
        const int32_t channel = group->channelOf[c];
        group->channelOf[c - 1] = channel;
        group->columnOf[channel] -= 1;
    }
    group->columns -= 1;
}

void CAudioProcessStack::releaseChannel(CAudioProcessStackGroup* group, int32_t channel)
{
    group->channelRefs -= 1;
    group->channelRefsOf[channel] -= 1;
    // In a channel stack a column ends with the last reference to its channel; otherwise the one
    // shared column lasts until the group has no references at all.
    if (group->channelRefsOf[channel] == 0 && (definition->isChannelStack || group->channelRefs == 0))
        removeColumn(group, group->columnOf[channel]);
}

// A reference stands for one channel on one port. Channel 2 arriving on two ports counts twice but
// gets one column, and the column stays until both ports have dropped it.
void CAudioProcessStack::addChannelRef(CAudioProcessStackGroup* group, int32_t channel)
{
    group->channelRefs += 1;
    group->channelRefsOf[channel] += 1;
    if (group->channelRefsOf[channel] != 1 || !(definition->isChannelStack || group->channelRefs == 1))
        return;
    // The new column goes to the end, so existing columns and their links are not touched.
    const int32_t column = group->columns;
    group->columnOf[channel] = column;
    group->channelOf[column] = channel;
    group->columns += 1;
    const int32_t levels = group->levels.count();
    for (int32_t l = 0; l < levels; ++l) {
        CAudioProcessStackCopy* copy = group->levels.at(l)->copies.adopt(makeCopy(group, l));
        if (l == 0) {
            // inputs runs parallel to group->ports, one slot for each entry, so ports without
            // channels of this group still get an empty slot.
            for (int e = 0; e < group->ports.count(); ++e) {
                copy->inputs.append(nullptr);
                if (group->ports.at(e)->channelCount > 0)
                    linkEntry(copy, e, group->ports.at(e)->portId);
            }
        } else {
            // The levels are filled from the first upwards, so the copy below in this column
            // already exists.
            CAudioProcessBase* below = group->levels.at(l - 1)->copies.at(column)->process;
            if (below != nullptr && copy->process != nullptr)
                below->connectTo(copy->process, 0, 0);
        }
        if (l == levels - 1 && copy->process != nullptr)
            addOutputDelegate(copy->process);
    }
}

// Brings one port's channel list for this group up to date and turns the differences into
// references, which in turn create or remove columns.
void CAudioProcessStack::syncGroupPort(CAudioProcessStackGroup* group, const CAudioProcessPort* port)
{
    int32_t entry = 0;
    while (entry < group->ports.count() && group->ports.at(entry)->portId != port->id)
        ++entry;
    if (entry == group->ports.count()) {
        group->ports.addNew()->portId = port->id;
        // A new port entry needs a slot in each first-level copy, or the slot numbers would no
        // longer match the entries.
        if (!group->levels.isEmpty()) {
            for (int c = 0; c < group->levels.at(0)->copies.count(); ++c)
                group->levels.at(0)->copies.at(c)->inputs.append(nullptr);
        }
    }
    CAudioProcessStackPortEntry* record = group->ports.at(entry);
    record->seen = 1;

    bool wanted[CAudioProcessStackGroup::kChannels] = {};
    for (int32_t k = 0; k < port->channelCount; ++k) {
        const CAudioLinkBlock& block = port->channels[k].block;
        if (block.ordinal == group->group && isChannelInRange(block.key))
            wanted[block.key] = true;
    }
    // Channels that stay are packed to the front in place; the others give up their reference.
    // Releases come before additions, so a shared column whose only channel changes from 0 to 1 is
    // removed and made anew.
    bool held[CAudioProcessStackGroup::kChannels] = {};
    int32_t kept = 0;
    for (int32_t i = 0; i < record->channelCount; ++i) {
        const int32_t channel = record->channels[i];
        if (wanted[channel]) {
            held[channel] = true;
            record->channels[kept++] = channel;
            continue;
        }
        releaseChannel(group, channel);
    }
    record->channelCount = kept;
    for (int32_t channel = 0; channel < CAudioProcessStackGroup::kChannels; ++channel) {
        if (!wanted[channel] || held[channel])
            continue;
        // The channel is recorded before the reference is added, because addChannelRef links a new
        // copy only to ports whose channelCount is above 0.
        record->channels[record->channelCount++] = channel;
        addChannelRef(group, channel);
    }

    // Without levels there is nothing to link yet; setGroupDepth makes these links when the first
    // level appears.
    if (group->levels.isEmpty())
        return;
    COwnedPtrArray<CAudioProcessStackCopy>& firstLevel = group->levels.at(0)->copies;
    for (int c = 0; c < firstLevel.count(); ++c) {
        // When the group's last channel leaves the port, the links end but the slots stay, so a
        // returning channel can be linked again.
        if (record->channelCount == 0)
            unlinkEntry(firstLevel.at(c), entry);
        else
            linkEntry(firstLevel.at(c), entry, record->portId);
    }
}

// Changes the number of levels while keeping the lower ones. Output delegates are taken from the
// old last level first and given to the new last level at the end, so only one level feeds the
// consumers.
void CAudioProcessStack::setGroupDepth(CAudioProcessStackGroup* group)
{
    const int32_t depth = depthOf(group->group);
    const int32_t before = group->levels.count();
    if (depth == before)
        return;
    if (before > 0) {
        for (int c = 0; c < group->levels.at(before - 1)->copies.count(); ++c) {
            if (CAudioProcessBase* process = group->levels.at(before - 1)->copies.at(c)->process)
                removeOutputDelegate(process);
        }
    }
    if (depth < before) {
        // From depth 4 to 2, level 1 is unlinked from level 2 and then levels 3 and 2 are deleted.
        // At depth 0 no level remains that would need unlinking.
        if (depth >= 1) {
            COwnedPtrArray<CAudioProcessStackCopy>& kept = group->levels.at(depth - 1)->copies;
            COwnedPtrArray<CAudioProcessStackCopy>& cut = group->levels.at(depth)->copies;
            for (int c = 0; c < kept.count() && c < cut.count(); ++c) {
                if (kept.at(c)->process != nullptr && cut.at(c)->process != nullptr)
                    kept.at(c)->process->disconnectFrom(cut.at(c)->process, 0, 0);
            }
        }
        while (group->levels.count() > depth)
            group->levels.removeAt(group->levels.count() - 1);
    }
    // From depth 1 to 3 this adds levels 1 and 2, linking each column to the copy below it. A new
    // level 0 only gets empty slots here; its links follow once all levels stand.
    for (int32_t l = before; l < depth; ++l) {
        auto* level = group->levels.adopt(new CAudioProcessStackLevel());
        for (int32_t c = 0; c < group->columns; ++c) {
            CAudioProcessStackCopy* copy = level->copies.adopt(makeCopy(group, l));
            if (l == 0) {
                for (int e = 0; e < group->ports.count(); ++e)
                    copy->inputs.append(nullptr);
                continue;
            }
            CAudioProcessBase* below = group->levels.at(l - 1)->copies.at(c)->process;
            if (below != nullptr && copy->process != nullptr)
                below->connectTo(copy->process, 0, 0);
        }
    }
    if (before == 0 && depth > 0) {
        COwnedPtrArray<CAudioProcessStackCopy>& firstLevel = group->levels.at(0)->copies;
        for (int c = 0; c < firstLevel.count(); ++c) {
            for (int e = 0; e < group->ports.count(); ++e) {
                if (group->ports.at(e)->channelCount > 0)
                    linkEntry(firstLevel.at(c), e, group->ports.at(e)->portId);
            }
        }
    }
    if (depth >= 1) {
        COwnedPtrArray<CAudioProcessStackCopy>& last = group->levels.at(depth - 1)->copies;
        for (int c = 0; c < last.count(); ++c) {
            if (last.at(c)->process != nullptr)
                addOutputDelegate(last.at(c)->process);
        }
    }
}

// The position becomes free and later groups move down, so groupIndexOf is wrong until rebuild
// fills it again.
void CAudioProcessStack::removeGroup(int32_t position)
{
    CAudioProcessStackGroup* group = groups.at(position);
    if (!group->levels.isEmpty()) {
        COwnedPtrArray<CAudioProcessStackCopy>& last = group->levels.at(group->levels.count() - 1)->copies;
        for (int c = 0; c < last.count(); ++c) {
            if (CAudioProcessBase* process = last.at(c)->process) {
                removeOutputDelegate(process);
                process->disconnectOutputs();
            }
        }
    }
    groups.removeAt(position);
}

void CAudioProcessStack::rebuild()
{
    bool changed = false;
    consumeDueChanges(dueTime, [&](CAudioParamChangeRecord* record) {
        if (depthCopy.param == nullptr || record->param != depthCopy.param)
            return;
        depthCopy.storage.apply(record->change);
        changed = true;
    });
    if (!changed && !relinked)
        return;

    // The default port alone decides which groups exist; a group seen only on another port gets no
    // copies.
    bool wanted[kMaxGroups] = {};
    for (int32_t k = 0; k < defaultPort->channelCount; ++k) {
        const int32_t ordinal = defaultPort->channels[k].block.ordinal;
        if (isGroupInRange(ordinal))
            wanted[ordinal] = true;
    }
    for (int i = 0; i < groups.count();) {
        const int32_t group = groups.at(i)->group;
        // Clearing the mark of a group that already exists leaves only the new ones marked for the
        // loop below. After a removal i stays, because the next group has moved into its place.
        if (wanted[group]) {
            wanted[group] = false;
            ++i;
            continue;
        }
        removeGroup(i);
    }
    for (int32_t g = 0; g < kMaxGroups; ++g) {
        if (wanted[g])
            groups.addNew()->group = g;
    }
    // New groups are appended behind the kept ones, so positions do not follow the group numbers
    // and need this map.
    std::fill(std::begin(groupIndexOf), std::end(groupIndexOf), -1);
    for (int i = 0; i < groups.count(); ++i)
        groupIndexOf[groups.at(i)->group] = i;

    children.setCount(0);
    for (int i = 0; i < groups.count(); ++i) {
        CAudioProcessStackGroup* group = groups.at(i);
        // The marks are cleared, set again by syncGroupPort for the ports that still exist, and
        // whatever stays unmarked belongs to a port that is gone.
        for (int e = 0; e < group->ports.count(); ++e)
            group->ports.at(e)->seen = 0;
        for (int p = 0; p < ports.count(); ++p)
            syncGroupPort(group, ports.at(p));
        // Goes backwards because entries are removed during the walk.
        for (int e = group->ports.count() - 1; e >= 0; --e) {
            CAudioProcessStackPortEntry* entry = group->ports.at(e);
            if (entry->seen)
                continue;
            // The port left: its channels go as they would from the port, then the entry.
            for (int32_t i2 = entry->channelCount - 1; i2 >= 0; --i2)
                releaseChannel(group, entry->channels[i2]);
            entry->channelCount = 0;
            if (!group->levels.isEmpty()) {
                COwnedPtrArray<CAudioProcessStackCopy>& firstLevel = group->levels.at(0)->copies;
                for (int c = 0; c < firstLevel.count(); ++c) {
                    // The slot is removed along with the port entry so that the slots behind it
                    // keep matching their entries.
                    unlinkEntry(firstLevel.at(c), e);
                    if (e < firstLevel.at(c)->inputs.count())
                        firstLevel.at(c)->inputs.removeAt(e);
                }
            }
            group->ports.removeAt(e);
        }
        // Depth comes after the ports, because new levels are sized by the columns the ports have
        // just settled.
        setGroupDepth(group);
        for (int l = 0; l < group->levels.count(); ++l) {
            COwnedPtrArray<CAudioProcessStackCopy>& copies = group->levels.at(l)->copies;
            for (int c = 0; c < copies.count(); ++c) {
                // Cleared so that buildRoutes begins a new generation on each input link. The
                // append order, level by level, makes a copy run after the one that feeds it.
                copies.at(c)->prepared = 0;
                if (copies.at(c)->process != nullptr)
                    children.append(copies.at(c)->process);
            }
        }
        // Maps a position in ports to the entry of the same port in this group, whose order may
        // differ; buildRoutes reads it instead of searching again.
        group->portEntryOf.setCount(0);
        for (int p = 0; p < ports.count(); ++p) {
            int32_t e = 0;
            while (e < group->ports.count() && group->ports.at(e)->portId != ports.at(p)->id)
                ++e;
            group->portEntryOf.append(e < group->ports.count() ? e : -1);
        }
    }
    // Comes last because the routes depend on the port map, the columns, the input links and the
    // cleared prepared bits.
    buildRoutes();
}

// Works out once, for each channel of each port, where its buffers go, so that process has no
// lookups left to do.
void CAudioProcessStack::buildRoutes()
{
    routes.setCount(0);
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const CAudioLinkBlock& block = port->channels[k].block;
            const int32_t channel = block.key;
            CAudioProcessStackGroup* group = findGroup(block.ordinal);
            if (group == nullptr || group->levels.isEmpty() || !isChannelInRange(channel))
                continue;
            const int32_t entry = p < group->portEntryOf.count() ? group->portEntryOf[p] : -1;
            COwnedPtrArray<CAudioProcessStackCopy>& firstLevel = group->levels.at(0)->copies;
            const int32_t column = group->columnOf[channel];
            if (entry < 0 || column >= firstLevel.count())
                continue;
            CAudioProcessStackCopy* copy = firstLevel.at(column);
            if (entry >= copy->inputs.count() || copy->inputs.get(entry) == nullptr)
                continue;
            auto* link = copy->inputs.getAs<CAudioLinkOutput>(entry);
            const int32_t bit = entry < 32 ? static_cast<int32_t>(1u << entry) : 0;
            // One generation serves all channels that a port sends to the same copy. Port entry 3
            // uses bit 8: its first channel begins the generation and sets the bit, and further
            // channels are only added to it.
            if ((copy->prepared & bit) == 0) {
                link->beginGeneration(sampleRate);
                copy->prepared |= bit;
            }
            CAudioLinkGeneration* generation = link->lastGeneration();
            generation->addChannel(channel, block.ordinal, maxInputLatency);
            CAudioProcessStackRoute route;
            route.generation = generation;
            // The address of the port's entry is kept, not the block, since the port may designate
            // another block in a later sub-block.
            route.node = &port->channelNodes[k];
            route.key = channel;
            routes.append(route);
        }
    }
}

void CAudioProcessStack::process()
{
    while (beginSubBlock()) {
        for (const CAudioProcessStackRoute& route : routes) {
            const int32_t handle = (*route.node)->handle;
            // The port's own reference covers only the sub-block, so the queued buffer needs one
            // more for the copy that receives it.
            context->retainBuffer(handle, 1);
            route.generation->queue(route.key, handle, subBlockFrames);
        }
        // The copies run after all routes have been queued, so a copy fed by several ports finds
        // all its inputs.
        for (void* entry : children)
            static_cast<CAudioProcessBase*>(entry)->process();
        advanceClock();
        if (endSubBlock())
            return;
    }
}

void CAudioProcessStack::flush()
{
    CAudioProcessBase::flush();
    for (void* entry : children)
        static_cast<CAudioProcessBase*>(entry)->flush();
}

void CAudioProcessStack::disconnectOutputs()
{
    for (void* entry : children)
        static_cast<CAudioProcessBase*>(entry)->disconnectOutputs();
    CAudioProcessBase::disconnectOutputs();
}

} // namespace qor
