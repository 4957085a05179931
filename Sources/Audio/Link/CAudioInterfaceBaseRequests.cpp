// CAudioInterfaceBase: the editors' requests, the undo transactions and uninit.
#include "CAudioInterfaceBase.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceBaseConnector.h"
#include "CAudioInterfaceInstance.h"
#include "CAudioLinkWriter.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeContext.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CDeferredCallList.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include <vector>

namespace qor {

void CAudioInterfaceBase::uninit()
{
    // No command runs against this object from here on.
    if (connector != nullptr && instance != nullptr)
        connector->attachBase(nullptr);
    if (exportSlotNameListener != nullptr)
        exportSlotNameListener->connect(nullptr, nullptr);
    {
        CCriticalSection::CScope scope(lock);
        for (auto& node : paramListeners)
            node.value->connect(nullptr, nullptr);
        for (auto& node : registryListeners)
            node.value->connect(nullptr, nullptr);
        for (auto& node : vizListeners) {
            if (node.value.slot == -1)
                vizCollector->unlistenViz(node.value.entry);
            else
                vizCollector->unlistenExport(node.value.slot, node.value.name);
        }
        vizListeners.clear();
        // An editor gone without submitting its gesture must not leave the host's gesture open.
        for (auto& node : undoRecords) {
            if (node.value.data != nullptr)
                endParamEdits(*node.value.data);
        }
        undoRecords.clear();
    }
    CAudioParamUndo::uninit();
}

template <class Bridge>
void CAudioInterfaceBase::dropBridge(CMap<int32_t, std::unique_ptr<Bridge>>& listeners, int32_t listenerId)
{
    CCriticalSection::CScope scope(lock);
    auto* node = listeners.find(listenerId);
    if (node == nullptr)
        return;
    node->value->connect(nullptr, nullptr);
    listeners.erase(node);
}

// --- transactions ------------------------------------------------------------------------------

namespace {

// The undo data of the open transaction of that id, or null.
CAudioParamUndoData* undoDataOf(CAudioInterfaceBase& base, int32_t undoId)
{
    auto* node = base.undoRecords.find(undoId);
    return node != nullptr ? node->value.data.get() : nullptr;
}

// The host's edit gestures that one edit within a transaction begins, each at the first change of
// its element (a key, element << 8 | group), before the value changes: a host that reads the
// parameter in its begin call reads the value from before the gesture, and whatever it sets there
// the edit's value follows, so that the host's automation and the plug-in end on the same value.
// An edit that changes no value begins none.
//
// begin, under the parameter's lock, before the edit: the elements whose gesture the transaction
// has not begun and that the edit alters (as the parameter predicts it) begin now; the lock is
// left for these calls and entered again, because the host may read or set parameters there, from
// this thread or another, and may run the editor there (its idle, or a pump of the editor thread's
// messages), which sends requests of its own on this thread: further edits, even the submit of
// this very transaction (it waits for this edit, CAudioInterfaceBase's CEditScope). The other
// elements are watched. finish, after the edit with the lock still held: leaves the lock, begins
// the gesture of each watched element that the edit changed all the same (another thread set the
// parameter meanwhile), then makes the edit's host notifications. The transaction's undo data and
// its set of begun gestures are found again by id after every call to the host.
class CHostEditStart {
public:
    CHostEditStart(CAudioInterfaceBase& base, CAudioParam* param, int32_t undoId)
        : m_base(base), m_param(param), m_undoId(undoId)
    {}

    // The transaction's undo data as it is now, or null without one.
    CAudioParamUndoData* undo() const { return undoDataOf(m_base, m_undoId); }

    // False when the parameter's definition changed while the lock was left: the edit is dropped.
    template <class Alters>
    bool begin(const std::vector<int32_t>& keys, Alters&& alters, CAudioParamLock& paramLock,
               CAudioInterfaceInstance* instance)
    {
        const CMap<int32_t, CAudioParam*>* begun = hostEdits();
        if (begun == nullptr)
            return true;
        const CAudioParamFormat format = m_param->info.format;
        std::vector<int32_t> now;
        std::vector<int32_t> watched;
        for (const int32_t key : keys) {
            if (begun->find(key) == nullptr)
                (alters(key) ? now : watched).push_back(key);
        }
        if (!now.empty()) {
            captureBeforeHost(now);
            paramLock.release();
            beginHostEdits(now, instance);
            paramLock.open(m_param->lock, nullptr);
            if (!m_param->info.isDefined || !(m_param->info.format == format))
                return false;
        }
        for (const int32_t key : watched)
            m_watched.push_back({key, values(key)});
        return true;
    }

    void finish(CAudioParamLock& paramLock, CAudioInterfaceInstance* instance)
    {
        std::vector<int32_t> changed;
        for (const CElement& element : m_watched) {
            if (values(element.key) != element.values)
                changed.push_back(element.key);
        }
        CDeferredCallList* calls = paramLock.releaseKeepingCalls();
        beginHostEdits(changed, instance);
        if (calls == nullptr)
            return;
        calls->run();
        calls->destroyAndDelete();
    }

private:
    struct CElement {
        int32_t key;
        std::vector<double> values;
    };

    // The transaction's set of begun gestures of this parameter, or null without a transaction.
    CMap<int32_t, CAudioParam*>* hostEdits() const
    {
        CAudioParamUndoData* data = undo();
        return data != nullptr ? &data->params.findOrInsert(*m_param->name)->value.hostEdits : nullptr;
    }

    // The undo step takes the values of the keys' groups from before the host's begin calls, not
    // from before the edit: a value the host sets there (its automation touched, written back as a
    // float without the value's last bits, or another value) is part of the gesture, which undo
    // takes back whole. The after values are the same for now, so that an edit dropped after the
    // calls leaves the step unchanged; the edit's capture keeps these before values and takes its
    // own after values.
    void captureBeforeHost(const std::vector<int32_t>& keys)
    {
        CAudioParamUndoData* data = undo();
        if (data == nullptr || m_param->info.isUndoDisabled)
            return;
        for (const int32_t key : keys) {
            data->captureBefore(*m_param->name, key & 255, m_param->values, false);
            data->captureAfter(*m_param->name, key & 255, m_param->values, false);
        }
    }

    // Each key's gesture not begun yet is marked begun, then begun with the host.
    void beginHostEdits(const std::vector<int32_t>& keys, CAudioInterfaceInstance* instance)
    {
        for (const int32_t key : keys) {
            CMap<int32_t, CAudioParam*>* begun = hostEdits();
            if (begun == nullptr)
                return;
            bool inserted = false;
            begun->findOrInsert(key, &inserted)->value = m_param;
            if (!inserted)
                continue;
            m_base.sendHostEditEndOwed(m_param, key);
            if (instance != nullptr)
                instance->beginParamEdit(m_param, key & 255, key >> 8);
        }
    }

    // The element's values by the current value rule.
    std::vector<double> values(int32_t key) const
    {
        std::vector<double> out;
        const int32_t size = m_param->values.format().elementSize;
        for (int32_t k = 0; k < size; ++k)
            out.push_back(m_param->currentValue(key & 255, key >> 8, k));
        return out;
    }

    CAudioInterfaceBase& m_base;
    CAudioParam* m_param;
    int32_t m_undoId;
    std::vector<CElement> m_watched;
};

} // namespace

class CAudioInterfaceBase::CEditScope {
public:
    // `lock` is held for the scope's whole life.
    explicit CEditScope(CAudioInterfaceBase& base) : m_base(base) { ++m_base.editsInProgress; }
    ~CEditScope()
    {
        if (--m_base.editsInProgress > 0)
            return;
        // One at a time from the front: the host may run the editor again inside the calls these
        // make, and its requests queue behind them or run at once.
        while (!m_base.waitingUndoRequests.empty()) {
            const CWaitingUndoRequest request = m_base.waitingUndoRequests.front();
            m_base.waitingUndoRequests.erase(m_base.waitingUndoRequests.begin());
            switch (request.kind) {
            case CWaitingUndoRequest::Kind::Create:
                m_base.createUndoData(request.undoId, request.label, request.mergeable, request.mergeId);
                break;
            case CWaitingUndoRequest::Kind::Remove:
                m_base.removeUndoData(request.undoId);
                break;
            case CWaitingUndoRequest::Kind::Submit:
                m_base.submitUndoData(request.undoId, request.label);
                break;
            }
        }
    }
    CEditScope(const CEditScope&) = delete;
    CEditScope& operator=(const CEditScope&) = delete;

private:
    CAudioInterfaceBase& m_base;
};

bool CAudioInterfaceBase::queueBehindEdits(const CWaitingUndoRequest& request)
{
    if (editsInProgress == 0)
        return false;
    // A new id touches no transaction an edit in progress works on.
    if (request.kind == CWaitingUndoRequest::Kind::Create && undoRecords.find(request.undoId) == nullptr)
        return false;
    waitingUndoRequests.push_back(request);
    return true;
}

void CAudioInterfaceBase::endParamEdits(CAudioParamUndoData& data)
{
    oweParamEdits(data);
    sendOwedEditEnds();
}

void CAudioInterfaceBase::oweParamEdits(CAudioParamUndoData& data)
{
    for (auto& entry : data.params) {
        for (auto& edit : entry.value.hostEdits)
            hostEditEndsOwed.push_back({edit.value, edit.key});
        entry.value.hostEdits.clear();
    }
}

void CAudioInterfaceBase::sendOwedEditEnds()
{
    // One at a time from the front, taken off before the call: ends owed by a transaction that the
    // host lets the editor end inside one of these calls queue behind them.
    while (!hostEditEndsOwed.empty()) {
        const CHostEditEnd end = hostEditEndsOwed.front();
        hostEditEndsOwed.erase(hostEditEndsOwed.begin());
        if (instance != nullptr)
            instance->endParamEdit(end.param, end.key & 255, end.key >> 8);
    }
}

void CAudioInterfaceBase::sendHostEditEndOwed(CAudioParam* param, int32_t key)
{
    CCriticalSection::CScope scope(lock);
    for (auto it = hostEditEndsOwed.begin(); it != hostEditEndsOwed.end(); ++it) {
        if (it->param == param && it->key == key) {
            hostEditEndsOwed.erase(it);
            if (instance != nullptr)
                instance->endParamEdit(param, key & 255, key >> 8);
            return;
        }
    }
}

void CAudioInterfaceBase::createUndoData(int32_t undoId, const CString& label, bool mergeable, int32_t mergeId)
{
    CCriticalSection::CScope scope(lock);
    if (queueBehindEdits({CWaitingUndoRequest::Kind::Create, undoId, label, mergeable, mergeId}))
        return;
    CUndoDataRecord& record = undoRecords.findOrInsert(undoId)->value;
    std::unique_ptr<CAudioParamUndoData> replaced = std::move(record.data);
    record.data = std::make_unique<CAudioParamUndoData>(label, mergeable, mergeId);
    if (replaced != nullptr)
        endParamEdits(*replaced);
}

void CAudioInterfaceBase::removeUndoData(int32_t undoId)
{
    CCriticalSection::CScope scope(lock);
    if (queueBehindEdits({CWaitingUndoRequest::Kind::Remove, undoId, CString(), false, 0}))
        return;
    auto* node = undoRecords.find(undoId);
    if (node == nullptr)
        return;
    std::unique_ptr<CAudioParamUndoData> data = std::move(node->value.data);
    undoRecords.erase(node);
    if (data != nullptr)
        endParamEdits(*data);
}

void CAudioInterfaceBase::submitUndoData(int32_t undoId, const CString& label)
{
    CCriticalSection::CScope scope(lock);
    if (queueBehindEdits({CWaitingUndoRequest::Kind::Submit, undoId, label, false, 0}))
        return;
    auto* node = undoRecords.find(undoId);
    if (node == nullptr)
        return;
    std::unique_ptr<CAudioParamUndoData> data = std::move(node->value.data);
    undoRecords.erase(node);
    if (data == nullptr)
        return;
    // The step is in the history before the host hears the gesture's end: a host that runs the
    // editor inside that call lets the next gesture make its step after this one.
    oweParamEdits(*data);
    if (!label.isEmpty())
        data->label = label;
    addStep(data.release());
    sendOwedEditEnds();
}

// --- parameters ------------------------------------------------------------------------------

void CAudioInterfaceBase::listenParam(const CString& name, int32_t listenerId)
{
    CCriticalSection::CScope scope(lock);
    bool inserted = false;
    auto* node = paramListeners.findOrInsert(listenerId, &inserted);
    if (!inserted)
        return;
    CAudioParam* param = collector->getParam(name);
    node->value = std::make_unique<CParamListener>(this, param, listenerId);
    CAudioParamLock paramLock(param->lock, nullptr);
    node->value->connect(collector, param);
    sendInitialValues(param, listenerId);
}

void CAudioInterfaceBase::sendInitialValues(CAudioParam* param, int32_t listenerId)
{
    if (!param->info.isDefined) {
        sendParamInfo(listenerId, param->info, nullptr);
        return;
    }
    const CAudioParamStorage& values = param->values;
    const int32_t elementSize = values.format().elementSize;
    CAudioParamChange shared;
    shared.group = CAudioParamChange::kAllGroups;
    shared.count = elementSize > 0 ? values.sharedRowLength() / elementSize : 0;
    shared.replaceRest = true;
    shared.source = this;
    shared.format = values.format();
    shared.values = values.sharedRow();
    shared.items = &values.items();
    sendParamInfo(listenerId, param->info, &shared);
    // Each group's row is sent whole and ends there: the listener's copy of the group starts from
    // the shared row, which may hold more elements (a parameter whose element count shrank below
    // its defaults), and must not keep those beyond the group's own.
    for (int32_t g = 0; g < values.groupCount(); ++g) {
        CAudioParamChange change = shared;
        change.group = g;
        change.count = values.elementCount(g);
        change.replaceRest = true;
        change.values = values.row(g);
        CAudioLinkWriter writer(link::kUpdateParam);
        writer.int32(listenerId).change(change);
        send(link::clientOfListener(listenerId), writer);
    }
}

void CAudioInterfaceBase::unlistenParam(int32_t listenerId)
{
    dropBridge(paramListeners, listenerId);
}

void CAudioInterfaceBase::changeParam(int32_t listenerId, const CAudioParamChange& change, int32_t undoId)
{
    CCriticalSection::CScope scope(lock);
    CEditScope editScope(*this);
    auto* node = paramListeners.find(listenerId);
    if (node == nullptr)
        return;
    CAudioParam* param = node->value->param;
    CAudioParamLock paramLock(param->lock, nullptr);
    if (!param->info.isDefined || !(change.format == param->info.format))
        return;
    std::vector<int32_t> keys;
    if (undoDataOf(*this, undoId) != nullptr) {
        for (int32_t i = 0; i < change.count; ++i)
            keys.push_back((change.first + i) << 8 | change.group);
    }
    CHostEditStart edits(*this, param, undoId);
    const auto alters = [&](int32_t key) { return param->changeAlters(change, key & 255, key >> 8); };
    if (!edits.begin(keys, alters, paramLock, instance))
        return;
    CAudioParamUndoData* undo = edits.undo();
    if (param->info.isStorable)
        param->setPresetNamesToUser(change.group, undo);
    CAudioParamChangeContext context;
    context.undo = undo;
    param->setValues(change, &paramLock, context);
    edits.finish(paramLock, instance);
}

void CAudioInterfaceBase::resetParam(int32_t listenerId, int32_t group, int32_t element, int32_t undoId,
                                     bool useFirstElement)
{
    CCriticalSection::CScope scope(lock);
    CEditScope editScope(*this);
    auto* node = paramListeners.find(listenerId);
    if (node == nullptr)
        return;
    CAudioParam* param = node->value->param;
    // The reset fills the group up to the element: an element no change could hold
    // (CAudioParamChange::kMaxGroupValues) is refused here, and so is a group no value set holds.
    const int64_t size = param->info.format.elementSize > 0 ? param->info.format.elementSize : 1;
    if (int64_t(element) * size >= CAudioParamChange::kMaxGroupValues || group >= CAudioParamChange::kMaxGroupCount)
        return;
    CAudioParamLock paramLock(param->lock, nullptr);
    if (!param->info.isDefined)
        return;
    // Within a transaction a reset is an edit like a change: the host's edit gesture of each
    // element it sets (of a whole group, each element the group holds) begins at its first
    // change, so that a host recording automation takes the new values in.
    std::vector<int32_t> keys;
    if (undoDataOf(*this, undoId) != nullptr) {
        const int32_t groups = param->values.groupCount();
        for (int32_t g = group < 0 ? 0 : group; g < (group < 0 ? groups : group + 1) && g < 256; ++g) {
            if (element >= 0) {
                keys.push_back(element << 8 | g);
                continue;
            }
            const int32_t elements = g < groups ? param->values.elementCount(g) : 0;
            for (int32_t e = 0; e < elements; ++e)
                keys.push_back(e << 8 | g);
        }
    }
    // The editor that made the reset shows its values before the host hears the begin: a host that
    // runs the editor inside that call lets a drag start from the value the reset sets, as it would
    // after the reset.
    if (!keys.empty()) {
        param->forEachResetChange(group, element, useFirstElement, [&](const CAudioParamChange& change) {
            CAudioLinkWriter writer(link::kUpdateParam);
            writer.int32(listenerId).change(change);
            send(link::clientOfListener(listenerId), writer);
        });
    }
    CHostEditStart edits(*this, param, undoId);
    const auto alters = [&](int32_t key) {
        return param->resetAlters(group, element, useFirstElement, key & 255, key >> 8);
    };
    if (!edits.begin(keys, alters, paramLock, instance))
        return;
    CAudioParamChangeContext context;
    context.undo = edits.undo();
    param->resetToDefault(group, element, &paramLock, context, useFirstElement);
    edits.finish(paramLock, instance);
}

// --- registries ------------------------------------------------------------------------------

void CAudioInterfaceBase::listenRegistry(const CString& name, int32_t listenerId)
{
    CAudioParamRegistry* registry = nullptr;
    {
        CCriticalSection::CScope scope(lock);
        bool inserted = false;
        auto* node = registryListeners.findOrInsert(listenerId, &inserted);
        if (!inserted)
            return;
        registry = collector->findRegistry(name);
        node->value = std::make_unique<CRegistryListener>(this, registry, listenerId);
        if (registry != nullptr)
            node->value->connect(registry, nullptr);
    }
    // A registry's lock comes before `lock`: the lists are read after leaving it. Requests run one
    // at a time under the command lock, so the record cannot go meanwhile.
    sendRegistryNames(registry, listenerId, false, true);
    sendRegistryNames(registry, listenerId, true, true);
}

void CAudioInterfaceBase::unlistenRegistry(int32_t listenerId)
{
    dropBridge(registryListeners, listenerId);
}

CAudioParamRegistry* CAudioInterfaceBase::getListenedRegistry(int32_t listenerId)
{
    CCriticalSection::CScope scope(lock);
    auto* node = registryListeners.find(listenerId);
    return node != nullptr ? node->value->registry : nullptr;
}

// --- visualisation -------------------------------------------------------------------------------

void CAudioInterfaceBase::listenViz(int32_t slot, const CString& name, int32_t listenerId)
{
    CCriticalSection::CScope scope(lock);
    bool inserted = false;
    CVizListenerRecord& record = vizListeners.findOrInsert(listenerId, &inserted)->value;
    if (!inserted)
        return;
    record.slot = slot;
    if (slot == -1) {
        record.entry = vizCollector->getVizEntry(name);
        vizCollector->listenViz(record.entry);
        return;
    }
    record.name = name;
    vizCollector->listenExport(slot, name);
}

void CAudioInterfaceBase::unlistenViz(int32_t listenerId)
{
    CCriticalSection::CScope scope(lock);
    auto* node = vizListeners.find(listenerId);
    if (node == nullptr)
        return;
    if (node->value.slot == -1)
        vizCollector->unlistenViz(node->value.entry);
    else
        vizCollector->unlistenExport(node->value.slot, node->value.name);
    vizListeners.erase(node);
}

} // namespace qor
