// CAudioProcessBase: the link update after a restart (channel tables, sample rate, latency, the fast
// lists), time shifts, latency alignment by link delay lines, and running the delay lines.
#include "CAudioProcessBase.h"

#include "AudioGraphLog.h"
#include "CAudioLinkDelay.h"
#include "CAudioProcessDefBase.h"

#include "Audio/CQUELMContext.h"
#include "Core/QorAssert.h"
#include "Core/RoundHalfAway.h"
#include "Kernels/QUELMVectorKernels.h"

#include <algorithm>
#include <cstdint>

namespace qor {

namespace {

// A block's channel number is the low four bits of its key, so it runs from 0 to 15.
constexpr int32_t kChannelNumbers = 16;
// The most leading frames one buffer can take (its byte count is an int32).
constexpr int32_t kMaxLeadFrames = INT32_MAX / 8;

// Channels of the generation a link reads: the count recorded at its restart, never more than the
// generation holds.
int32_t readChannels(const CAudioInputLink* link)
{
    return std::min(link->channelCount, link->readGeneration()->channelCount);
}

// A key holds the source port above its low four bits and the channel number in them: key 35 is
// port 2, channel 3. A link's chain can hold channels of other ports, which this test filters out.
bool carriesSourcePort(const CAudioInputLink* link, const CAudioLinkBlock* block)
{
    return (block->key >> 4) == link->sourcePort;
}

// The FIFO whose head block a link's headNodes slot designates: the slot's channel in the chain
// of the generation the link reads; null when no link of the port holds the slot.
CAudioLinkFifo* fifoOfHeadNode(const CAudioProcessPort* port, CAudioLinkBlock* const* slot)
{
    // Matching goes by the slot's address, not by the block it points at; slot n pairs with the
    // n-th FIFO of the chain.
    for (int l = 0; l < port->links.count(); ++l) {
        CAudioInputLink* link = port->links.at(l);
        CAudioLinkFifo* fifo = link->readFifo;
        for (int32_t n = 0; fifo != nullptr && n < CAudioInputLink::kMaxChannels; ++n, fifo = fifo->next) {
            if (&link->headNodes[n] == slot)
                return fifo;
        }
    }
    return nullptr;
}

} // namespace

// Rebuilds the port's table in two passes: the first raises maxInputLatency, the second groups the
// head slots by channel number. Returns whether the channel keys, ordinals or count differ from
// the previous table; a latency change is left to updateLinks to detect. fastOk is cleared here
// but never set, so one unsuitable port decides for the whole process.
bool CAudioProcessBase::buildChannelTable(CAudioProcessPort* port, bool& fastOk, bool& rateTaken)
{
    bool changed = false;
    for (int l = 0; l < port->links.count(); ++l) {
        const CAudioInputLink* link = port->links.at(l);
        // The first link met supplies the rate for the whole process; the flag is carried from
        // port to port by the caller.
        if (!rateTaken) {
            sampleRate = link->sourceRate;
            samplePeriod = 1.0 / link->sourceRate;
            rateTaken = true;
        }
        for (int32_t n = 0; n < readChannels(link); ++n) {
            const CAudioLinkBlock* block = link->headNodes[n];
            if (carriesSourcePort(link, block))
                maxInputLatency = std::max(maxInputLatency, block->latency);
        }
    }

    // Per channel number, in ascending order: the (link, channel) pairs that feed it, in link
    // order; a pair whose ordinal differs from the first one's is left out.
    port->nodeSlots.setCount(0);
    int32_t entries = 0;
    for (int32_t c = 0; c < kChannelNumbers; ++c) {
        int32_t feeding = 0;
        int32_t ordinal = 0;
        for (int l = 0; l < port->links.count(); ++l) {
            CAudioInputLink* link = port->links.at(l);
            for (int32_t n = 0; n < readChannels(link); ++n) {
                const CAudioLinkBlock* block = link->headNodes[n];
                if (!carriesSourcePort(link, block) || (block->key & 15) != c)
                    continue;
                // With ordinals 0, 1, 0 on three links for the same channel, the first and third
                // are kept and linkCount becomes 2.
                if (feeding > 0 && block->ordinal != ordinal)
                    continue;
                ordinal = block->ordinal;
                // The slot's address is stored, so a reader sees whatever block the link has at
                // its head later on. The list is flat: a channel's slots start after the
                // linkCounts of the channels before it.
                port->nodeSlots.append(&link->headNodes[n]);
                feeding += 1;
            }
        }
        if (feeding == 0)
            continue;
        CAudioPortChannel& entry = port->channels[entries];
        // The entry still holds the previous table's values here, so the comparison has to come
        // before they are overwritten.
        if (entry.block.key != c || entry.block.ordinal != ordinal)
            changed = true;
        entry.block.key = c;
        entry.block.ordinal = ordinal;
        entry.block.latency = maxInputLatency;
        entry.linkCount = feeding;
        // A fast copy pairs one FIFO with one channel, so a channel that sums several links rules
        // the fast path out.
        if (feeding > 1)
            fastOk = false;
        port->channelNodes[entries] = &entry.block;
        entries += 1;
    }
    if (entries == 0)
        fastOk = false;
    if (entries != port->channelCount)
        changed = true;
    // Entries left over from a longer table get a key that matches no channel number; otherwise a
    // later comparison could take them for current ones.
    for (int32_t k = entries; k < port->channelCount; ++k)
        port->channels[k].block.key = -1;
    port->channelCount = entries;
    return changed;
}

// Returns true when the sample rate, the maximum latency or a port's channel layout changed. The
// order matters: time shifts alter the queues, the tables are built from the links that remain,
// and the forwards, fast lists and alignment need the finished tables with the final rate and
// latency.
bool CAudioProcessBase::updateLinks()
{
    if (timeShiftPending > 0) {
        timeShiftPending = 0;
        applyTimeShifts();
    }
    const int32_t oldLatency = maxInputLatency;
    const double oldRate = sampleRate;
    restartCount = 0;
    // buildChannelTable can only raise the maximum, so it starts from zero to let the latency fall
    // when a slow link has gone.
    maxInputLatency = 0;
    bool changed = false;
    bool fastOk = true;
    bool rateTaken = false;

    // The index advances only past a port that stays, since a removal moves the next port into the
    // same position. The link loop below works the same way.
    for (int p = 0; p < ports.count();) {
        CAudioProcessPort* port = ports.at(p);
        for (int l = 0; l < port->links.count();) {
            const CAudioInputLink* link = port->links.at(l);
            // A dead link stays until its queued frames are used up.
            if (!link->alive && link->available == 0) {
                port->links.removeAt(l);
                continue;
            }
            ++l;
        }
        if (port->links.isEmpty() && port->forwardCount == 0)
            port->used = 0;
        // The port with id 0 is kept even when unused.
        if (!port->used && port->id != 0) {
            ports.removeAt(p);
            changed = true;
            continue;
        }
        if (!port->links.isEmpty()) {
            // The call stands left of the || so that it runs even when changed is already true;
            // the other way round, the table would not be rebuilt.
            changed = buildChannelTable(port, fastOk, rateTaken) || changed;
        } else {
            fastOk = false;
            if (port->channelCount != 0)
                changed = true;
            for (int32_t k = 0; k < port->channelCount; ++k)
                port->channels[k].block.key = -1;
            port->channelCount = 0;
            port->nodeSlots.setCount(0);
        }
        ++p;
    }
    if (!rateTaken) {
        sampleRate = kDefaultSampleRate;
        samplePeriod = 1.0 / kDefaultSampleRate;
    }
    // For example, 480 frames at 48000 Hz give 0.01 seconds.
    latencySeconds = useTimeShift ? maxInputLatency / sampleRate : 0.0;

    // A port's restart travels downstream as a restart of its forwarded links.
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        if (port->restartCount == 0)
            continue;
        port->restartCount = 0;
        for (int32_t f = 0; f < port->forwardCount; ++f) {
            CAudioPortForward& forward = port->forwards[f];
            forward.generation = forward.link->beginGeneration(sampleRate);
            for (int32_t k = 0; k < port->channelCount; ++k) {
                const CAudioLinkBlock& entry = port->channels[k].block;
                forward.generation->addChannel(entry.key, entry.ordinal, entry.latency);
            }
        }
    }

    int32_t portChannels = 0;
    for (int p = 0; p < ports.count(); ++p)
        portChannels += ports.at(p)->channelCount;
    // The channel total is checked against kMaxFastCopies because the copies below are written to
    // m_fastCopies without a further bounds check.
    fastPathValid =
        (fastOk && !ports.isEmpty() && !ports.at(0)->links.isEmpty() && portChannels <= kMaxFastCopies) ? 1 : 0;
    fastLinks.setCount(0);
    // Both ends start at the beginning, so the copy list is empty when the fast path is not valid.
    m_fastFirstsEnd = m_fastCopiesEnd = m_fastCopies;
    if (fastPathValid) {
        for (int p = 0; p < ports.count(); ++p) {
            CAudioProcessPort* port = ports.at(p);
            for (int l = 0; l < port->links.count(); ++l)
                fastLinks.append(port->links.at(l));
        }
        // The links' first channels first: the steady begin takes the sub-block's frames from them.
        for (int pass = 0; pass < 2; ++pass) {
            for (int p = 0; p < ports.count(); ++p) {
                CAudioProcessPort* port = ports.at(p);
                for (int32_t k = 0; k < port->channelCount; ++k) {
                    // On the fast path each channel has exactly one feeding slot, so the channel
                    // index k is also the index into nodeSlots.
                    CAudioLinkBlock** slot = static_cast<CAudioLinkBlock**>(port->nodeSlots.get(k));
                    CAudioLinkFifo* fifo = fifoOfHeadNode(port, slot);
                    QOR_ASSERT(fifo != nullptr, "a port channel's node slot belongs to none of its links");
                    bool first = false;
                    for (int l = 0; l < port->links.count(); ++l)
                        first = first || port->links.at(l)->readFifo == fifo;
                    // Pass 0 takes the channels read from a link's first FIFO, pass 1 the others;
                    // m_fastFirstsEnd marks the border between the two groups.
                    if (first != (pass == 0))
                        continue;
                    *m_fastCopiesEnd++ = CFastCopy{fifo, &port->channelNodes[k]};
                }
            }
            if (pass == 0)
                m_fastFirstsEnd = m_fastCopiesEnd;
        }
    }
    noteSteadySums();

    // After a rate change the delay rings are reset, as their frames were taken at the old rate.
    if (sampleRate != oldRate) {
        alignLinkLatencies(true);
        return true;
    }
    alignLinkLatencies(false);
    return maxInputLatency != oldLatency || changed;
}

// Prepares the lists for the case where the fast path is not valid but each channel is fed by one
// or two links. m_sumsAllowed is set as the last step, so an early return leaves it at 0 and the
// partly filled lists must not be used.
void CAudioProcessBase::noteSteadySums()
{
    m_sumsAllowed = 0;
    m_sumCopyCount = m_sumCount = m_sumLinkCount = m_sumFifoCount = 0;
    if (fastPathValid || ports.isEmpty() || (definition != nullptr && definition->isWeightedInput))
        return;
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        int32_t slot = 0;
        for (int32_t k = 0; k < port->channelCount; ++k) {
            CAudioPortChannel& channel = port->channels[k];
            // The running sum finds a channel's first slot: linkCounts 1, 2, 1 give first slots 0,
            // 1 and 3.
            const int32_t first = slot;
            slot += channel.linkCount;
            CAudioLinkFifo* fifo = fifoOfHeadNode(port, static_cast<CAudioLinkBlock**>(port->nodeSlots.get(first)));
            if (channel.linkCount == 1 && m_sumCopyCount < kMaxFastCopies) {
                m_sumCopies[m_sumCopyCount++] = CFastCopy{fifo, &port->channelNodes[k]};
            } else if (channel.linkCount == 2 && m_sumCount < kMaxFastCopies) {
                CAudioLinkFifo* second =
                    fifoOfHeadNode(port, static_cast<CAudioLinkBlock**>(port->nodeSlots.get(first + 1)));
                m_sums[m_sumCount++] = CSteadySum{&channel, &port->channelNodes[k], fifo, second};
            } else {
                // Reached with three or more feeding links, or when the list for this kind of
                // channel is full.
                return;
            }
        }
        for (int l = 0; l < port->links.count(); ++l) {
            if (m_sumLinkCount == kMaxSteadyLinks)
                return;
            m_sumFifos[m_sumLinkCount++] = port->links.at(l)->readFifo;
        }
    }
    // Behind the links' first FIFOs, the rest of every link's chain.
    m_sumFifoCount = m_sumLinkCount;
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        for (int l = 0; l < port->links.count(); ++l) {
            // Counting starts at 1 because the head of the chain is already in the list.
            int32_t n = 1;
            for (CAudioLinkFifo* fifo = port->links.at(l)->readFifo->next;
                 fifo != nullptr && n < CAudioInputLink::kMaxChannels; fifo = fifo->next, ++n) {
                if (m_sumFifoCount == kMaxSteadyFifos)
                    return;
                m_sumFifos[m_sumFifoCount++] = fifo;
            }
        }
    }
    m_sumsAllowed = m_sumLinkCount > 0 ? 1 : 0;
}

// Delays a link by putting a block of leading frames in front of the queue of each channel it
// reads, then updates the frames on offer. A shift is used up once applied, even if a channel had
// no room for it.
void CAudioProcessBase::applyTimeShifts()
{
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        for (int l = 0; l < port->links.count(); ++l) {
            CAudioInputLink* link = port->links.at(l);
            // A shift of 0.01 seconds at 48000 Hz gives 480 leading frames.
            const int32_t lead = roundHalfAwayToInt32(link->timeShift * link->sourceRate);
            // Without a queued block there is no first value to lead in with; the shift waits.
            if (lead <= 0 || link->available == 0)
                continue;
            if (lead > kMaxLeadFrames) {
                logGraphRefusal("audio graph: time shift dropped, leading frames: ", lead);
                link->timeShift = 0.0;
                continue;
            }
            int32_t* shiftHandles = link->takeShiftHandles();
            CAudioLinkGeneration* generation = link->readGeneration();
            for (int32_t n = 0; n < readChannels(link); ++n) {
                const CAudioLinkBlock* head = link->headNodes[n];
                const int32_t key = head->key;
                CAudioLinkFifo* fifo = generation->fifoForKey(key);
                if (fifo == nullptr || fifo->isFull()) {
                    logGraphRefusal("audio graph: time shift dropped, no room for channel key ", key);
                    continue;
                }
                // Zeros for as long as the port's other links already hold audio of this key, then
                // the link's first value repeated.
                int64_t held = 0;
                for (int o = 0; o < port->links.count(); ++o) {
                    if (o != l)
                        held = std::max(held, port->links.at(o)->queuedFramesForKey(key));
                }
                // With 480 leading frames and 300 held by another link, 300 zeros are followed by
                // 180 copies of the first value; with 600 held, all 480 are zeros.
                const int32_t zeros = static_cast<int32_t>(std::min<int64_t>(held, lead));
                const int32_t lead8 = context->allocBuffer(lead * 8);
                if (zeros > 0)
                    context->callKernel(QUELM_fill0, zeros, 0.0, lead8);
                if (lead - zeros > 0)
                    context->callKernel(QUELM_filld, lead - zeros, 0.0, CQUELMContext::advanceFrames(lead8, zeros),
                                        head->handle);
                // Remembers the inserted block so that alignLinkLatencies can tell when it is no
                // longer at the head.
                shiftHandles[key] = lead8;
                fifo->pushFront(lead8, lead);
            }
            // The offered count can be negative, in which case its magnitude is the number of
            // frames available.
            const int32_t offered = link->readOffered();
            link->available = offered < 0 ? -offered : offered;
            // The current sub-block must not ask for more frames than this link now has.
            if (link->available > 0)
                subBlockFrames = std::min(subBlockFrames, link->available);
            link->timeShift = 0.0;
        }
    }
}

// Gives each channel that lags behind maxInputLatency a delay for the difference: with a maximum
// of 480 and a block latency of 128, 352 frames. Delays are first marked unused, then claimed by
// the channels that need them, and the unclaimed ones deleted.
void CAudioProcessBase::alignLinkLatencies(bool rateChanged)
{
    // The list refers to delays owned by the links, so it is emptied before any of them is deleted
    // and refilled from the survivors.
    linkDelays.setCount(0);
    for (int p = 0; p < ports.count(); ++p) {
        CAudioProcessPort* port = ports.at(p);
        for (int l = 0; l < port->links.count(); ++l) {
            CAudioInputLink* link = port->links.at(l);
            for (CAudioLinkDelay* delay : link->delays) {
                if (delay != nullptr)
                    delay->inUse = false;
            }
            bool held = false;
            for (int32_t n = 0; n < readChannels(link); ++n) {
                const CAudioLinkBlock* block = link->headNodes[n];
                const int32_t key = block->key;
                if (link->shiftHandles != nullptr && key >= 0 && key < CAudioInputLink::kKeyCount) {
                    // A channel whose head is still the block a time shift inserted waits.
                    if (link->shiftHandles[key] == block->handle) {
                        held = true;
                        continue;
                    }
                    // Once the head has moved on, the mark is cleared, so a later block with the
                    // same handle is not taken for the inserted one.
                    link->shiftHandles[key] = -1;
                }
                if (!carriesSourcePort(link, block))
                    continue;
                const int32_t difference = maxInputLatency - block->latency;
                if (difference <= 0)
                    continue;
                // Blocks of other source ports were skipped above, so the channel number alone
                // identifies the delay. The reference stores a new one directly in the link.
                CAudioLinkDelay*& delay = link->delays[key & 15];
                if (delay == nullptr)
                    delay = new CAudioLinkDelay(context);
                else if (rateChanged)
                    delay->ring.reset();
                delay->headSlot = &link->headNodes[n];
                delay->ring.setDelay(difference);
                delay->inUse = true;
            }
            // The handles are kept as long as one channel still waits, since the next alignment
            // compares against them.
            if (!held)
                link->freeShiftHandles();
            for (CAudioLinkDelay*& delay : link->delays) {
                if (delay != nullptr && !delay->inUse) {
                    delete delay;
                    delay = nullptr;
                }
            }
            for (CAudioLinkDelay* delay : link->delays) {
                if (delay != nullptr)
                    linkDelays.append(delay);
            }
        }
    }
}

// Runs the sub-block's frames of the link's head block through its delay ring, in place if the
// block has the buffer to itself, otherwise into a copy that then replaces the block's handle.
void CAudioProcessBase::feedPortRing(CAudioLinkDelay* delay)
{
    CAudioLinkBlock* block = *delay->headSlot;
    const int32_t handle = block->handle;
    const int32_t frames = subBlockFrames;
    const int32_t slot = CQUELMContext::slotOf(handle);
    // Such a handle has no slot whose reference count could be looked up below, so the block is
    // left as it is.
    if (handle == CQUELMContext::kNoBuffer || slot >= CQUELMContext::kSlotCount)
        return;
    CAudioBufferRing& ring = delay->ring;
    // Before any signal reached the ring its blocks take the first input frame.
    auto loadHold = [&] {
        // This has to run before ring.write, which in the in-place case overwrites the very frame
        // copied here.
        if (ring.fresh && ring.useHold && frames > 0)
            context->callKernel(QUELM_copy, 1, 0.0, ring.holdHandle, handle);
    };
    if (context->slot(slot).refs == 1) {
        loadHold();
        ring.write(handle, handle, frames);
        return;
    }
    // Other readers share the block: the delayed frames go to a copy, the rest of the block with
    // them unchanged.
    const int32_t offset = CQUELMContext::offsetOf(handle);
    // The new buffer keeps the block's byte offset: offset 512 with 128 frames needs 512 + 1024 =
    // 1536 bytes.
    const int32_t fresh = context->allocBuffer(offset + block->frames * 8);
    const int32_t copy = CQUELMContext::makeHandle(CQUELMContext::slotOf(fresh), offset);
    loadHold();
    ring.write(handle, copy, frames);
    // For a block of 512 frames and a sub-block of 128, the last 384 frames are copied across.
    if (block->frames > frames)
        context->callKernel(QUELM_copy, block->frames - frames, 0.0, CQUELMContext::advanceFrames(copy, frames),
                            CQUELMContext::advanceFrames(handle, frames));
    // The block's reference to the shared buffer is given up only after both copies have read from
    // it.
    context->releaseBuffer(handle);
    // If the allocation gave no buffer, the block is marked so instead of keeping a handle built
    // from the failed result.
    block->handle = fresh == CQUELMContext::kNoBuffer ? CQUELMContext::kNoBuffer : copy;
}

} // namespace qor
