// CAudioProcessBase: the sub-block protocol (begins, the clock step, the end of a sub-block), port
// mixing, flushing and timed entries.
#include "CAudioProcessBase.h"

#include "AudioGraphLog.h"
#include "CAudioLinkDelay.h"
#include "CAudioProcessDefBase.h"

#include "Audio/CAudioParamChangeRecord.h"
#include "Audio/CQUELMContext.h"
#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>

namespace qor {

// --- begins --------------------------------------------------------------------------------------

bool CAudioProcessBase::offerLink(CAudioInputLink* link)
{
    // The sign carries the state: above 0 is the number of frames ready, below 0 the frames ready
    // after a restart, and 0 means nothing. The sub-block shrinks to the smallest offer, so links
    // with 512 and 384 frames give 384.
    const int32_t offered = link->readOffered();
    if (offered > 0) {
        link->available = offered;
        subBlockFrames = std::min(subBlockFrames, offered);
        return true;
    }
    return offerRestartOrEmpty(link, offered);
}

bool CAudioProcessBase::offerRestartOrEmpty(CAudioInputLink* link, int32_t offered)
{
    if (offered < 0) {
        // The link takes over the new generation's format here, before finishBegin sees
        // restartCount and calls updateLinks. An offer of -256 then counts as 256 frames.
        const CAudioLinkGeneration* generation = link->readGeneration();
        link->channelCount = generation->channelCount;
        link->sourceRate = generation->sourceRate;
        restartCount += 1;
        *link->portRestartCount += 1;
        link->available = -offered;
        subBlockFrames = std::min(subBlockFrames, -offered);
        return true;
    }
    link->available = 0;
    // A live link with nothing queued stops the whole begin, since its sound is still to come.
    if (link->alive)
        return false;
    // A dead, empty link counts as a restart so that the next link update removes it.
    restartCount += 1;
    *link->portRestartCount += 1;
    return true;
}

bool CAudioProcessBase::beginSubBlockGeneral()
{
    // Steady mode is given up first; the end of this sub-block sets it again if its conditions
    // still hold.
    linksSteady = 0;
    if (!fastPathValid)
        return beginSubBlockMixed();
    return beginSubBlockFast();
}

bool CAudioProcessBase::beginSubBlockFast()
{
    // Starts above any real offer so that the first minimum takes effect. If it is still unchanged
    // in finishBegin, no link gave frames.
    subBlockFrames = kUnboundFrames;
    for (void* entry : fastLinks) {
        if (!offerLink(static_cast<CAudioInputLink*>(entry)))
            return false;
    }
    return finishBegin();
}

bool CAudioProcessBase::beginSubBlockMixed()
{
    subBlockFrames = kUnboundFrames;
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        for (int l = 0; l < port->links.count(); ++l) {
            if (!offerLink(port->links.at(l)))
                return false;
        }
    }
    return finishBegin();
}

bool CAudioProcessBase::finishBegin()
{
    // No link offered frames (none at all, or every one dead and drained): nothing to process.
    if (subBlockFrames == kUnboundFrames)
        return false;
    // The usual case: no restart, no change, no delay and no mixing, so the heads can be used as
    // they are.
    if (restartCount == 0 && !changesPending && linkDelays.isEmpty() && fastPathValid) {
        takeFastHeads();
        return true;
    }
    // After a relink every bound parameter counts as changed. changesApplied is set so that
    // advanceTime clears the masks again once rebuild has run.
    if (restartCount > 0 && updateLinks()) {
        relinked = 1;
        setChangedMasks(-1);
        changesApplied = 1;
        advanceTime();
    } else if (changesPending) {
        advanceTime();
    }
    // Comes after advanceTime, which may shorten subBlockFrames; the mix below must use that final
    // length too.
    for (void* entry : linkDelays)
        feedPortRing(static_cast<CAudioLinkDelay*>(entry));
    if (!fastPathValid) {
        mixPortChannels();
        return true;
    }
    takeFastHeads();
    return true;
}

void CAudioProcessBase::mixPortChannels()
{
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        // nodeSlots holds the links of all channels in one run. Channels with 1, 2 and 1 links
        // start at slots 0, 1 and 3.
        int32_t slot = 0;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            CAudioPortChannel& channel = port->channels[k];
            // A single link needs no sum: the channel points straight at the link's block, and the
            // port owns no buffer for it.
            if (channel.linkCount == 1) {
                port->channelNodes[k] = *static_cast<CAudioLinkBlock**>(port->nodeSlots.get(slot));
            } else {
                mixChannel(port, channel, slot);
                port->channelNodes[k] = &channel.block;
            }
            slot += channel.linkCount;
        }
    }
}

// Adds up the links of one channel into a buffer that the channel then owns a reference to;
// endSubBlockMixed releases it. Each frame is one 8-byte double.
void CAudioProcessBase::mixChannel(CAudioProcessPort* port, CAudioPortChannel& channel, int32_t firstSlot)
{
    const int32_t frames = subBlockFrames;
    const int32_t bytes = frames * 8;
    const int32_t links = channel.linkCount;
    const bool weighted = definition != nullptr && definition->isWeightedInput;
    if (links == 2 && !weighted) {
        // The usual mix, straight: the same call as the general steps below make for two links.
        const int32_t first = (*static_cast<CAudioLinkBlock**>(port->nodeSlots.get(firstSlot)))->handle;
        const int32_t second = (*static_cast<CAudioLinkBlock**>(port->nodeSlots.get(firstSlot + 1)))->handle;
        const int32_t sum = context->allocBuffer(bytes);
        context->callKernel(QUELM_add2, frames, 0.0, sum, first, second);
        channel.block.handle = sum;
        channel.block.frames = frames;
        return;
    }
    // Operands collect until a fourth arrives, then the four fold into one sum that takes the
    // first place. Six links a to f give s = a+b+c+d in the loop and s+e+f after it. With seven,
    // the last link completes a second add4 and that sum is the result.
    int32_t pending[3] = {-1, -1, -1};
    int32_t pendingCount = 0;
    int32_t intermediate = CQUELMContext::kNoBuffer; // a sum held as pending[0]
    for (int32_t i = 0; i < links; ++i) {
        const int32_t operand = (*static_cast<CAudioLinkBlock**>(port->nodeSlots.get(firstSlot + i)))->handle;
        if (pendingCount < 3) {
            pending[pendingCount++] = operand;
            continue;
        }
        const int32_t sum = context->allocBuffer(bytes);
        context->callKernel(QUELM_add4, frames, 0.0, sum, pending[0], pending[1], pending[2], operand);
        // The older sum was an input of the add just made, so it may be released only now.
        if (intermediate != CQUELMContext::kNoBuffer)
            context->releaseBuffer(intermediate);
        intermediate = sum;
        pending[0] = sum;
        pendingCount = 1;
    }

    int32_t result = CQUELMContext::kNoBuffer;
    if (weighted || pendingCount > 1) {
        result = context->allocBuffer(bytes);
        // The weight is applied once, in the last step, so intermediate sums stay unscaled. Four
        // weighted links give one add4 and then a multiplication by 0.25.
        const double scale = weighted ? 1.0 / static_cast<double>(links) : 0.0;
        if (weighted && pendingCount == 1)
            context->callKernel(QUELM_mulc, frames, scale, result, pending[0]);
        else if (weighted && pendingCount == 2)
            context->callKernel(QUELM_add2mul, frames, scale, result, pending[0], pending[1]);
        else if (weighted)
            context->callKernel(QUELM_add3mul, frames, scale, result, pending[0], pending[1], pending[2]);
        else if (pendingCount == 2)
            context->callKernel(QUELM_add2, frames, 0.0, result, pending[0], pending[1]);
        else
            context->callKernel(QUELM_add3, frames, 0.0, result, pending[0], pending[1], pending[2]);
        if (intermediate != CQUELMContext::kNoBuffer)
            context->releaseBuffer(intermediate);
    } else {
        result = pending[0];
        // A sum made here passes its reference on to the channel. A link's own buffer needs one
        // more, or the channel's later release would take the link's.
        if (intermediate == CQUELMContext::kNoBuffer)
            context->retainBuffer(result, 1);
    }
    channel.block.handle = result;
    channel.block.frames = frames;
}

// --- the clock step ---------------------------------------------------------------------------

void CAudioProcessBase::setChangedMasks(int32_t mask)
{
    // A mask of -1 has all 32 bits set and so marks every group. Bindings made without a mask are
    // skipped.
    for (auto& node : boundParams) {
        if (node.value.changedMask != nullptr)
            *node.value.changedMask = mask;
    }
}

// One clock step: fires due entries, applies due changes, lets rebuild react, then cuts the
// sub-block so that it ends at the next event.
void CAudioProcessBase::advanceTime()
{
    // The limit is one sample ahead, so an event inside the coming sample counts as due. With
    // clock 1.0 and a period of 0.00002, an entry at 1.00001 fires and one at 1.00003 waits.
    dueTime = clock + samplePeriod;
    CAudioTimedEntry* previous = nullptr;
    for (CAudioTimedEntry* entry = m_firstEntry; entry != nullptr;) {
        // Read first, because a fired entry's next is overwritten when it joins the free list.
        CAudioTimedEntry* next = entry->next;
        if (entry->time < dueTime) {
            *entry->flag = 1;
            (previous != nullptr ? previous->next : m_firstEntry) = next;
            // Keeps the tail right for addTimedEntry; when the sole entry fires, both ends become
            // null.
            if (m_lastEntry == entry)
                m_lastEntry = previous;
            entry->next = m_freeEntries;
            m_freeEntries = entry;
        } else {
            previous = entry;
        }
        entry = next;
    }
    // Parameter changes take effect latencySeconds after their recorded time, while timed entries
    // do not. That is why this comes after the loop, and why the search below adds the latency
    // back to record times.
    dueTime -= latencySeconds;
    applyDueChanges(dueTime);
    rebuild();

    // Masks and relinked are cleared only after rebuild, which can still see in them what changed.
    if (changesApplied) {
        changesApplied = 0;
        setChangedMasks(0);
    }
    relinked = 0;
    changesPending = (!changeQueue.isEmpty() || m_firstEntry != nullptr) ? 1 : 0;
    if (!changesPending)
        return;
    double next = 0.0;
    bool haveNext = false;
    // Entries are kept in order of adding, not of time, so the whole list is searched for the
    // earliest.
    for (const CAudioTimedEntry* entry = m_firstEntry; entry != nullptr; entry = entry->next) {
        next = haveNext ? std::min(next, entry->time) : entry->time;
        haveNext = true;
    }
    for (const CAudioParamChangeList::CNode* node = changeQueue.head(); node != nullptr; node = node->next) {
        const double time = node->record->time + latencySeconds;
        next = haveNext ? std::min(next, time) : time;
        haveNext = true;
    }
    // An event 0.005 s ahead at 48000 Hz gives 240 frames, so a 512-frame sub-block is cut to 240
    // and the next one starts at the event. Results below 2, negative ones included, give a single
    // frame, so time still moves on.
    const int32_t frames = roundHalfAwayToInt32((next - clock) * sampleRate);
    subBlockFrames = frames < 2 ? 1 : std::min(subBlockFrames, frames);
}

void CAudioProcessBase::applyDueChanges(double due)
{
    if (boundParams.isEmpty())
        return;
    consumeDueChanges(due, [this](CAudioParamChangeRecord* record) {
        // Records whose parameter is not in boundParams change nothing here.
        auto* bound = boundParams.find(reinterpret_cast<uint64_t>(record->param));
        if (bound == nullptr)
            return;
        bound->value.copy.storage.apply(record->change);
        // The mask has 32 bits, so groups share them modulo 32: group 33 sets bit 1, as group 1
        // does. A set bit therefore means that at least one of its groups changed.
        if (bound->value.changedMask != nullptr)
            *bound->value.changedMask |=
                record->change.isAllGroups() ? -1 : static_cast<int32_t>(1u << (record->change.group & 31));
        changesApplied = 1;
    });
}

// --- the end of a sub-block ---------------------------------------------------------------------

void CAudioProcessBase::passForwards(CAudioProcessPort* port)
{
    // Forwarded blocks are shared, not copied: each queue entry gets its own reference, taken
    // before it is queued. This must run before the mixed buffers are released.
    for (int32_t f = 0; f < port->forwardCount; ++f) {
        CAudioLinkGeneration* generation = port->forwards[f].generation;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const CAudioLinkBlock* block = port->channelNodes[k];
            context->retainBuffer(block->handle, 1);
            generation->queue(block->key, block->handle, subBlockFrames);
        }
    }
}

// Takes the frames of this sub-block off a link. True means the link has nothing left to read.
bool CAudioProcessBase::consumeLink(CAudioInputLink* link)
{
    CAudioLinkFifo* first = link->readFifo;
    if (first->isEmpty())
        return true; // made after this sub-block's begin: nothing was read from it
    const int32_t frames = subBlockFrames;
    CAudioLinkBlock* head = first->head;
    // A longer head is kept and shortened: of 512 frames with 240 used, 272 remain and the handle
    // moves on by 240. All non-empty FIFOs of the chain move alike, so the channels stay aligned.
    if (head->frames > frames) {
        for (CAudioLinkFifo* fifo = first; fifo != nullptr; fifo = fifo->next) {
            if (fifo->isEmpty())
                continue;
            fifo->head->frames -= frames;
            fifo->head->handle = CQUELMContext::advanceFrames(fifo->head->handle, frames);
        }
        link->bias = 0;
        link->flip = 0;
        return false;
    }
    for (CAudioLinkFifo* fifo = first; fifo != nullptr; fifo = fifo->next)
        fifo->popHead(*context);
    if (!first->isEmpty()) {
        link->bias = 0;
        link->flip = 0;
        return false;
    }
    // The read generation is used up and a newer one waits, so the link moves on to it and does
    // not count as drained.
    if (link->output.generations.count() > 1) {
        link->output.generations.removeAt(0);
        link->restartOn(link->readGeneration());
        return false;
    }
    link->bias = 0;
    link->flip = 0;
    return true;
}

bool CAudioProcessBase::endSubBlockGeneral()
{
    // Forwards are passed port by port, which only the mixed end does, even when the fast begin
    // was used.
    if (!fastPathValid || forwardTotal > 0)
        return endSubBlockMixed();
    return endSubBlockFast();
}

bool CAudioProcessBase::endSubBlockFast()
{
    bool drained = true;
    bool inPlace = true;
    int32_t popped = 0; // FIFOs popped in place
    for (void* entry : fastLinks) {
        auto* link = static_cast<CAudioInputLink*>(entry);
        CAudioLinkFifo* first = link->readFifo;
        // Popping in place needs a head that ends exactly with the sub-block and no newer
        // generation waiting; other links go through consumeLink.
        if (first->isEmpty() || first->head->frames != subBlockFrames || link->output.generations.count() != 1) {
            // consumeLink stands first so that it still runs when drained is already false.
            drained = consumeLink(link) && drained;
            inPlace = false;
            continue;
        }
        for (CAudioLinkFifo* fifo = first; fifo != nullptr; fifo = fifo->next, ++popped)
            fifo->popHead(*context);
        link->bias = 0;
        link->flip = 0;
        drained &= first->isEmpty();
    }
    // Steady from here when the steady list holds every FIFO the links read: distinct port channels
    // read distinct FIFOs of these chains, so equal counts mean the same FIFOs.
    if (inPlace && popped == m_fastCopiesEnd - m_fastCopies && linkDelays.isEmpty())
        linksSteady = kSteadyFast;
    return drained;
}

bool CAudioProcessBase::endSubBlockMixed()
{
    bool drained = true;
    bool inPlace = m_sumsAllowed && forwardTotal == 0 && linkDelays.isEmpty();
    int32_t popped = 0; // FIFOs of links read in place
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        // Forwards go first, while the channel blocks and their handles are still valid.
        if (port->forwardCount > 0)
            passForwards(port);
        for (int32_t k = 0; k < port->channelCount; ++k) {
            CAudioPortChannel& channel = port->channels[k];
            // Only sums belong to the port. A single link's block stays in its FIFO and is dealt
            // with by consumeLink.
            if (channel.linkCount > 1) {
                context->releaseBuffer(channel.block.handle);
                channel.block.handle = CQUELMContext::kNoBuffer;
            }
        }
        for (int l = 0; l < port->links.count(); ++l) {
            CAudioInputLink* link = port->links.at(l);
            if (inPlace) {
                const CAudioLinkFifo* first = link->readFifo;
                // Read in this sub-block and staying on its only generation (a partial block only
                // gets shorter; consumeLink pops or shortens every FIFO of the chain alike).
                inPlace = !first->isEmpty() && link->output.generations.count() == 1;
                // Counted before consumeLink, which may move the link on to another generation.
                for (const CAudioLinkFifo* fifo = first; inPlace && fifo != nullptr; fifo = fifo->next)
                    ++popped;
            }
            drained = consumeLink(link) && drained;
        }
    }
    // Equal counts mean that the prepared lists cover what was read, so the next begin can use
    // beginSteadySums.
    if (inPlace && popped == m_sumFifoCount)
        linksSteady = kSteadySums;
    return drained;
}

// A shortcut for unchanged links whose channels have one or two inputs. Nothing is modified until
// the checks pass, so the general begin can still take over.
bool CAudioProcessBase::beginSteadySums()
{
    const int32_t frames = m_sumFifos[0]->head->frames;
    // One unsigned comparison rejects zero, negative lengths and kUnboundFrames or more: 0 minus 1
    // wraps round to 4294967295.
    if (static_cast<uint32_t>(frames) - 1u >= static_cast<uint32_t>(kUnboundFrames - 1))
        return beginSubBlockGeneral();
    // The first m_sumLinkCount entries stand for the links. They must all offer the same length,
    // because endSteadySums pops whole blocks and cannot shorten one.
    for (int32_t i = 1; i < m_sumLinkCount; ++i) {
        if (m_sumFifos[i]->head->frames != frames)
            return beginSubBlockGeneral();
    }
    subBlockFrames = frames;
    for (int32_t i = 0; i < m_sumCopyCount; ++i)
        *m_sumCopies[i].channelNode = m_sumCopies[i].fifo->head;
    for (int32_t i = 0; i < m_sumCount; ++i) {
        const CSteadySum& entry = m_sums[i];
        const int32_t sum = context->allocBuffer(frames * 8);
        context->callKernel(QUELM_add2, frames, 0.0, sum, entry.first->head->handle, entry.second->head->handle);
        entry.channel->block.handle = sum;
        entry.channel->block.frames = frames;
        *entry.channelNode = &entry.channel->block;
    }
    return true;
}

bool CAudioProcessBase::endSteadySums()
{
    for (int32_t i = 0; i < m_sumCount; ++i) {
        CAudioLinkBlock& block = m_sums[i].channel->block;
        context->releaseBuffer(block.handle);
        block.handle = CQUELMContext::kNoBuffer;
    }
    // The links' first FIFOs hold the blocks the begin checked; the rest of their chains follow.
    bool drained = true;
    // &= evaluates its right side each time, so every link is popped even after one was found not
    // drained.
    for (int32_t i = 0; i < m_sumLinkCount; ++i)
        drained &= m_sumFifos[i]->popQueuedHead(*context);
    for (int32_t i = m_sumLinkCount; i < m_sumFifoCount; ++i)
        m_sumFifos[i]->popHead(*context);
    return drained;
}

// --- flush ------------------------------------------------------------------------------------------

void CAudioProcessBase::flush()
{
    // Drops all queued sound but keeps the newest generation of each link: of three, the first two
    // go. The link is restarted only if one was dropped, since it was reading that one.
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        for (int l = 0; l < port->links.count(); ++l) {
            CAudioInputLink* link = port->links.at(l);
            COwnedPtrArray<CAudioLinkGeneration>& generations = link->output.generations;
            const bool dropped = generations.count() > 1;
            while (generations.count() > 1)
                generations.removeAt(0);
            if (dropped)
                link->restartOn(generations.at(0));
            generations.at(0)->releaseQueued();
        }
    }
    // Sound held in the delay rings would otherwise still come out after the flush.
    for (void* entry : linkDelays)
        static_cast<CAudioLinkDelay*>(entry)->ring.reset();
}

// --- timed entries ------------------------------------------------------------------------------

bool CAudioProcessBase::addTimedEntry(double time, uint8_t* flag)
{
    // Sets *flag to 1 once the clock reaches time. The flag must stay valid until the entry fires
    // or is cancelled. Entries come from a free list that grows by whole chunks; false means the
    // chunk limit is reached and nothing was added.
    if (m_freeEntries == nullptr) {
        if (m_entryChunkCount >= kMaxTimedEntryChunks) {
            logGraphRefusal("audio graph: timed entry refused, pending entries: ", timedEntryCount());
            return false;
        }
        CAudioTimedEntry* chunk = new CAudioTimedEntry[kTimedEntryChunk];
        m_entryChunks[m_entryChunkCount++] = chunk;
        for (int32_t i = 0; i < kTimedEntryChunk; ++i)
            chunk[i].next = i + 1 < kTimedEntryChunk ? &chunk[i + 1] : nullptr;
        m_freeEntries = chunk;
    }
    CAudioTimedEntry* entry = m_freeEntries;
    m_freeEntries = entry->next;
    entry->time = time;
    entry->flag = flag;
    entry->next = nullptr;
    (m_lastEntry != nullptr ? m_lastEntry->next : m_firstEntry) = entry;
    m_lastEntry = entry;
    // Without this, finishBegin would skip advanceTime and the entry would not be looked at.
    changesPending = 1;
    return true;
}

void CAudioProcessBase::cancelTimedEntries()
{
    // The whole pending list is put in front of the free list by joining its tail, without a walk.
    // The flags of cancelled entries are not set.
    if (m_lastEntry != nullptr) {
        m_lastEntry->next = m_freeEntries;
        m_freeEntries = m_firstEntry;
    }
    m_firstEntry = nullptr;
    m_lastEntry = nullptr;
    // Queued parameter changes still need a clock step, so the flag falls only if there are none.
    changesPending = changeQueue.isEmpty() ? 0 : 1;
}

int32_t CAudioProcessBase::timedEntryCount() const
{
    int32_t count = 0;
    for (const CAudioTimedEntry* entry = m_firstEntry; entry != nullptr; entry = entry->next)
        ++count;
    return count;
}

} // namespace qor
