/*
 * Passes visualization records from the audio link to registered listeners and adapts the polling
 * rate to what they show. A timer tick ages the registry entries, clears listeners whose data has
 * stopped and asks the link for data; onVizData takes the reply, hands out queued records that
 * have come due, then delivers or queues the new ones. Both paths share the registry, keyed by
 * name and then by listener, and the quiet replies counted in onVizData decide when onTimer slows
 * the timer. init comes first, since it sets up the link, the idle limit and the timer.
 */
#include "CVizExchange.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Viz/CAudioVizData.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"
#include "Core/CObjectClass.h"
#include "Core/CTimer.h"

#include <algorithm>
#include <cmath>

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Meters/CVizExchange";
} // namespace

CObject* CVizExchange::create(CObjectClass* record)
{
    auto* object = new CVizExchange();
    object->classRecord = record;
    // Points into the class record, which therefore has to outlive the object.
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CVizExchange::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
    // The command names must match the strings init passes to listenObject, or the clear and tick
    // events find no handler.
    record->registerCommand("on-clear", QOR_COMMAND_HANDLER(CVizExchange, onClear, kSourcePath));
    record->registerCommand("on-timer", QOR_COMMAND_HANDLER(CVizExchange, onTimer, kSourcePath));
}

CVizExchange::~CVizExchange()
{
    clearPending();
}

CErrorTrace* CVizExchange::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    client.setup(this, CString("interface-client"), true);
    client.setReportMissing(true);
    vizFps = getAttrDouble(CString("viz-fps"));
    // Written as a negated comparison so that NaN also becomes 1.
    if (!(vizFps >= 1.0))
        vizFps = 1.0;
    CAudioInterfaceClient* link = client.get();
    if (link != nullptr) {
        listenObject(link->fullName, CString("clear"), CString("on-clear"));
        link->vizProcessor = this;
    }
    // A quarter of a second in ticks, rounded to the nearest: 30 fps gives floor(7.5 + 0.5) = 8,
    // and 1 fps gives 0, which clears an entry on the first tick without new data.
    idleLimit = static_cast<int32_t>(std::floor(0.25 * vizFps + 0.5));
    CAttrMap arguments;
    arguments[CString("fps")].setDouble(vizFps);
    CTimer* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString("timer"), false, nullptr, &arguments))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    m_timer = timer;
    // Keeps the timer's own starting period, because rest overwrites it and runAtRate has to
    // restore it.
    m_period = timer->period();
    listenObject(timer->fullName, CString("tick"), CString("on-timer"));
    if (link != nullptr)
        link->requestExportSlotNames();
    return nullptr;
}

void CVizExchange::uninit()
{
    if (CAudioInterfaceClient* link = client.get()) {
        // Another exchange may have taken over the link since init; its registration must stay.
        if (link->vizProcessor == this)
            link->vizProcessor = nullptr;
        for (auto& name : registry)
            for (auto& entry : name.value)
                link->unlistenViz(entry.value.linkId);
    }
    m_timer = nullptr;
    CObject::uninit();
}

CErrorTrace* CVizExchange::onTimer()
{
    // Has to be asked before the loop ages the entries: one that received a record since the last
    // tick stands at 0 here but would stand at 1 afterwards, and steady unchanged data could then
    // not lead to rest.
    const bool settled = allEntriesSettled();
    for (auto& name : registry) {
        for (auto& node : name.value) {
            CVizListenerEntry& entry = node.value;
            // Counts up to the limit and clears on the tick after it: with a limit of 8, ticks 1
            // to 8 count and tick 9 clears. The cleared flag keeps later ticks from clearing the
            // listener again.
            if (entry.idleTicks != idleLimit) {
                ++entry.idleTicks;
                continue;
            }
            if (!entry.cleared) {
                entry.cleared = true;
                entry.listener->clearVizData();
            }
        }
    }
    if (CAudioInterfaceClient* link = client.get())
        link->requestVizData();
    if (m_resting) {
        for (auto& name : registry)
            for (auto& node : name.value)
                node.value.listener->onVizRestTick();
    }
    if (m_timer == nullptr)
        return nullptr;
    // Nobody listens and no record waits: nothing to ask for until a listener comes.
    if (registry.isEmpty()) {
        // While records are still queued the timer keeps ticking, since they leave the queue when
        // a later reply arrives.
        if (m_pendingCount == 0)
            m_timer->sleep();
        return nullptr;
    }
    // Nothing shown has changed for longer than the idle limit and no meter waits to be cleared:
    // the timer asks slowly until a reply changes what a meter shows. Records that wait for their
    // time (the audio side stamps the latest block's records after the reply's time) come with the
    // next reply, whichever rate asks for it.
    if (settled && m_quietReplies > idleLimit)
        rest();
    return nullptr;
}

// An entry is unsettled while it has shown data and has begun to age, that is, while its clearing
// is still ahead. Stopping fast ticks then would delay the clearing, because idle time is counted
// in ticks.
bool CVizExchange::allEntriesSettled() const
{
    for (const auto& name : registry)
        for (const auto& node : name.value)
            if (!node.value.cleared && node.value.idleTicks != 0)
                return false;
    return true;
}

// Ends both slow states, resting and sleeping: the period is restored and the timer woken,
// whichever of them applied.
void CVizExchange::runAtRate()
{
    m_resting = false;
    if (m_timer == nullptr)
        return;
    if (CErrorTrace* chain = m_timer->setPeriod(m_period))
        logErrorsAndDelete(appendError(chain, QOR_HERE, fullName, g_emptyString));
    m_timer->wake();
}

void CVizExchange::rest()
{
    if (m_resting || m_timer == nullptr)
        return;
    m_resting = true;
    // Taking the larger of the two keeps rest from speeding up a timer whose normal period is
    // already longer than the rest interval.
    if (CErrorTrace* chain = m_timer->setPeriod(std::max(kRestInterval, m_period)))
        logErrorsAndDelete(appendError(chain, QOR_HERE, fullName, g_emptyString));
}

CErrorTrace* CVizExchange::onClear()
{
    // Queued records go too, or they would come due after the clear and bring old data back.
    clearPending();
    for (auto& name : registry) {
        for (auto& node : name.value) {
            node.value.cleared = true;
            node.value.listener->clearVizData();
        }
    }
    return nullptr;
}

void CVizExchange::clearPending()
{
    pending.clear();
    m_pendingCount = 0;
}

bool CVizExchange::deliverDue(double packetTime)
{
    bool shown = false;
    // Relies on the map yielding its keys in ascending order: the first key later than packetTime
    // ends the loop. The iterator is fetched anew after each erase because its node is gone.
    for (auto first = pending.begin(); first != pending.end() && first->key <= packetTime; first = pending.begin()) {
        // Delivery may not touch the pending map; the items leave it before they are handed out.
        std::vector<CVizPendingItem> items = std::move(first->value);
        pending.erase(first.node());
        m_pendingCount -= static_cast<int>(items.size());
        for (CVizPendingItem& item : items)
            shown = deliverRecord(item.name, item.record.get()) || shown;
    }
    return shown;
}

void CVizExchange::queueRecord(const CString& name, std::unique_ptr<CAudioVizData> record, double packetTime)
{
    // A full queue or a time too far ahead drops the record, which bounds memory if due times are
    // not reached; the unique_ptr frees it on return.
    if (m_pendingCount >= kMaxPending || record->time - packetTime > kMaxLead)
        return;
    // Records with equal times share one key and keep their order of arrival.
    pending.findOrInsert(record->time)->value.push_back(CVizPendingItem{name, std::move(record)});
    ++m_pendingCount;
}

CErrorTrace* CVizExchange::onVizData(CInputStream& stream)
{
    double packetTime = 0.0;
    if (CErrorTrace* chain = stream.readDouble(packetTime))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // An infinite time would release the whole queue at once, and NaN would fail the comparisons
    // that decide what is due.
    if (!std::isfinite(packetTime))
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CVizExchange_onVizData_BadTime Packet time is not a finite number."));
    // Queued records go out before the reply is read, so that listeners get them ahead of the
    // reply's own records.
    bool shown = deliverDue(packetTime);
    // The error is held back until the rate is updated, because records delivered before the
    // failure may already have changed a meter.
    CErrorTrace* chain = readReply(stream, packetTime, shown);
    // A reply that changes what a meter shows: the meters move, and the timer runs at its rate.
    if (shown) {
        m_quietReplies = 0;
        if (m_resting || (m_timer != nullptr && m_timer->isSleeping()))
            runAtRate();
    } else if (m_quietReplies <= idleLimit) {
        // Stops at idleLimit + 1, enough for the test in onTimer, so the counter cannot overflow
        // during long silence.
        ++m_quietReplies;
    }
    if (chain != nullptr)
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

// The reply is a run of blocks, each a count, a name and that many records; a count of 0 ends it
// and has no name after it. shown is only ever raised here, so the result of deliverDue survives.
CErrorTrace* CVizExchange::readReply(CInputStream& stream, double packetTime, bool& shown)
{
    for (;;) {
        int32_t count = 0;
        if (CErrorTrace* chain = stream.readInt32(count))
            return chain;
        if (count == 0)
            return nullptr;
        CString name;
        if (CErrorTrace* chain = stream.readString(name))
            return chain;
        for (int32_t i = 0; i < count; ++i) {
            CAudioVizData* raw = nullptr;
            if (CErrorTrace* chain = CAudioVizData::readTyped(stream, raw))
                return chain;
            std::unique_ptr<CAudioVizData> record(raw);
            // A NaN time would pass neither as due nor as too far ahead, and would enter the queue
            // as a key that has no order.
            if (record == nullptr || !std::isfinite(record->time))
                continue;
            if (record->time <= packetTime) {
                shown = deliverRecord(name, record.get()) || shown;
                continue;
            }
            queueRecord(name, std::move(record), packetTime);
        }
    }
}

CErrorTrace* CVizExchange::onExportSlotNames(CInputStream& stream)
{
    int32_t count = 0;
    if (CErrorTrace* chain = stream.readInt32(count))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Cleared only once the count has been read, so a failure there leaves the former names in
    // place.
    exportSlotNames.clear();
    for (int32_t i = 0; i < count; ++i) {
        int32_t slot = 0;
        CString name;
        if (CErrorTrace* chain = stream.readInt32(slot))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (CErrorTrace* chain = stream.readString(name))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        exportSlotNames.findOrInsert(slot)->value = name;
    }
    if (CErrorTrace* chain = notify(CString("export-slot-names-changed"), false))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    return nullptr;
}

void CVizExchange::addVizListener(CVizListener* listener, const CString& name, int32_t slot, int32_t group,
                                  int32_t channel)
{
    bool inserted = false;
    CListenerMap::CNode* node = registry.findOrInsert(name)->value.findOrInsert(listener, &inserted);
    // Adding the same listener under the same name again changes nothing: the first slot and
    // filters stay in force.
    if (!inserted)
        return;
    CVizListenerEntry& entry = node->value;
    entry.listener = listener;
    if (m_resting || (m_timer != nullptr && m_timer->isSleeping()))
        runAtRate();
    CAudioInterfaceClient* link = client.get();
    entry.linkId = link != nullptr ? link->listenViz(slot, name) : -1;
    entry.exportSlot = slot;
    entry.groupFilter = group;
    entry.channelFilter = channel;
    entry.idleTicks = 0;
    // Starts as cleared because nothing has been shown yet; the first delivered record makes the
    // entry subject to idle clearing.
    entry.cleared = true;
}

void CVizExchange::removeVizListener(CVizListener* listener, const CString& name)
{
    auto* named = registry.find(name);
    if (named == nullptr)
        return;
    auto* node = named->value.find(listener);
    if (node == nullptr)
        return;
    if (CAudioInterfaceClient* link = client.get())
        link->unlistenViz(node->value.linkId);
    named->value.erase(node);
    // Empty names must go, since onTimer takes an empty registry as the sign that nobody listens.
    if (named->value.isEmpty())
        registry.erase(named);
}

bool CVizExchange::deliverRecord(const CString& name, CAudioVizData* record)
{
    auto* named = registry.find(name);
    if (named == nullptr)
        return false;
    bool shown = false;
    for (auto& node : named->value) {
        CVizListenerEntry& entry = node.value;
        if (record->exportSlot != entry.exportSlot)
            continue;
        // A filter of -1 accepts any group, and the group is compared only for records with a
        // negative export slot.
        if (entry.groupFilter != -1 && entry.groupFilter != record->group && record->exportSlot < 0)
            continue;
        // A record with channel -1 passes any channel filter: with filter 1, a record of channel 0
        // is skipped while one of channel -1 is delivered.
        if (entry.channelFilter != -1 && entry.channelFilter != record->channel && record->channel != -1)
            continue;
        // Arrival alone restarts the idle count, even if the listener then reports that nothing
        // visible changed; otherwise a steady level would be cleared.
        entry.idleTicks = 0;
        entry.cleared = false;
        shown = entry.listener->processVizData(name, record) || shown;
    }
    return shown;
}

} // namespace qor
