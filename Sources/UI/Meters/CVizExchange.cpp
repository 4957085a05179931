#include "CVizExchange.h"

#include "Audio/Link/CAudioInterfaceClient.h"
#include "Audio/Viz/CAudioVizData.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CObjectClass.h"
#include "Core/CTimer.h"

#include <cmath>

namespace qor {

namespace {
constexpr const char* kSourcePath = "Sources/UI/Meters/CVizExchange";
} // namespace

CObject* CVizExchange::create(CObjectClass* record)
{
    auto* object = new CVizExchange();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CVizExchange::registerHandlers(CObjectClass* record)
{
    CObject::registerHandlers(record);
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
    if (!(vizFps >= 1.0))
        vizFps = 1.0;
    CAudioInterfaceClient* link = client.get();
    if (link != nullptr) {
        listenObject(link->fullName, CString("clear"), CString("on-clear"));
        link->vizProcessor = this;
    }
    idleLimit = static_cast<int32_t>(std::floor(0.25 * vizFps + 0.5));
    CAttrMap arguments;
    arguments[CString("fps")].setDouble(vizFps);
    CTimer* timer = nullptr;
    if (CErrorTrace* chain =
            createChild(timer, getAttr(CString("timer-tag")), CString("timer"), false, nullptr, &arguments))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    m_timer = timer;
    listenObject(timer->fullName, CString("tick"), CString("on-timer"));
    if (link != nullptr)
        link->requestExportSlotNames();
    return nullptr;
}

void CVizExchange::uninit()
{
    if (CAudioInterfaceClient* link = client.get()) {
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
    for (auto& name : registry) {
        for (auto& node : name.value) {
            CVizListenerEntry& entry = node.value;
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
    // Nobody listens, or nothing has come for longer than the idle limit and every meter shows
    // that: the timer sleeps until a listener comes or the host's idle calls find data again.
    // Silence hands the requests to the host's idle calls only in a host that has shown it makes
    // them; in one that does not, the timer keeps asking, so the meters wake when audio returns.
    if (m_timer != nullptr && m_pendingCount == 0 && allEntriesCleared() &&
        (registry.isEmpty() || (m_hostIdles && m_emptyReplies > idleLimit)))
        m_timer->sleep();
    return nullptr;
}

void CVizExchange::onHostIdle()
{
    m_hostIdles = true;
    if (m_timer == nullptr || !m_timer->isSleeping() || registry.isEmpty())
        return;
    if (CAudioInterfaceClient* link = client.get())
        link->requestVizData();
}

bool CVizExchange::allEntriesCleared() const
{
    for (const auto& name : registry)
        for (const auto& node : name.value)
            if (!node.value.cleared)
                return false;
    return true;
}

CErrorTrace* CVizExchange::onClear()
{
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

void CVizExchange::deliverDue(double packetTime)
{
    for (auto first = pending.begin(); first != pending.end() && first->key <= packetTime; first = pending.begin()) {
        // Delivery may not touch the pending map; the items leave it before they are handed out.
        std::vector<CVizPendingItem> items = std::move(first->value);
        pending.erase(first.node());
        m_pendingCount -= static_cast<int>(items.size());
        for (CVizPendingItem& item : items)
            deliverRecord(item.name, item.record.get());
    }
}

void CVizExchange::queueRecord(const CString& name, std::unique_ptr<CAudioVizData> record, double packetTime)
{
    if (m_pendingCount >= kMaxPending || record->time - packetTime > kMaxLead)
        return;
    pending.findOrInsert(record->time)->value.push_back(CVizPendingItem{name, std::move(record)});
    ++m_pendingCount;
}

CErrorTrace* CVizExchange::onVizData(CInputStream& stream)
{
    double packetTime = 0.0;
    if (CErrorTrace* chain = stream.readDouble(packetTime))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (!std::isfinite(packetTime))
        return appendError(nullptr, QOR_HERE, fullName,
                           CString("@qorstr_CVizExchange_onVizData_BadTime Packet time is not a finite number."));
    deliverDue(packetTime);
    bool carried = false;
    for (;;) {
        int32_t count = 0;
        if (CErrorTrace* chain = stream.readInt32(count))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        if (count == 0) {
            // A reply with records: the meters move, and the timer runs at its rate again.
            m_emptyReplies = carried ? 0 : m_emptyReplies + 1;
            if (carried && m_timer != nullptr)
                m_timer->wake();
            return nullptr;
        }
        carried = carried || count > 0;
        CString name;
        if (CErrorTrace* chain = stream.readString(name))
            return appendError(chain, QOR_HERE, fullName, g_emptyString);
        for (int32_t i = 0; i < count; ++i) {
            CAudioVizData* raw = nullptr;
            if (CErrorTrace* chain = CAudioVizData::readTyped(stream, raw))
                return appendError(chain, QOR_HERE, fullName, g_emptyString);
            std::unique_ptr<CAudioVizData> record(raw);
            if (record == nullptr || !std::isfinite(record->time))
                continue;
            if (record->time <= packetTime) {
                deliverRecord(name, record.get());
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
    if (!inserted)
        return;
    CVizListenerEntry& entry = node->value;
    entry.listener = listener;
    if (m_timer != nullptr)
        m_timer->wake();
    CAudioInterfaceClient* link = client.get();
    entry.linkId = link != nullptr ? link->listenViz(slot, name) : -1;
    entry.exportSlot = slot;
    entry.groupFilter = group;
    entry.channelFilter = channel;
    entry.idleTicks = 0;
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
    if (named->value.isEmpty())
        registry.erase(named);
}

void CVizExchange::deliverRecord(const CString& name, CAudioVizData* record)
{
    auto* named = registry.find(name);
    if (named == nullptr)
        return;
    for (auto& node : named->value) {
        CVizListenerEntry& entry = node.value;
        if (record->exportSlot != entry.exportSlot)
            continue;
        if (entry.groupFilter != -1 && entry.groupFilter != record->group && record->exportSlot < 0)
            continue;
        if (entry.channelFilter != -1 && entry.channelFilter != record->channel && record->channel != -1)
            continue;
        entry.idleTicks = 0;
        entry.cleared = false;
        entry.listener->processVizData(name, record);
    }
}

} // namespace qor
