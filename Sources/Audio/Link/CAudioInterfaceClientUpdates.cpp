// CAudioInterfaceClient: the updates from the audio side, init and uninit.
#include "CAudioInterfaceClient.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceClientConnector.h"
#include "CAudioInterfaceRegistryListener.h"
#include "CAudioLinkWriter.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioParamStreamPrivate.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"

#include "Core/CErrorTrace.h"
#include "Core/CInputStream.h"
#include "Core/CLogListener.h"

#include <vector>

namespace qor {

namespace {

const CString kClientConnectorAttr(CString::ConstantTag{}, "client-connector");
const CString kGroupNamesParamAttr(CString::ConstantTag{}, "group-names-param");
const CString kUndoHistoryChanged(CString::ConstantTag{}, "undo-history-changed");
const CString kClear(CString::ConstantTag{}, "clear");

// Reads a count of strings that must still fit the stream (each takes at least its 4-byte length);
// a negative count reads as 0.
CErrorTrace* readStringCount(CInputStream& stream, int32_t& count)
{
    if (CErrorTrace* chain = stream.readInt32(count))
        return chain;
    if (count < 0) {
        count = 0;
        return nullptr;
    }
    return audioparam::checkCount(stream, count, 4, "string count");
}

} // namespace

// --- life cycle ----------------------------------------------------------------------------------

CErrorTrace* CAudioInterfaceClient::init()
{
    if (CErrorTrace* chain = CObject::init())
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    if (CErrorTrace* chain = findObjectByAttr(connector, kClientConnectorAttr, true))
        return appendError(chain, QOR_HERE, fullName, g_emptyString);
    // Attached before the requests below, because a batch that is run while the connector has no
    // client is dropped whole.
    clientId = connector->setClient(this);
    // These defaults hold until the audio side answers. They are set before the requests because
    // an answer may be handled before its request returns, and setting them later would overwrite
    // it.
    internalChannelCount = 2;
    groupCount = 2;
    inputChannelCount = 2;
    outputChannelCount = 2;
    apartInputCount = 0;
    sampleRate = 44100.0;
    for (const CString* request :
         {&link::kRequestInternalChannelCount, &link::kRequestGroupCount, &link::kRequestIOChannelCounts,
          &link::kRequestSampleRate, &link::kRequestUndoHistory}) {
        sendInt(*request, clientId);
    }
    const CString& groupNamesParam = getAttr(kGroupNamesParamAttr);
    if (!groupNamesParam.isEmpty()) {
        // Set before the listener is added, since its callbacks use this pointer without testing
        // it.
        groupNamesListener.client = this;
        addParamListener(groupNamesParam, &groupNamesListener);
    }
    return nullptr;
}

void CAudioInterfaceClient::uninit()
{
    // The edits still waiting leave first, while the listeners they name are there; from here on
    // every command leaves at once.
    m_edits.close();
    // The three loops tell the audio side to stop sending for each id still listened to. They come
    // before the connector lets go of this client.
    for (const auto& node : paramListeners) {
        sendInt(link::kUnlistenParam, node.key);
    }
    for (const auto& node : registryListeners) {
        sendInt(link::kUnlistenRegistry, node.key);
    }
    for (const auto& node : vizListeners) {
        sendInt(link::kUnlistenViz, node.key);
    }
    // The connector is null when init failed before finding it. Clearing the client takes the
    // connector's client lock, so once this returns no update is dispatched to this object.
    if (connector != nullptr)
        connector->setClient(nullptr);
    CObject::uninit();
}

// --- updates -------------------------------------------------------------------------------------

void CAudioInterfaceClient::onUpdateUndoHistory(CInputStream& stream)
{
    // The old labels are copied before the list is cleared, because followSteps compares the old
    // and new histories.
    CStringArray before;
    for (int32_t i = 0; i < undoLabels.count(); ++i)
        before.add(*undoLabels.at(i));
    const int32_t positionBefore = undoPosition;
    undoLabels.clear();
    int32_t count = 0;
    CErrorTrace* chain = stream.readInt32(undoPosition);
    if (chain == nullptr)
        chain = readStringCount(stream, count);
    for (int32_t i = 0; chain == nullptr && i < count; ++i)
        chain = stream.readString(*undoLabels.add(CString()));
    if (chain != nullptr) {
        delete chain;
        undoLabels.add(CString());
        undoPosition = 0;
    }
    // Comes before the event, so whoever handles it finds steps that already match the new labels.
    followSteps(before, positionBefore);
    raise(kUndoHistoryChanged);
}

void CAudioInterfaceClient::followSteps(const CStringArray& before, int32_t positionBefore)
{
    // Rebuilds m_steps to run parallel to undoLabels: a step that survived keeps its record, and
    // the others get a new id. The message holds only labels and a position, so what happened is
    // inferred from comparing them with the previous state and the label just submitted.
    const int32_t count = undoLabels.count();
    const int32_t countBefore = before.count();
    const auto label = [](const CStringArray& labels, int32_t i) -> const CString& { return *labels.at(i); };
    const auto old = [&](int32_t i) {
        // An index outside m_steps gives a default step, so a label with no known record is
        // treated as new.
        return i >= 0 && i < static_cast<int32_t>(m_steps.size()) ? m_steps[static_cast<size_t>(i)]
                                                                  : CWaitingEdits::CStep{};
    };
    std::vector<CWaitingEdits::CStep> steps(static_cast<size_t>(count));
    // The submitted step appended after the old position (the redo steps dropped), or at the end
    // of a full history whose oldest step went.
    const bool appended = m_submitting && undoPosition > 0 && undoPosition == count - 1 &&
                          label(undoLabels, undoPosition) == m_submittedLabel;
    // For example, Start, A, B at position 2 becomes Start, B, C at position 2 after C is
    // submitted to a full history. The count and position are unchanged and the last label is the
    // submitted one.
    const bool shifted = appended && undoPosition == positionBefore && count == countBefore && count > 2;
    // The submitted step merged into the step at the old position and brought it back to where it
    // began: that step went, the redo steps after it moved down by one.
    bool removed = m_submitting && positionBefore > 0 && positionBefore < countBefore &&
                   undoPosition == positionBefore - 1 && count == countBefore - 1;
    // The labels must confirm the removal. With Start, A, B, C at position 2 and Start, A, C at
    // position 1 afterwards, new indices 0 and 1 match the old ones and new index 2 matches old
    // index 3, so B is the step that went.
    for (int32_t i = 0; removed && i < count; ++i)
        removed = label(undoLabels, i) == label(before, i < positionBefore ? i : i + 1);
    if (shifted) {
        steps[0] = old(0);
        // Index 0 stays and the rest move down by one, which skips old step 1. The last index is
        // left for the submitted step. In the three-entry example, new index 1 takes old step 2.
        for (int32_t i = 1; i + 1 < count; ++i)
            steps[static_cast<size_t>(i)] = old(i + 1);
    } else if (removed) {
        for (int32_t i = 0; i < count; ++i)
            steps[static_cast<size_t>(i)] = old(i < positionBefore ? i : i + 1);
    } else {
        // The plain case, such as undo, redo or an ordinary new step: a record is kept where the
        // label at the same index is unchanged.
        for (int32_t i = 0; i < count; ++i) {
            if (i < countBefore && label(before, i) == label(undoLabels, i))
                steps[static_cast<size_t>(i)] = old(i);
        }
    }
    // Overrides what the label comparison kept. If B is submitted at position 1 of Start, A, B,
    // the new list looks the same, but index 2 is now the submitted step and not the old redo
    // step.
    if (appended && (undoPosition == positionBefore + 1 || shifted))
        steps[static_cast<size_t>(undoPosition)] = m_submitted;
    // New ids are given before the retargeting below, which needs the final ids of the new steps.
    for (CWaitingEdits::CStep& step : steps) {
        if (step.id == CWaitingEdits::kNoStep)
            step.id = makeStepId();
    }
    // Entries chosen of a step that went name the entry that now holds its state: the start for the
    // oldest step of a full history (the start is now the state after it), the step before for a
    // step that a merge brought back to where it began.
    if (shifted)
        m_edits.retarget(old(1).id, steps[0].id);
    if (removed)
        m_edits.retarget(old(positionBefore).id, steps[static_cast<size_t>(undoPosition)].id);
    m_submitting = false;
    // Replaced last, because old() reads m_steps up to this point.
    m_steps = std::move(steps);
}

void CAudioInterfaceClient::historyShownChanged()
{
    raise(kUndoHistoryChanged);
}

void CAudioInterfaceClient::onUpdateParamInfo(int32_t listenerId, CInputStream& stream)
{
    auto* node = paramListeners.find(listenerId);
    // An update can still be waiting in the queue after its listener has gone, so an unknown id is
    // ignored.
    if (node == nullptr || node->value.listener == nullptr)
        return;
    CAudioInterfaceParamListener* listener = node->value.listener;
    // The listener must read exactly the info part, since the change is read from wherever it
    // leaves the stream.
    listener->onParamInfo(stream);
    CAudioParamChange change;
    CAudioParamChangeBuffer buffer;
    if (CErrorTrace* chain = change.read(stream, buffer)) {
        delete chain;
        return;
    }
    // The listener may have gone inside onParamInfo.
    node = paramListeners.find(listenerId);
    if (node == nullptr || node->value.listener != listener)
        return;
    // The held value is brought up to date first, so it is current while the listener runs.
    node->value.held.apply(change);
    listener->onParamChange(change);
}

void CAudioInterfaceClient::onUpdateParam(int32_t listenerId, CInputStream& stream)
{
    auto* node = paramListeners.find(listenerId);
    if (node == nullptr || node->value.listener == nullptr)
        return;
    CAudioParamChange change;
    CAudioParamChangeBuffer buffer;
    if (CErrorTrace* chain = change.read(stream, buffer)) {
        delete chain;
        return;
    }
    node->value.held.apply(change);
    // The node is not used after this call, because the listener may remove itself in it. The echo
    // below looks up by id instead.
    node->value.listener->onParamChange(change);
    // The editor's own changes that still wait stay what it sees (the update may be the echo of an
    // older one).
    echoWaitingChanges(listenerId);
}

void CAudioInterfaceClient::onUpdateRegistry(int32_t listenerId, CInputStream& stream)
{
    auto* node = registryListeners.find(listenerId);
    if (node == nullptr)
        return;
    int32_t factory = 0;
    CString registryId;
    int32_t current = -1;
    int32_t count = 0;
    CStringArray names;
    CErrorTrace* chain = stream.readInt32(factory);
    if (chain == nullptr)
        chain = stream.readString(registryId);
    if (chain == nullptr)
        chain = stream.readInt32(current);
    if (chain == nullptr)
        chain = readStringCount(stream, count);
    for (int32_t i = 0; chain == nullptr && i < count; ++i)
        chain = stream.readString(*names.add(CString()));
    // The listener sees complete lists only: if a field or name cannot be read, what was read so
    // far is discarded.
    if (chain != nullptr) {
        delete chain;
        return;
    }
    if (node->value.listener != nullptr)
        node->value.listener->onRegistryUpdate(factory != 0, registryId, names, current);
}

void CAudioInterfaceClient::onClearClient()
{
    raise(kClear);
}

void CAudioInterfaceClient::onUpdateInternalChannelCount(int32_t count)
{
    // Stored before the event is raised, so a handler that reads the member gets the new count.
    // The other value updates below keep the same order.
    internalChannelCount = count;
    raise(link::kUpdateInternalChannelCount);
}

void CAudioInterfaceClient::onUpdateGroupCount(int32_t count)
{
    groupCount = count;
    raise(link::kUpdateGroupCount);
}

void CAudioInterfaceClient::onUpdateIOChannelCounts(int32_t inputs, int32_t outputs, int32_t apartInputs)
{
    inputChannelCount = inputs;
    outputChannelCount = outputs;
    apartInputCount = apartInputs;
    // One event covers all three counts, raised after the last is stored, so no handler sees a mix
    // of old and new.
    raise(link::kUpdateIOChannelCounts);
}

void CAudioInterfaceClient::onUpdateSampleRate(double rate)
{
    sampleRate = rate;
    raise(link::kUpdateSampleRate);
}

void CAudioInterfaceClient::onRegistryData(int32_t listenerId, int32_t requestTag, bool preset, CInputStream& stream)
{
    auto* node = registryListeners.find(listenerId);
    if (node == nullptr || node->value.listener == nullptr)
        return;
    CAudioInterfaceRegistryListener* listener = node->value.listener;
    // The flag selects how the remaining bytes are decoded. Either way the data is read completely
    // into a local object before the listener is called, and a failed read delivers nothing. The
    // object ends with this call, so no reference to it may be kept.
    if (preset) {
        CAudioPreset received;
        if (CErrorTrace* chain = received.read(stream)) {
            delete chain;
            return;
        }
        listener->onPresetData(requestTag, received);
        return;
    }
    CAudioPresetBank received;
    if (CErrorTrace* chain = received.read(stream)) {
        delete chain;
        return;
    }
    listener->onBankData(requestTag, received);
}

// --- the group-names listener --------------------------------------------------------------------

void CAudioInterfaceClient::CGroupNamesParamListener::onParamInfo(CInputStream& stream)
{
    // The chain ends here, because this callback returns nothing through which an error could be
    // passed on.
    if (CErrorTrace* chain = client->groupNamesInfo.load(stream)) {
        logErrors(chain);
        delete chain;
    }
}

void CAudioInterfaceClient::CGroupNamesParamListener::onParamChange(const CAudioParamChange& change)
{
    // Changes are ignored until the parameter info has been loaded, and also when their format
    // differs from it, so groupNamesValues takes only values that fit the description.
    if (!client->groupNamesInfo.isDefined || change.format != client->groupNamesInfo.format)
        return;
    client->groupNamesValues.apply(change);
}

} // namespace qor
