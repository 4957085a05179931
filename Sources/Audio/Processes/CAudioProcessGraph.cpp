// CAudioProcess: the graph update: the linking rules, pruning, applying the difference to the
// running graph and the running order.
#include "CAudioProcess.h"

#include "CAudioProcessDef.h"
#include "CAudioProcessLinkDef.h"

#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"

namespace qor {

namespace {

// Tells whether a link end names the composite itself instead of a member: as a source it then
// means the composite's input, as a destination its output.
bool isCompositeEnd(const CString& name)
{
    return name == CAudioProcessLinkDef::kCompositeEnd;
}

// The first link into port 0 that is in force, or null.
const CAudioProcessMemberLink* firstPort0Link(const CAudioMemberLinkList& links)
{
    // List order decides which link counts as first. Entries with useCount 0 are left over from
    // the previous update or were pruned, so they are passed over.
    for (const CAudioProcessMemberLink& link : links) {
        if (link.destPort == 0 && link.useCount >= 1)
            return &link;
    }
    return nullptr;
}

} // namespace

// While its bypass state is active, a member is left out of the automatic chain, which closes over
// the gap, and explicit links that name it are dropped.
bool CAudioProcess::isAbsent(const CAudioProcessMember* member) const
{
    return isStateActive(member->definition->bypassStateId);
}

CAudioProcessMember* CAudioProcess::candidate(const CString& childName) const
{
    // An unknown name and an absent member both give null, so callers treat them alike.
    CAudioProcessMember* member = findMember(childName);
    return member != nullptr && !isAbsent(member) ? member : nullptr;
}

void CAudioProcess::recordLink(CAudioProcessMember* source, int32_t sourcePort, CAudioProcessMember* dest,
                               int32_t destPort)
{
    // A node never becomes the source of a stored link; each of its feeds takes its place. With A
    // and B feeding node N, a link from N to C is stored as A to C and B to C, each leaving its
    // source at port 0.
    if (source != nullptr && source->isNode) {
        // The node's sources as they stand now; they are never nodes themselves, since every link
        // into a node was recorded through here. The list may grow below (a node feeding itself),
        // so it is walked by index up to its length now.
        const int count = source->inputLinks.count();
        for (int i = 0; i < count; ++i) {
            // Taken as a copy, because the recursive call may append to this same list and so move
            // its elements.
            const CAudioProcessMemberLink feed = source->inputLinks[i];
            if (feed.useCount >= 1)
                recordLink(feed.source, 0, dest, destPort);
        }
        return;
    }
    if (source == nullptr && dest == nullptr)
        return; // the composite's input never reaches its own output
    CAudioMemberLinkList& links = dest != nullptr ? dest->inputLinks : outputLinks;
    const int32_t port = dest != nullptr ? destPort : 0;
    // The search also meets entries that updateGraph has just set to 0. Raising such an entry
    // revives it in place with its previousUseCount, which is how applyLinks recognises an
    // unchanged link. A link recorded twice, say automatically and explicitly, stays one entry
    // with useCount 2.
    for (CAudioProcessMemberLink& link : links) {
        if (link.source == source && link.sourcePort == sourcePort && link.destPort == port) {
            link.useCount += 1;
            return;
        }
    }
    CAudioProcessMemberLink link;
    link.source = source;
    link.sourcePort = sourcePort;
    link.destPort = port;
    link.useCount = 1;
    links.append(link);
}

void CAudioProcess::collectAutoLinks()
{
    // The chain: null stands for the composite's input at the front and its output at the back.
    CPtrArray chain;
    chain.append(nullptr);
    for (void* entry : memberOrder) {
        auto* member = static_cast<CAudioProcessMember*>(entry);
        if (!member->definition->isOutOfOrder && !isAbsent(member))
            chain.append(member);
    }
    chain.append(nullptr);
    // Links into nodes first, so that a node's sources are known when a link out of it is replaced.
    for (int pass = 0; pass < 2; ++pass) {
        // Members A, B and C with B out of order give the chain null, A, C, null, hence input to
        // A, A to C and C to output. With no member left the chain is just two nulls, and
        // recordLink drops that pair.
        for (int i = 0; i + 1 < chain.count(); ++i) {
            auto* dest = chain.getAs<CAudioProcessMember>(i + 1);
            const bool intoNode = dest != nullptr && dest->isNode;
            if (intoNode == (pass == 0))
                recordLink(chain.getAs<CAudioProcessMember>(i), 0, dest, 0);
        }
    }
}

void CAudioProcess::collectExplicitLinks()
{
    const CPtrArray* links =
        static_cast<const CAudioProcessDef*>(definition)->linksOfState(CAudioProcessDef::kAlwaysLinked);
    if (links == nullptr)
        return;
    // Two passes for the same reason as in collectAutoLinks: recordLink replaces a node by the
    // feeds recorded so far, so links into nodes have to come first.
    for (int pass = 0; pass < 2; ++pass) {
        for (void* entry : *links) {
            const auto* link = static_cast<const CAudioProcessLinkDef*>(entry);
            const bool toOutput = isCompositeEnd(link->destProcess);
            CAudioProcessMember* dest = toOutput ? nullptr : candidate(link->destProcess);
            // A link to an unknown or absent member is skipped silently, and the same goes for its
            // source below.
            if (!toOutput && dest == nullptr)
                continue;
            const bool intoNode = dest != nullptr && dest->isNode;
            if (intoNode != (pass == 0))
                continue;
            // One active state among the link's identifiers is enough to drop it.
            bool bypassed = false;
            for (int32_t id : link->bypassStateIds)
                bypassed = bypassed || isStateActive(id);
            if (bypassed)
                continue;
            const bool fromInput = isCompositeEnd(link->sourceProcess);
            CAudioProcessMember* source = fromInput ? nullptr : candidate(link->sourceProcess);
            if (!fromInput && source == nullptr)
                continue;
            if (toOutput && fromInput)
                continue;
            recordLink(source, link->sourcePort, dest, link->destPort);
        }
    }
}

// Walks backwards along the first port-0 link of each member until it meets the composite's input.
// For input to A to B, starting at B, it visits B and A and then finds the null source. Other
// links into a member are not followed, even if they lead to the input.
bool CAudioProcess::isFedFromInput(CAudioProcessMember* member)
{
    // A fresh stamp for each walk makes all older marks invalid, so the members need no clearing
    // beforehand.
    const int32_t stamp = ++m_visitStamp;
    for (CAudioProcessMember* at = member; at != nullptr;) {
        if (at->visit == stamp)
            return false; // the first port-0 links run in a circle
        at->visit = stamp;
        const CAudioProcessMemberLink* feed = firstPort0Link(at->inputLinks);
        if (feed == nullptr)
            return false;
        if (feed->source == nullptr)
            return true;
        at = feed->source;
    }
    return false;
}

void CAudioProcess::pruneLinks()
{
    // Members not reached from the input through port 0 lose all their input links, those into
    // other ports included. The order of the members does not change the outcome, since a member
    // cut early already had no route for those behind it.
    for (void* entry : memberOrder) {
        auto* member = static_cast<CAudioProcessMember*>(entry);
        if (member->isNode || member->inputLinks.isEmpty())
            continue;
        const CAudioProcessMemberLink* feed = firstPort0Link(member->inputLinks);
        if (feed != nullptr && (feed->source == nullptr || isFedFromInput(feed->source)))
            continue;
        // The entries stay in the list with count 0, so that applyLinks can still disconnect those
        // that were in force before.
        for (CAudioProcessMemberLink& link : member->inputLinks)
            link.useCount = 0;
    }
}

// Each link in force holds one reference on its destination and one on its source member. Null
// stands for the composite's output here; the input is not counted, and applyLinks never passes
// it.
void CAudioProcess::acquire(CAudioProcessMember* member)
{
    if (member == nullptr) {
        outputRefs += 1;
        return;
    }
    // Only the first reference makes the process. After a failure the count stays raised, so
    // further links do not try again until it has dropped to 0.
    if (member->refs++ > 0)
        return;
    member->failed = false;
    CErrorTrace* chain = member->definition->createProcess(member->process, member->name, services, clock, groupIndex,
                                                           elementIndex, false, groupScoped != 0, false);
    if (chain == nullptr)
        return;
    logErrors(chain);
    delete chain;
    // createProcess leaves a process whose init failed in the slot, so it is removed here; after a
    // filter failure the slot is still null and the delete does nothing.
    delete member->process;
    member->process = nullptr;
    member->failed = true;
}

void CAudioProcess::release(CAudioProcessMember* member)
{
    if (member == nullptr) {
        outputRefs -= 1;
        return;
    }
    // The process lives until the last link at either of its ends is gone.
    if (--member->refs > 0)
        return;
    member->failed = false;
    if (member->process == nullptr)
        return;
    member->process->disconnectOutputs();
    delete member->process;
    member->process = nullptr;
}

// Links with an end whose process could not be made are neither connected nor disconnected; such
// an end keeps failing for as long as the link stays in force.
void CAudioProcess::connect(const CAudioProcessMemberLink& link, CAudioProcessMember* dest)
{
    CAudioProcessBase* from = link.source != nullptr ? link.source->process : nullptr;
    CAudioProcessBase* to = dest != nullptr ? dest->process : nullptr;
    if ((link.source != nullptr && from == nullptr) || (dest != nullptr && to == nullptr))
        return;
    if (dest == nullptr) {
        addOutputDelegate(from);
        return;
    }
    if (link.source == nullptr) {
        connectPort(link.sourcePort, to, link.destPort);
        return;
    }
    // The port order differs between the calls: connectTo takes the destination port before the
    // source port, connectPort the source port first.
    from->connectTo(to, link.destPort, link.sourcePort);
}

void CAudioProcess::disconnect(const CAudioProcessMemberLink& link, CAudioProcessMember* dest)
{
    CAudioProcessBase* from = link.source != nullptr ? link.source->process : nullptr;
    CAudioProcessBase* to = dest != nullptr ? dest->process : nullptr;
    if ((link.source != nullptr && from == nullptr) || (dest != nullptr && to == nullptr))
        return;
    if (dest == nullptr) {
        removeOutputDelegate(from);
        return;
    }
    if (link.source == nullptr) {
        disconnectPort(link.sourcePort, to, link.destPort);
        return;
    }
    from->disconnectFrom(to, link.destPort, link.sourcePort);
}

void CAudioProcess::applyLinks(CAudioMemberLinkList& links, CAudioProcessMember* dest)
{
    // Takes down links that were in force before and are not now. A count going from 2 to 1
    // changes nothing, so processes joined by a lasting link keep running undisturbed.
    for (const CAudioProcessMemberLink& link : links) {
        if (link.useCount != 0 || link.previousUseCount == 0)
            continue;
        disconnect(link, dest);
        // The source first: the destination's process may go with its last link.
        if (link.source != nullptr)
            release(link.source);
        release(dest);
    }
    // Runs backwards so that a removal does not shift entries still to be visited. It also clears
    // links recorded and pruned within the same update, which were never connected.
    for (int i = links.count() - 1; i >= 0; --i) {
        if (links[i].useCount == 0)
            links.removeAt(i);
    }
    for (int i = 0; i < links.count(); ++i) {
        const CAudioProcessMemberLink link = links[i];
        if (link.previousUseCount != 0)
            continue;
        // Both ends get their references before connect, because it does nothing when a process is
        // missing.
        acquire(dest);
        if (link.source != nullptr)
            acquire(link.source);
        connect(link, dest);
    }
}

// Sweeps over the members until a sweep places nothing more; a member is placed once all its
// sources are. With the order B, A and a link from A to B, the first sweep places A and the second
// B, so the sequence is A, B.
void CAudioProcess::computeSequence()
{
    sequence.setCount(0);
    unsequenced.setCount(0);
    for (void* entry : memberOrder)
        static_cast<CAudioProcessMember*>(entry)->done = false;
    auto ready = [](const CAudioMemberLinkList& links) {
        for (const CAudioProcessMemberLink& link : links) {
            if (link.source != nullptr && !link.source->done)
                return false;
        }
        return true;
    };
    // Without links to the output there is nothing to wait for, so an unused output does not count
    // as an error.
    bool outputDone = outputRefs == 0;
    for (bool placed = true; placed;) {
        placed = false;
        if (!outputDone && ready(outputLinks)) {
            outputDone = true;
            placed = true;
        }
        for (void* entry : memberOrder) {
            auto* member = static_cast<CAudioProcessMember*>(entry);
            if (member->refs == 0 || member->done || !ready(member->inputLinks))
                continue;
            member->done = true;
            placed = true;
            // A member whose process could not be made still counts as done, so those it feeds are
            // not held back.
            if (member->process != nullptr)
                sequence.append(member->process);
        }
    }
    // What remains lies on a circle of links or behind one. Those processes go to unsequenced in
    // member order, and one line is logged for the whole update.
    bool complete = outputDone;
    for (void* entry : memberOrder) {
        auto* member = static_cast<CAudioProcessMember*>(entry);
        if (member->refs == 0 || member->done)
            continue;
        complete = false;
        if (member->process != nullptr)
            unsequenced.append(member->process);
    }
    if (!complete)
        logLine(CString(kSequenceError));
}

void CAudioProcess::updateGraph()
{
    // Keeps the old counts beside the new ones, so that applying the links becomes a comparison of
    // the two and the graph is not rebuilt from nothing.
    auto save = [](CAudioMemberLinkList& links) {
        for (CAudioProcessMemberLink& link : links) {
            link.previousUseCount = link.useCount;
            link.useCount = 0;
        }
    };
    for (auto& node : members)
        save(node.value->inputLinks);
    save(outputLinks);

    if (static_cast<const CAudioProcessDef*>(definition)->isAutoLinks)
        collectAutoLinks();
    collectExplicitLinks();
    // Needs the complete set of links: pruning after the automatic ones alone could cut a member
    // that an explicit link feeds.
    pruneLinks();

    // Nodes have no process, and links out of them were replaced while recording, so their own
    // lists are never applied.
    for (auto& node : members) {
        if (!node.value->isNode)
            applyLinks(node.value->inputLinks, node.value);
    }
    applyLinks(outputLinks, nullptr);
    // Comes last because it relies on the reference counts and processes that applyLinks has just
    // settled.
    computeSequence();
}

} // namespace qor
