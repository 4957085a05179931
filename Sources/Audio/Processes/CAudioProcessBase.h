// CAudioProcessBase: a node of an instance's audio process graph. Every process is one: the
// composite of a process definition (the top process among them), the multi-band and stacked
// processes, and every processing, filter and meter module.
//
// Audio. A process receives audio on numbered input ports (CAudioProcessPort), each fed by any
// number of input links (CAudioInputLink), and produces output channels that it publishes to the
// links of its consumers. Audio travels as blocks of 64-bit frames in buffers of the instance's
// kernel context, named by buffer handles: links carry handles and frame counts, never copies, and
// each buffer's reference count decides when its memory returns to the context. A link is a stream
// of generations (CAudioLinkGeneration): a source that changes its output format begins a new one,
// and the consumer switches to it, with a restart, after draining the old one.
//
// Leaf and composite. A leaf (isLeaf 1: plain and module processes) writes its own consumer links.
// A composite (isLeaf 0) does no signal work: its input reaches its members through port forwards
// (connectPort) and its consumers are served by its output delegates, or from its own port 0 while
// it has none.
//
// The sub-block protocol every process's process() follows:
//   while (beginSubBlock()) {          // false: an input cannot supply frames now
//       ...kernel calls over subBlockFrames frames, reading port channels through channelNodes...
//       publishOutput(key, handle);    // each output buffer (one reference handed over)
//       advanceClock();                // clock += subBlockFrames / sampleRate
//       if (endSubBlock())             // true: every input drained
//           break;
//   }
// A sub-block is as long as every input link can supply and ends before the next due parameter
// change or timed entry, so changes take effect at exact frames. beginSubBlock updates the links
// after a restart (updateLinks: channel tables, sample rate, latency, time shifts and delay lines
// that align the latencies of all input channels) and runs advanceTime, which applies due changes
// to the bound parameter copies and calls rebuild().
//
// Limits: 16 consumers, 32 output channels, 32 channels per port and per generation, 64 forwards
// per port, 15 queued blocks per FIFO, channel keys 0 to 31, 256 private parameter bindings,
// 1024 timed entries. An operation that would exceed one is refused with one debug-log line (a
// buffer it was handed is released); the graph goes on.
//
// Lifetime and ownership. A process is constructed empty, configured by its creator (configure),
// wired, bound (bindParams) and initialised (init). It owns its ports (and through them its input
// links, their generations and delay lines), its bound parameter copies, its parameter filters and
// its remap names; not its consumers, delegates or forward targets. The destructor gives every
// buffer reference, consumer registration and remap count back. Before deleting a process that the
// rest of the graph keeps using, its owner calls disconnectOutputs (the targets drop those links
// once drained), and its sources must have dropped their links to it.
//
// Threading: everything runs on the thread that builds or processes the instance's graph (the
// processing thread, and the thread that creates the instance before the first block); nothing is
// locked. Units: frames of 64-bit samples, seconds on the process clock, Hz.
#pragma once

#include "CAudioParamCopy.h"
#include "CAudioProcessPort.h"

#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioParamChangeRecord.h"
#include "Core/CCheckedObject.h"
#include "Core/CMap.h"
#include "Core/COwnedPtrArray.h"
#include "Core/CPtrArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace qor {

class CAudioEnv;
class CAudioLinkDelay;
class CAudioLinkGeneration;
class CAudioLinkOutput;
class CAudioParamAllocDef;
class CAudioParamCollector;
class CAudioParamFilter;
class CAudioParamFilterDef;
class CAudioProcessDefBase;
class CAudioVizCollector;
class CErrorTrace;
class CQUELMContext;
struct CAudioParamConsumer;

// What every process of an instance shares: the audio environment, the kernel context, the
// parameter collector and the visualisation collector (where the meters post their readings; null
// where nothing collects them). Owned by the instance; outlives its processes.
struct CAudioProcessServices {
    CAudioEnv* env = nullptr;
    CQUELMContext* context = nullptr;
    CAudioParamCollector* collector = nullptr;
    CAudioVizCollector* vizCollector = nullptr;
};

// What a creator gives a new process (configure).
struct CAudioProcessSetup {
    CString name;                               // full name: parent's name, ".", own name
    CAudioProcessDefBase* definition = nullptr; // not owned; outlives the process
    const CAudioProcessServices* services = nullptr;
    int32_t groupIndex = 0;      // the parameter group the process serves
    int32_t stackIndex = 0;      // plus the definition's stack index shift: elementIndex
    bool groupScoped = true;     // false: parameters are bound for all groups
    bool isInnerProcess = false; // made inside a multi-band or stacked process
    double startTime = 0.0;      // the clock's start, seconds
};

struct CAudioProcessConsumer {
    CAudioProcessBase* target = nullptr;
    int32_t targetPort = 0;
    int32_t sourcePort = 0;
    CAudioLinkOutput* link = nullptr; // leaves only: the link written into the target's port
};

// A published output channel: key (source port << 4 | channel number), ordinal (position among
// the outputs of one kind; module code: the channel's group), latency in frames.
struct CAudioOutputChannel {
    int32_t key = 0;
    int32_t ordinal = 0;
    int32_t latency = 0;
};

// A wake-up of the process clock: flag is set to 1 by the first advanceTime whose due time lies
// after time.
struct CAudioTimedEntry {
    double time = 0.0;
    uint8_t* flag = nullptr;
    CAudioTimedEntry* next = nullptr;
};

class CAudioProcessBase : public CCheckedObject {
public:
    static constexpr int32_t kMaxConsumers = 16;
    static constexpr int32_t kMaxOutputChannels = 32;
    static constexpr int32_t kOutputKeys = 32; // channel keys 0 to 31
    static constexpr int32_t kUnboundFrames = 99999999;
    static constexpr double kDefaultSampleRate = 44100.0;
    // Clocks closer than this are the same time (no time shift).
    static constexpr double kSameTime = 2.220446049250313e-16;
    static constexpr int32_t kTimedEntryChunk = 32;
    static constexpr int32_t kMaxTimedEntryChunks = 32;
    static constexpr int32_t kPrivateCellChunk = 16;
    static constexpr int32_t kMaxPrivateCellChunks = 16;

    // Empty: a leaf with port 0 (defaultPort), no link, sample rates 44100, clock 0.
    CAudioProcessBase();
    // Removes the parameter registrations and remap counts, frees the bound copies, filters and
    // ports (releasing every queued buffer and delay-line buffer). Outgoing links are not touched.
    virtual ~CAudioProcessBase();
    CAudioProcessBase(const CAudioProcessBase&) = delete;
    CAudioProcessBase& operator=(const CAudioProcessBase&) = delete;

    // --- virtual operations, in slot order ----------------------------------------------------
    // Success (null).
    virtual CErrorTrace* init();
    // Drops the queued blocks of every input link (keeping only the last generation of each, with
    // a restart marker when others were dropped) and resets every link delay line. Links, channels
    // and output generations stay.
    virtual void flush();
    // Reacts to changed parameters (changed-groups masks) and links (relinked); run by advanceTime.
    virtual void rebuild();
    // The process's sub-block loop (see above).
    virtual void process();
    // Kills every outgoing link (a composite passes this to port 0's forwards or its delegates),
    // forgets its delegates and kills every forward's link.
    virtual void disconnectOutputs();
    // Binds the process's parameters (bindParam by index 0, 1, ...).
    virtual void bindParams();

    // Identity from the creator: name, definition, services (context, environment), group,
    // element (stack index + the definition's "stack-index-shift"), the definition's binding and
    // time-shift flags, the clock.
    void configure(const CAudioProcessSetup& setup);

    // --- wiring: no operation reports an error ----------------------------------------------
    CAudioProcessPort* findPort(int32_t id) const;
    // The port of that id, appended (unused, empty) when missing; a new port clears fastPathValid.
    CAudioProcessPort* findOrCreatePort(int32_t id);
    // The entry for audio from outside the graph (the plug-in instance feeds the host input here):
    // a new link into port portId whose time shift is sourceTime - clock. The caller begins
    // generations, adds channels and queues blocks on the returned view as a source does.
    CAudioLinkOutput* getInputPort(int32_t portId, int32_t sourcePort, double sourceTime);
    // Appends the consumer {target, targetPort, sourcePort}. A leaf makes a link into the target's
    // port with a generation carrying its output channels; a composite lets its delegates (or its
    // port 0) serve the consumer. A 17th consumer is refused.
    void connectTo(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort);
    // Removes the consumer equal in all three values (nothing when missing), killing its link.
    void disconnectFrom(CAudioProcessBase* target, int32_t targetPort, int32_t sourcePort);
    // Forwards everything port portId receives to target's port targetPort (a new link there). A
    // 65th forward of a port is refused.
    void connectPort(int32_t portId, CAudioProcessBase* target, int32_t targetPort);
    void disconnectPort(int32_t portId, CAudioProcessBase* target, int32_t targetPort);
    // Composites: processes whose outputs serve this process's consumers (not owned). The first
    // delegate takes every consumer over from port 0; removing the last gives them back.
    void addOutputDelegate(CAudioProcessBase* delegate);
    void removeOutputDelegate(CAudioProcessBase* delegate);

    // --- outputs of a leaf (module processes call these in rebuild and process) --------------
    // A new output format: outputSampleRate = outputRate (the process's sampleRate without an
    // argument), a new generation on every consumer link, the output channel list emptied.
    void restartOutputLinks();
    void restartOutputLinks(double outputRate);
    // Appends an output channel {key, ordinal, latency} and adds it to every consumer's current
    // generation. A 33rd channel is refused (false).
    bool addOutputChannel(int32_t key, int32_t ordinal, int32_t latency);
    // Publishes one buffer for channel key with subBlockFrames frames, taking over one reference
    // from the caller: queued to the one consumer, or retained (consumers - 1) times and queued to
    // each, or released without consumers. A consumer whose FIFO for key is full or missing gets
    // nothing (its reference is released, one debug-log line).
    void publishOutput(int32_t key, int32_t handle)
    {
        // The usual case inline: one consumer taking the block into the FIFO noted for the key.
        if (static_cast<uint32_t>(key) < static_cast<uint32_t>(kOutputKeys)) {
            CAudioLinkFifo* fifo = m_soleFifos[key];
            if (fifo != nullptr && fifo->push(handle, subBlockFrames))
                return;
        }
        publishToEveryConsumer(key, handle);
    }

    // --- sub-block scheduling ----------------------------------------------------------------
    // Begins a sub-block. The fast path's steady case is inline: while linksSteady is kSteadyFast
    // and no change or timed entry is pending, the first channels of all links offer the same
    // frames (1 to kUnboundFrames - 1) and every port channel takes the head block of its FIFO from
    // the steady list. The mixed path's steady case (kSteadySums) goes to beginSteadySums; any
    // other case (an empty link, links offering different frames) to beginSubBlockGeneral.
    bool beginSubBlock()
    {
        if (linksSteady != kSteadyFast || changesPending)
            return linksSteady == kSteadySums && !changesPending ? beginSteadySums() : beginSubBlockGeneral();
        const CFastCopy* copy = m_fastCopies;
        CAudioLinkBlock* head = copy->fifo->head;
        const int32_t frames = head->frames;
        if (static_cast<uint32_t>(frames) - 1u >= static_cast<uint32_t>(kUnboundFrames - 1))
            return beginSubBlockGeneral();
        *copy->channelNode = head;
        const CFastCopy* firstsEnd = m_fastFirstsEnd;
        for (++copy; copy != firstsEnd; ++copy) {
            head = copy->fifo->head;
            if (head->frames != frames)
                return beginSubBlockGeneral();
            *copy->channelNode = head;
        }
        const CFastCopy* end = m_fastCopiesEnd;
        for (; copy != end; ++copy)
            *copy->channelNode = copy->fifo->head;
        subBlockFrames = frames;
        return true;
    }
    // Every begin but the steady ones: clears linksSteady, then the fast form while fastPathValid,
    // else beginSubBlockMixed.
    bool beginSubBlockGeneral();
    // The fast form beyond its steady case: every link's head nodes refreshed, restarts and empty
    // links counted, then finishBegin.
    bool beginSubBlockFast();
    // The general begin: frames offered by every link, link update after a restart, advanceTime,
    // delay lines, then every port channel's block (the sum of its links' blocks when several feed
    // it, "QUELM_add4" chains then "QUELM_add2"/"QUELM_add3", scaled by 1 / links with the
    // definition's "is-weighted-input").
    bool beginSubBlockMixed();
    // The clock step: fires due timed entries, applies due change records to the bound copies,
    // runs rebuild, clears the masks, and shortens subBlockFrames to end at the next pending time.
    void advanceTime();
    // advanceTime's step for the bound copies: consumes every queued record stamped before due,
    // applying those of bound parameters (changed masks, changesApplied) and releasing the others.
    // Nothing without bound copies (records of copies held by their owner stay queued).
    void applyDueChanges(double due);
    // Takes every queued record stamped before due out of the change queue, in order, hands it to
    // use(record) and releases it; later records stay queued. For processes that hold their own
    // copies (bindParamCopy) and consume their records in rebuild.
    template <class Use>
    void consumeDueChanges(double due, Use&& use)
    {
        CAudioParamChangeList::CNode* previous = nullptr;
        for (CAudioParamChangeList::CNode* node = changeQueue.head(); node != nullptr;) {
            CAudioParamChangeRecord* record = node->record;
            if (!(record->time < due)) {
                previous = node;
                node = node->next;
                continue;
            }
            node = node->next;
            changeQueue.takeAfter(previous);
            use(record);
            record->release();
        }
    }
    // clock += subBlockFrames / sampleRate.
    void advanceClock() { clock += static_cast<double>(subBlockFrames) / sampleRate; }
    // Consumes the sub-block from every input link (forwards first); true when every link is
    // drained. The steady case is inline: after a steady begin (every link's first channel holding
    // exactly the sub-block) and while linksSteady holds and no port forwards, every FIFO of the
    // steady list (every FIFO the links read) pops its head. After the mixed path's steady begin
    // without forwards endSteadySums; otherwise endSubBlockGeneral.
    bool endSubBlock()
    {
        if (linksSteady != kSteadyFast || forwardTotal > 0)
            return linksSteady == kSteadySums && forwardTotal == 0 ? endSteadySums() : endSubBlockGeneral();
        bool drained = true;
        const CFastCopy* copy = m_fastCopies;
        const CFastCopy* firstsEnd = m_fastFirstsEnd;
        for (; copy != firstsEnd; ++copy)
            drained &= copy->fifo->popQueuedHead(*context);
        const CFastCopy* end = m_fastCopiesEnd;
        for (; copy != end; ++copy)
            copy->fifo->popHead(*context);
        return drained;
    }
    // The end beyond the steady cases: endSubBlockMixed without fastPathValid or with forwards,
    // else endSubBlockFast.
    bool endSubBlockGeneral();
    // The end over the fast path's links: a link whose first head block the sub-block used up, on
    // its only generation, pops its FIFOs in place; other links take consumeLink. When every link
    // took the first way, every FIFO they read is in the steady list and no link has a delay line,
    // linksSteady is set.
    bool endSubBlockFast();
    // The general end: forwards, mixed buffers, every link of every port. When the update allowed
    // the mixed path's steady list, nothing forwards, no link has a delay line and every link was
    // consumed in place on its only generation with all the FIFOs of that list, linksSteady becomes
    // kSteadySums.
    bool endSubBlockMixed();
    // Wakes the process at time (seconds on the process clock; modules use (frames + latency) /
    // sampleRate + clock) by setting *flag to 1; raises changesPending. False when 1024 entries
    // are pending (refused, one debug-log line).
    bool addTimedEntry(double time, uint8_t* flag);
    // Drops every pending timed entry; changesPending stays raised only while change records wait.
    void cancelTimedEntries();
    int32_t timedEntryCount() const;

    // --- link maintenance (run by the begins after a restart) --------------------------------
    // Re-reads the input's shape; true when the sample rate, the highest latency or a port's
    // channel table changed.
    bool updateLinks();
    // Turns the time shift of every link into leading frames.
    void applyTimeShifts();
    // Gives every input channel whose latency is below maxInputLatency a delay line of the
    // difference, deletes the others, rebuilds linkDelays.
    void alignLinkLatencies(bool rateChanged);
    // Runs one link delay line over the sub-block, in place when the link alone holds the block.
    void feedPortRing(CAudioLinkDelay* delay);

    // --- parameters ----------------------------------------------------------------------------
    // Binds the parameter of the definition's allocation with that index (nothing without one).
    void bindParam(int32_t index, CAudioParamCopy*& out, int32_t* changedMask);
    // Binds an allocation: a remapped or global parameter gives a live copy registered with the
    // collector (its values arrive as change records at the next advanceTime); any other a private
    // copy holding the definition's defaults for the process's group and element. A parameter
    // bound a second time leaves out as it was. When the parameter has no room for another
    // consumer, the copy stays private (defaults of the parameter's definition) with one debug-log
    // line. changedMask may be null.
    void bindParam(const CAudioParamAllocDef& alloc, CAudioParamCopy*& out, int32_t* changedMask);
    // Registers a copy the caller holds under a resolved name; the caller consumes its own due
    // records (not entered in the bound map).
    void bindParamCopy(const CString& name, CAudioParamCopy* copy, bool allElements, bool allGroups);
    // The copy's value for the process's group and element (group 0 / element 0 when the copy says
    // so): the group's row when it holds the element, else the shared row's element, else the shared
    // row's first value; defaultValue for a null or undefined copy or an empty shared row.
    double getParamValue(const CAudioParamCopy* copy, double defaultValue) const
    {
        return readParamValue(copy, groupIndex, elementIndex, defaultValue);
    }
    // The same rule for another group and element (a module instance serving one group).
    static double readParamValue(const CAudioParamCopy* copy, int32_t group, int32_t element, double defaultValue);
    // Makes, initialises and attaches a parameter filter of the definition with its names resolved
    // against the process name; the filter's error chain (with a location line) on failure.
    CErrorTrace* createParamFilter(CAudioParamFilterDef* definition);

    // --- fields (read and written by the graph, composites and modules) ----------------------
    // Those that every sub-block reads come first, with the steady path's private lists right
    // behind them: a few cache lines per process, which stay cached beside the kernels' buffers.
    CQUELMContext* context = nullptr;
    CAudioProcessPort* defaultPort = nullptr; // port 0
    int32_t subBlockFrames = 0;
    uint8_t fastPathValid = 0;  // every port channel (32 at most) has exactly one link; fastLinks is current
    uint8_t changesPending = 0; // change records or timed entries wait; set by the collector too
    // Non-zero while a steady sub-block applies: every link reads its only generation without a restart
    // marker, the steady list holds every FIFO the links read (each link's whole chain) and no link
    // has a delay line. Set by endSubBlockFast (kSteadyFast) or endSubBlockMixed (kSteadySums) when
    // that holds; cleared by every change of what a
    // link reads (CAudioInputLink::restartOn, which a new link runs too, CAudioLinkOutput::
    // beginGeneration, CAudioLinkGeneration::addChannel, through the links' consumerSteady) and by
    // every begin but the steady one.
    uint8_t linksSteady = 0;
    static constexpr uint8_t kSteadyFast = 1; // linksSteady: the fast path's steady list applies
    static constexpr uint8_t kSteadySums = 2; // linksSteady: the mixed path's steady list applies
    int32_t restartCount = 0;
    int32_t forwardTotal = 0; // forwards of all ports
    double clock = 0.0;       // seconds, at the first frame of the current sub-block
    double sampleRate = kDefaultSampleRate;
    CPtrArray fastLinks;  // CAudioInputLink*, every link of every port in order
    CPtrArray linkDelays; // CAudioLinkDelay*, every delay line of every link in order

private:
    // Fast path: for every port channel, the FIFO of the one link channel that feeds it (in the
    // generation the link reads: a new one always comes with a restart, which rebuilds this list)
    // and the port channel's node. The list lives in the process itself (one pointer less to follow
    // on the way to the kernels' input); a process with more port channels takes the general begin.
    // The FIFOs of the links' first channels (those their offers read) come first, one per link, up
    // to m_fastFirstsEnd; the list ends at m_fastCopiesEnd (ends, not counts: no address to compute
    // on the way).
    struct CFastCopy {
        CAudioLinkFifo* fifo = nullptr;
        CAudioLinkBlock** channelNode = nullptr;
    };
    static constexpr int32_t kMaxFastCopies = 32;
    CFastCopy m_fastCopies[kMaxFastCopies];
    CFastCopy* m_fastFirstsEnd = m_fastCopies;
    CFastCopy* m_fastCopiesEnd = m_fastCopies;
    // Per channel key, the FIFO publishOutput queues into while the process has exactly one consumer
    // with a current generation: that generation's FIFO of the key (null without one). Renewed by
    // notePublishFifos wherever the consumers, their generations or the output channels change.
    CAudioLinkFifo* m_soleFifos[kOutputKeys] = {};
    // The same for exactly two consumers, both with a current generation holding the key: their
    // FIFOs of the key in consumer order (both null otherwise). Renewed with m_soleFifos.
    CAudioLinkFifo* m_pairFifos[kOutputKeys][2] = {};

public:
    uint8_t isLeaf = 1;
    uint8_t useAllParamGroups = 0;
    uint8_t groupScoped = 1;
    uint8_t useAllParamElements = 0;
    uint8_t useTimeShift = 0;
    CString name;
    CAudioProcessDefBase* definition = nullptr;
    const CAudioProcessServices* services = nullptr;
    int32_t groupIndex = 0;
    uint8_t isInnerProcess = 0;
    int32_t elementIndex = 0;
    CAudioEnv* environment = nullptr;
    CAudioParamChangeList changeQueue; // records the collector queues for the bound copies
    COwnedPtrArray<CAudioProcessPort> ports;
    double dueTime = 0.0; // changes stamped before this are applied by advanceTime
    double samplePeriod = 1.0 / kDefaultSampleRate;
    int32_t maxInputLatency = 0; // highest latency among the input channels, frames
    double latencySeconds = 0.0; // maxInputLatency / sampleRate with useTimeShift, else 0
    uint8_t relinked = 0;        // the links changed format in this sub-block (full rebuild)
    CPtrArray outputDelegates;   // CAudioProcessBase*, composites only, not owned
    CAudioLinkGeneration* outputGenerations[kMaxConsumers] = {};
    CAudioProcessConsumer consumers[kMaxConsumers];
    int32_t consumerCount = 0;
    int32_t extraReferences = -1; // consumerCount - 1
    double outputSampleRate = kDefaultSampleRate;
    CAudioOutputChannel outputChannels[kMaxOutputChannels];
    int32_t outputChannelCount = 0;
    int32_t timeShiftPending = 0;
    CAudioParamConsumer* consumerRegistrations = nullptr; // chained through nextOfOwner
    CStringArray paramRemaps;                             // names whose remap counts this process holds
    COwnedPtrArray<CAudioParamFilter> paramFilters;
    CMap<uint64_t, CAudioBoundParam> boundParams; // key: the CAudioParam's address or a private cell's
    uint8_t changesApplied = 0;

protected:
    // The frames-offered step for one link; false when an alive link has nothing queued.
    bool offerLink(CAudioInputLink* link);
    // Its cases other than a positive offer (offered is readOffered's result).
    bool offerRestartOrEmpty(CAudioInputLink* link, int32_t offered);
    // publishOutput beyond the inline case: no consumer, two consumers with the key's FIFOs noted, else
    // publishToConsumers.
    void publishToEveryConsumer(int32_t key, int32_t handle);
    // Every other publication to consumers: through their generations, or a refusal.
    void publishToConsumers(int32_t key, int32_t handle);
    // What both begins do after the links offered their frames.
    bool finishBegin();
    // Consumes the sub-block from one link; true when it is drained.
    bool consumeLink(CAudioInputLink* link);
    // Queues every port channel's block into the forwards of the port, with a reference each.
    void passForwards(CAudioProcessPort* port);
    // Sets every port channel's block for the sub-block (the general begin's last step).
    void mixPortChannels();
    void mixChannel(CAudioProcessPort* port, CAudioPortChannel& channel, int32_t firstSlot);
    // Changed-groups masks of every bound copy.
    void setChangedMasks(int32_t mask);
    // Adds a link to the port (a target's side of connectTo, connectPort and getInputPort).
    CAudioInputLink* addInputLink(int32_t portId, int32_t sourcePort, double timeShift);
    // A private key cell, or null when all 256 are taken.
    int32_t* takePrivateCell();
    // Fills a copy from a parameter definition's defaults for the process's group and element.
    void fillFromDefaults(CAudioParamCopy& copy, const CAudioParamAllocDef& alloc, void* liveParam);
    // Registers a copy with the collector; false when the parameter has no room.
    bool registerCopy(void* param, CAudioParamCopy& copy, int32_t groupFilter, int32_t elementFilter);
    // The port channel table of one port (updateLinks step for a port with links).
    bool buildChannelTable(CAudioProcessPort* port, bool& fastOk, bool& rateTaken);

private:
    // The mixed path's steady list (fastPathValid 0, every port channel fed by one link, or by two
    // summed without weights): the channels of one link (m_sumCopies), the summed channels with the
    // FIFOs of their two links in link order (m_sums), and every FIFO the links read (m_sumFifos):
    // first each link's first FIFO (m_sumLinkCount of them), port by port, link by link, then the
    // rest of each link's chain in the same order.
    // m_sumsAllowed: the last link update found the process in that shape, within these limits.
    struct CSteadySum {
        CAudioPortChannel* channel = nullptr;
        CAudioLinkBlock** channelNode = nullptr;
        CAudioLinkFifo* first = nullptr;
        CAudioLinkFifo* second = nullptr;
    };
    static constexpr int32_t kMaxSteadyLinks = 32;
    static constexpr int32_t kMaxSteadyFifos = 64;
    uint8_t m_sumsAllowed = 0;
    int32_t m_sumCopyCount = 0;
    int32_t m_sumCount = 0;
    int32_t m_sumLinkCount = 0;
    int32_t m_sumFifoCount = 0;
    CFastCopy m_sumCopies[kMaxFastCopies];
    CSteadySum m_sums[kMaxFastCopies];
    CAudioLinkFifo* m_sumFifos[kMaxSteadyFifos] = {};
    // Renews the mixed path's steady list (the link update's last step).
    void noteSteadySums();
    // The mixed path's steady begin: beginSubBlockGeneral unless every link's first FIFO offers
    // the same frames; then each channel of one link takes its FIFO's head block and each summed
    // channel the sum of its two head blocks ("QUELM_add2", as mixChannel makes it).
    bool beginSteadySums();
    // Its end: the sums released, every FIFO of the list popped; true when every link is drained.
    bool endSteadySums();

    CAudioTimedEntry* m_freeEntries = nullptr;
    CAudioTimedEntry* m_firstEntry = nullptr;
    CAudioTimedEntry* m_lastEntry = nullptr;
    CAudioTimedEntry* m_entryChunks[kMaxTimedEntryChunks] = {};
    int32_t m_entryChunkCount = 0;
    int32_t* m_cellChunks[kMaxPrivateCellChunks] = {};
    int32_t m_cellCount = 0;
    // Renews m_soleFifos and m_pairFifos.
    void notePublishFifos();
    // Points every port channel of the fast path at its FIFO's head block.
    void takeFastHeads()
    {
        const CFastCopy* end = m_fastCopiesEnd;
        for (const CFastCopy* copy = m_fastCopies; copy != end; ++copy)
            *copy->channelNode = copy->fifo->head;
    }
};

} // namespace qor
