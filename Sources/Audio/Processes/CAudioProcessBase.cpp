// CAudioProcessBase: construction, destruction, identity, wiring and output publishing. The
// sub-block scheduling is in CAudioProcessBaseSchedule.cpp, the link update in
// CAudioProcessBaseLinks.cpp, the parameter binding in CAudioProcessBaseParams.cpp.
#include "CAudioProcessBase.h"

#include "AudioGraphLog.h"
#include "CAudioLinkDelay.h"
#include "CAudioProcessDefBase.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamConsumer.h"
#include "Audio/CAudioParamFilter.h"
#include "Audio/CQUELMContext.h"

#include <cmath>

namespace qor {

namespace {

// kSameTime is the spacing of doubles just above 1.0. From one second upwards neighbouring clock
// values are already at least that far apart, so there this is plain inequality; the tolerance has
// an effect only below one second.
bool clocksDiffer(double a, double b)
{
    return std::fabs(a - b) >= CAudioProcessBase::kSameTime;
}

} // namespace

CAudioProcessBase::CAudioProcessBase()
{
    // Port 0 exists from the start, so defaultPort is valid before any wiring. Ports are allocated
    // one by one and stay until the destructor, so the cached pointer holds while more are added.
    defaultPort = findOrCreatePort(0);
}

CAudioProcessBase::~CAudioProcessBase()
{
    for (CAudioParamConsumer* registration = consumerRegistrations; registration != nullptr;) {
        // The successor is read first because the registration may not outlive removeConsumer.
        CAudioParamConsumer* next = registration->nextOfOwner;
        registration->param->removeConsumer(registration);
        registration = next;
    }
    consumerRegistrations = nullptr;
    // The collector is told name by name, so this has to come before paramRemaps is cleared below.
    if (services != nullptr && services->collector != nullptr) {
        for (int i = 0; i < paramRemaps.count(); ++i)
            services->collector->removeRemap(paramRemaps[i]);
    }
    for (int32_t i = 0; i < m_entryChunkCount; ++i)
        delete[] m_entryChunks[i];
    m_entryChunkCount = 0;
    // Walks all 16 slots without a count: unused ones are null, and delete[] on null does nothing.
    for (int32_t*& chunk : m_cellChunks) {
        delete[] chunk;
        chunk = nullptr;
    }
    boundParams.clear();
    paramFilters.clear();
    paramRemaps.clear();
    ports.clear();
    changeQueue.releaseAll();
}

CErrorTrace* CAudioProcessBase::init()
{
    return nullptr;
}

void CAudioProcessBase::rebuild() {}

void CAudioProcessBase::process() {}

void CAudioProcessBase::bindParams() {}

// Has to run before wiring: new links are given context, and time shifts are computed against
// clock. Without services, context and environment become null; without a definition, the binding
// and time-shift flags keep their defaults.
void CAudioProcessBase::configure(const CAudioProcessSetup& setup)
{
    name = setup.name;
    definition = setup.definition;
    services = setup.services;
    context = services != nullptr ? services->context : nullptr;
    environment = services != nullptr ? services->env : nullptr;
    groupIndex = setup.groupIndex;
    groupScoped = setup.groupScoped ? 1 : 0;
    isInnerProcess = setup.isInnerProcess ? 1 : 0;
    // For example, stack index 2 with a definition shift of 1 gives element 3.
    elementIndex = setup.stackIndex + (definition != nullptr ? definition->stackIndexShift : 0);
    if (definition != nullptr) {
        useAllParamGroups = definition->useAllParamGroups ? 1 : 0;
        useAllParamElements = definition->useAllParamElements ? 1 : 0;
        useTimeShift = definition->useTimeShift ? 1 : 0;
    }
    clock = setup.startTime;
    samplePeriod = 1.0 / sampleRate;
}

// --- wiring ---------------------------------------------------------------------------------------

CAudioProcessPort* CAudioProcessBase::findPort(int32_t id) const
{
    // Ids are matched by search, since a port's position is its order of creation and not its id.
    for (int i = 0; i < ports.count(); ++i) {
        if (ports.at(i)->id == id)
            return ports.at(i);
    }
    return nullptr;
}

// Connecting goes through here, so naming an unknown port creates it; disconnectPort uses findPort
// instead and leaves the port list alone.
CAudioProcessPort* CAudioProcessBase::findOrCreatePort(int32_t id)
{
    if (CAudioProcessPort* port = findPort(id))
        return port;
    fastPathValid = 0;
    return ports.adopt(new CAudioProcessPort(id));
}

CAudioInputLink* CAudioProcessBase::addInputLink(int32_t portId, int32_t sourcePort, double timeShift)
{
    CAudioProcessPort* port = findOrCreatePort(portId);
    port->used = 1;
    // The link keeps pointers to the port's restartCount and this process's linksSteady. Through
    // the second one it ends the inline steady case, which tests linksSteady and not
    // fastPathValid.
    CAudioInputLink* link =
        port->links.adopt(new CAudioInputLink(context, sourcePort, &port->restartCount, &linksSteady, timeShift));
    fastPathValid = 0;
    return link;
}

CAudioLinkOutput* CAudioProcessBase::getInputPort(int32_t portId, int32_t sourcePort, double sourceTime)
{
    // Counts the links that start with a real offset. With the source at 1.5 s and this clock at
    // 1.0 s the link's shift is +0.5 s: positive means the source is ahead.
    if (clocksDiffer(sourceTime, clock))
        timeShiftPending += 1;
    return &addInputLink(portId, sourcePort, sourceTime - clock)->output;
}

void CAudioProcessBase::connectTo(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort)
{
    if (consumerCount >= kMaxConsumers) {
        logGraphRefusal("audio graph: consumer refused, a process serves at most 16; target port ", targetPort);
        return;
    }
    const int32_t index = consumerCount;
    CAudioProcessConsumer& consumer = consumers[index];
    consumer = CAudioProcessConsumer{target, targetPort, sourcePort, nullptr};
    outputGenerations[index] = nullptr;
    // Set before the count goes up, so it ends as consumerCount - 1: a third consumer finds a
    // count of 2, leaving 2 extra references and 3 consumers.
    extraReferences = consumerCount;
    consumerCount += 1;
    // Needed before the composite returns below, and because a second consumer ends the
    // single-consumer shortcut even while its own generation is still null.
    notePublishFifos();

    if (!isLeaf) {
        // With no delegate, port 0's input is forwarded to the target. The consumer entry stays
        // recorded here either way, so that delegates added or removed later can take it over or
        // give it back.
        if (outputDelegates.isEmpty()) {
            connectPort(0, target, targetPort);
            return;
        }
        for (int i = 0; i < outputDelegates.count(); ++i)
            outputDelegates.getAs<CAudioProcessBase>(i)->connectTo(target, targetPort, sourcePort);
        return;
    }
    if (clocksDiffer(clock, target->clock))
        target->timeShiftPending += 1;
    CAudioInputLink* link = target->addInputLink(targetPort, sourcePort, clock - target->clock);
    consumer.link = &link->output;
    // A consumer that joins after the output format was set up gets the current rate and the
    // channels recorded so far, just as if it had been there at the restart.
    CAudioLinkGeneration* generation = link->output.beginGeneration(outputSampleRate);
    for (int32_t c = 0; c < outputChannelCount; ++c)
        generation->addChannel(outputChannels[c].key, outputChannels[c].ordinal, outputChannels[c].latency);
    outputGenerations[index] = generation;
    notePublishFifos();
}

// If the same triple was connected twice, one call removes the first match and leaves the other.
void CAudioProcessBase::disconnectFrom(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort)
{
    int32_t index = 0;
    while (index < consumerCount && !(consumers[index].target == target && consumers[index].targetPort == targetPort &&
                                      consumers[index].sourcePort == sourcePort))
        ++index;
    if (index == consumerCount)
        return;
    if (isLeaf) {
        // The link belongs to the target's port, so it is marked dead here and not deleted.
        if (consumers[index].link != nullptr)
            consumers[index].link->link()->alive = 0;
    } else if (outputDelegates.isEmpty()) {
        disconnectPort(0, target, targetPort);
    } else {
        for (int i = 0; i < outputDelegates.count(); ++i)
            outputDelegates.getAs<CAudioProcessBase>(i)->disconnectFrom(target, targetPort, sourcePort);
    }
    // Both arrays move together because outputGenerations[i] belongs to consumers[i]. Removing B
    // from A, B, C moves C to index 1, clears index 2 and leaves extraReferences at 1.
    for (int32_t i = index; i + 1 < consumerCount; ++i) {
        consumers[i] = consumers[i + 1];
        outputGenerations[i] = outputGenerations[i + 1];
    }
    consumerCount -= 1;
    consumers[consumerCount] = CAudioProcessConsumer();
    outputGenerations[consumerCount] = nullptr;
    extraReferences = consumerCount - 1;
    notePublishFifos();
}

void CAudioProcessBase::connectPort(int32_t portId, CAudioProcessBase* target, int32_t targetPort)
{
    CAudioProcessPort* port = findOrCreatePort(portId);
    if (port->forwardCount >= CAudioProcessPort::kMaxForwards) {
        logGraphRefusal("audio graph: forward refused, a port holds at most 64; port ", portId);
        return;
    }
    port->used = 1;
    if (clocksDiffer(clock, target->clock))
        target->timeShiftPending += 1;
    // A forward's link is given source port 0, whatever source port the consumer of a composite
    // asked for.
    CAudioInputLink* link = target->addInputLink(targetPort, 0, clock - target->clock);
    CAudioLinkGeneration* generation =
        restartCount == 0 ? link->output.beginGeneration(sampleRate) : link->output.firstGeneration();
    // Declares the channels the port already has, so that the target knows their keys, ordinals
    // and latencies.
    for (int32_t k = 0; k < port->channelCount; ++k) {
        const CAudioLinkBlock& entry = port->channels[k].block;
        generation->addChannel(entry.key, entry.ordinal, entry.latency);
    }
    // Must stay the sum of all ports' forwardCount: endSubBlock leaves its inline case while it is
    // above zero.
    forwardTotal += 1;
    CAudioPortForward& forward = port->forwards[port->forwardCount++];
    forward = CAudioPortForward{target, targetPort, &link->output, generation};
}

void CAudioProcessBase::disconnectPort(int32_t portId, CAudioProcessBase* target, int32_t targetPort)
{
    CAudioProcessPort* port = findPort(portId);
    if (port == nullptr)
        return;
    const int32_t index = port->findForward(target, targetPort);
    if (index < 0)
        return;
    // The link is reached through the forward's entry, so it is marked dead before the entry is
    // removed.
    port->forwards[index].link->link()->alive = 0;
    port->removeForward(index);
    forwardTotal -= 1;
}

void CAudioProcessBase::addOutputDelegate(CAudioProcessBase* delegate)
{
    outputDelegates.append(delegate);
    const bool first = outputDelegates.count() == 1;
    for (int32_t i = 0; i < consumerCount; ++i) {
        const CAudioProcessConsumer consumer = consumers[i];
        // Done for the first delegate alone, as port 0 has stopped serving the consumers by the
        // time later ones arrive. disconnectPort is used, not disconnectFrom, because the consumer
        // must stay in this list.
        if (first)
            disconnectPort(0, consumer.target, consumer.targetPort);
        delegate->connectTo(consumer.target, consumer.targetPort, consumer.sourcePort);
    }
}

void CAudioProcessBase::removeOutputDelegate(CAudioProcessBase* delegate)
{
    // An unknown delegate is ignored, so connections it made on its own account are not cut.
    const int index = outputDelegates.indexOf(delegate);
    if (index < 0)
        return;
    for (int32_t i = 0; i < consumerCount; ++i)
        delegate->disconnectFrom(consumers[i].target, consumers[i].targetPort, consumers[i].sourcePort);
    outputDelegates.removeAt(index);
    if (!outputDelegates.isEmpty())
        return;
    // Runs after the removal, once no delegate is left; otherwise the targets would receive port
    // 0's audio beside a delegate's.
    for (int32_t i = 0; i < consumerCount; ++i)
        connectPort(0, consumers[i].target, consumers[i].targetPort);
}

void CAudioProcessBase::disconnectOutputs()
{
    // The entries are still needed to find the links, forwards and delegate connections, so the
    // arrays are cleared in a second loop.
    for (int32_t i = 0; i < consumerCount; ++i) {
        const CAudioProcessConsumer& consumer = consumers[i];
        if (isLeaf) {
            if (consumer.link != nullptr)
                consumer.link->link()->alive = 0;
            continue;
        }
        if (outputDelegates.isEmpty()) {
            disconnectPort(0, consumer.target, consumer.targetPort);
            continue;
        }
        for (int d = 0; d < outputDelegates.count(); ++d)
            outputDelegates.getAs<CAudioProcessBase>(d)->disconnectFrom(consumer.target, consumer.targetPort,
                                                                        consumer.sourcePort);
    }
    for (int32_t i = 0; i < consumerCount; ++i) {
        consumers[i] = CAudioProcessConsumer();
        outputGenerations[i] = nullptr;
    }
    consumerCount = 0;
    extraReferences = -1;
    // Comes after the clearing, so that no noted FIFO of a dropped link remains for publishOutput.
    notePublishFifos();
    outputDelegates.setCount(0);
    // Also cuts the forwards into a composite's own members, on every port and not just those that
    // served consumers.
    for (int i = 0; i < ports.count(); ++i) {
        CAudioProcessPort* port = ports.at(i);
        for (int32_t f = 0; f < port->forwardCount; ++f) {
            port->forwards[f].link->link()->alive = 0;
            port->forwards[f] = CAudioPortForward();
        }
        port->forwardCount = 0;
    }
    forwardTotal = 0;
}

// --- outputs -------------------------------------------------------------------------------------

void CAudioProcessBase::restartOutputLinks()
{
    restartOutputLinks(sampleRate);
}

void CAudioProcessBase::restartOutputLinks(double outputRate)
{
    // Kept so that a consumer connected later begins its generation at the same rate.
    outputSampleRate = outputRate;
    for (int32_t i = 0; i < consumerCount; ++i) {
        if (consumers[i].link != nullptr)
            outputGenerations[i] = consumers[i].link->beginGeneration(outputRate);
    }
    // A new generation starts without channels, so the caller declares them again with
    // addOutputChannel. Keeping the old list would give later consumers channels that the present
    // ones lack.
    outputChannelCount = 0;
    // Without this, publishOutput would go on filling the FIFOs of the previous generation.
    notePublishFifos();
}

bool CAudioProcessBase::addOutputChannel(int32_t key, int32_t ordinal, int32_t latency)
{
    if (outputChannelCount >= kMaxOutputChannels) {
        logGraphRefusal("audio graph: output channel refused, a process has at most 32; key ", key);
        return false;
    }
    // Recorded even without consumers, for connectTo to replay. Key 18, for example, is source
    // port 1, channel 2 (1 << 4 | 2).
    outputChannels[outputChannelCount++] = CAudioOutputChannel{key, ordinal, latency};
    for (int32_t i = 0; i < consumerCount; ++i) {
        if (outputGenerations[i] != nullptr)
            outputGenerations[i]->addChannel(key, ordinal, latency);
    }
    // The key's FIFOs can be looked up only once the generations hold the channel.
    notePublishFifos();
    return true;
}

void CAudioProcessBase::notePublishFifos()
{
    // With no consumer, or three and more, both tables are null and publishing takes the slower
    // routes.
    const CAudioLinkGeneration* sole = consumerCount == 1 ? outputGenerations[0] : nullptr;
    const bool pair = consumerCount == 2 && outputGenerations[0] != nullptr && outputGenerations[1] != nullptr;
    for (int32_t key = 0; key < kOutputKeys; ++key) {
        m_soleFifos[key] = sole != nullptr ? sole->fifoForKey(key) : nullptr;
        CAudioLinkFifo* first = pair ? outputGenerations[0]->fifoForKey(key) : nullptr;
        CAudioLinkFifo* second = pair ? outputGenerations[1]->fifoForKey(key) : nullptr;
        // Both or neither: publishToEveryConsumer tests only the first of the pair before it uses
        // the two.
        const bool both = first != nullptr && second != nullptr;
        m_pairFifos[key][0] = both ? first : nullptr;
        m_pairFifos[key][1] = both ? second : nullptr;
    }
}

// Also reached when the inline push into a sole FIFO fails; the caller's reference is then still
// unspent. The unsigned comparison rejects negative keys along with those above 31.
void CAudioProcessBase::publishToEveryConsumer(int32_t key, int32_t handle)
{
    if (consumerCount == 0) {
        context->releaseBuffer(handle);
        return;
    }
    // Two consumers with the key's FIFOs noted: publishToConsumers without its look-ups.
    if (static_cast<uint32_t>(key) < static_cast<uint32_t>(kOutputKeys) && m_pairFifos[key][0] != nullptr) {
        CAudioLinkFifo* const* fifos = m_pairFifos[key];
        const int32_t frames = subBlockFrames;
        // Taken before the first push, which hands one reference away; the second consumer needs
        // its own.
        context->retainBuffer(handle, 1);
        if (!fifos[0]->push(handle, frames))
            outputGenerations[0]->queue(key, handle, frames);
        // Independent of the first push, so one full FIFO does not cost the other consumer its
        // block.
        if (!fifos[1]->push(handle, frames))
            outputGenerations[1]->queue(key, handle, frames);
        return;
    }
    publishToConsumers(key, handle);
}

void CAudioProcessBase::publishToConsumers(int32_t key, int32_t handle)
{
    // Three consumers: two references are added to the caller's one, and each pass of the loop
    // uses up exactly one.
    if (consumerCount > 1)
        context->retainBuffer(handle, extraReferences);
    for (int32_t i = 0; i < consumerCount; ++i) {
        CAudioLinkGeneration* generation = outputGenerations[i];
        if (generation == nullptr) {
            // A consumer without a generation still has a share of the references, which is given
            // back here so that the buffer can return to the context.
            context->releaseBuffer(handle);
            continue;
        }
        // The usual case inline; queue releases and logs a refused block.
        CAudioLinkFifo* fifo = generation->fifoForKey(key);
        if (fifo == nullptr || !fifo->push(handle, subBlockFrames))
            generation->queue(key, handle, subBlockFrames);
    }
}

} // namespace qor
