/*
 * Turns the editor's calls into command messages for the audio side and hands out the listener and
 * transaction ids they carry. A message either goes straight to the connector or passes through
 * m_edits, where edits, undo moves and preset commands may wait their turn. The static leave does
 * the last work on a command before it is transmitted, such as rewriting relative values or
 * history positions, and left settles the books afterwards. While changes wait, the listener is
 * shown them as echoes, and the undo history is shown as the audio side's last known one with the
 * waiting commands projected onto it. Ids are entered in their maps before the command that
 * announces them is sent, because answers may run listener code inside the send.
 */
#include "CAudioInterfaceClient.h"

#include "AudioLinkCommands.h"
#include "CAudioInterfaceClientConnector.h"
#include "CAudioInterfaceRegistryListener.h"
#include "CAudioLinkWriter.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamChangeBuffer.h"
#include "Audio/CAudioPreset.h"
#include "Audio/Converters/CAudioParamConverter.h"

#include "Core/CByteBuffer.h"
#include "Core/CErrorTrace.h"
#include "Core/CLogListener.h"
#include "Core/CMemoryReader.h"
#include "Core/CObjectClass.h"
#include "Core/COutputStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

namespace qor {

namespace {

const char kSourcePath[] = "Sources/Audio/Link/CAudioInterfaceClient";
const CString kIdsExhausted("Link client %1: every id of one kind is in use.");

// A "change-param" message as written: the command's name, the listener and transaction ids, the
// change (its values in buffer). False for a message that does not read.
bool readChangeMessage(const CByteBuffer& message, int32_t (&ids)[2], CAudioParamChange& change,
                       CAudioParamChangeBuffer& buffer)
{
    // The fields are read in the order changeParam wrote them. The name is read just to get past
    // it. The values of change live in buffer, so the caller keeps buffer alive for as long as it
    // uses change.
    CMemoryReader reader(message.data(), static_cast<int32_t>(message.size()));
    CString name;
    CErrorTrace* chain = reader.readString(name);
    for (int32_t& id : ids) {
        // A null chain means success so far; after the first failure no further field is read, so
        // the reader is not advanced from a wrong place.
        if (chain == nullptr)
            chain = reader.readInt32(id);
    }
    if (chain == nullptr)
        chain = change.read(reader, buffer);
    if (chain == nullptr)
        return true;
    // The reader's error trace belongs to the caller. A message that does not read is reported by
    // the return value alone.
    delete chain;
    return false;
}

} // namespace

CObject* CAudioInterfaceClient::create(CObjectClass* record)
{
    // The object points into the class record's command map instead of holding a copy, so the
    // record has to outlive it.
    auto* object = new CAudioInterfaceClient();
    object->classRecord = record;
    object->commandMap = &record->commands;
    object->pendingSetters = nullptr;
    return object;
}

void CAudioInterfaceClient::registerHandlers(CObjectClass* record)
{
    // The base class enters its handlers first, then this class adds its own.
    CObject::registerHandlers(record);
    record->registerCommand(link::kImportChannelLabels,
                            QOR_COMMAND_HANDLER(CAudioInterfaceClient, onImportChannelLabels, kSourcePath));
}

CAudioInterfaceClient::~CAudioInterfaceClient()
{
    // Clears the entries locally. No unlisten command goes out from here, unlike the unlisten
    // methods, which tell the audio side before they drop an entry.
    groupNamesValues.clear();
    vizListeners.clear();
    registryListeners.clear();
    paramListeners.clear();
    undoLabels.clear();
}

// --- ids and sending -------------------------------------------------------------------------

template <class InUse>
int32_t CAudioInterfaceClient::makeId(CIdSequence& sequence, InUse inUse)
{
    // The client id fills the upper 16 bits, so clients do not share ids. Client 2 starts at
    // 131072 and its first id is 131073; client 0 starts at 1, which keeps 0 out of use. The sum
    // is unsigned so that a large client id does not overflow a signed value.
    const uint32_t base = static_cast<uint32_t>(clientId) << 16;
    for (int32_t tries = 0; tries < kIdsPerKind; ++tries) {
        const int32_t n = sequence.next;
        // The search goes on from the last id given rather than from the lowest free one, so a
        // freed id comes round again only after the sequence has wrapped. That keeps a late
        // message for an old id from meeting a new owner at once.
        sequence.next = n + 1 < kIdsPerKind ? n + 1 : 0;
        const auto id = static_cast<int32_t>(base + 1 + static_cast<uint32_t>(n));
        if (!inUse(id))
            return id;
    }
    const CString number = CString::fromInt(clientId);
    const CString* args[] = {&number};
    logLine(kIdsExhausted.format(args, 1));
    return static_cast<int32_t>(base + 1);
}

// Returns whether the message was taken when it goes out now. A command that has to wait returns
// true, because its outcome is not known yet; left learns it later.
bool CAudioInterfaceClient::send(CAudioLinkWriter& writer, Order order, CCommand command)
{
    writer.take(command.message);
    if (order == Order::Now)
        return transmit(command.message);
    if (!m_edits.mustWait(order))
        return m_edits.sendNow(std::move(command));
    // Read before the move below, since command must not be relied on once it has been handed to
    // the queue.
    const bool history = CWaitingEdits::movesHistory(command.kind);
    m_edits.add(std::move(command));
    if (history)
        historyShownChanged();
    return true;
}

void CAudioInterfaceClient::markChanged(int32_t undoId, int32_t listenerId)
{
    // Edits outside a transaction, or naming one already ended, find no node and mark nothing.
    auto* node = openUndoIds.find(undoId);
    if (node == nullptr)
        return;
    node->value.changed = true;
    std::vector<int32_t>& ids = node->value.merge.listenerIds;
    // Keeps the ids sorted and without duplicates, so that two transactions that touched the same
    // listeners in a different order hold equal lists. Edits to 9, 4 and 9 leave 4, 9.
    const auto at = std::lower_bound(ids.begin(), ids.end(), listenerId);
    if (at == ids.end() || *at != listenerId)
        ids.insert(at, listenerId);
}

int32_t CAudioInterfaceClient::positionAfter(int32_t steps) const
{
    // The sum is made in 64 bits and then clamped, so that a huge step count cannot wrap to the
    // other end. It is not limited to the history: position 0 and steps -1 give -1.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(undoPosition) + steps, INT32_MIN, INT32_MAX));
}

bool CAudioInterfaceClient::transmit(const CByteBuffer& message)
{
    return connector != nullptr && connector->send(message);
}

// Last stop of a command before the connector: parts that depend on what happened while it waited
// are written here. False means that nothing was sent or that the connector did not take it.
bool CAudioInterfaceClient::leave(void* context, CCommand& command)
{
    auto* client = static_cast<CAudioInterfaceClient*>(context);
    // Reset for every command, so that the flag is up just while a submit that adds a step is
    // under way.
    client->m_submitting = false;
    switch (command.kind) {
    case Kind::UndoStep: {
        // An undo step is relative, so its target is worked out from the position at this moment.
        // With undoPosition 4 and steps -1 the message asks for 3.
        CAudioLinkWriter writer(link::kSetUndoHistoryPos);
        writer.int32(client->positionAfter(command.steps));
        writer.take(command.message);
        break;
    }
    case Kind::Change:
        // Changes with absolute values go out as they were written; just those that count from a
        // start are worked out again.
        if (!command.countedFrom.empty())
            client->recountLeaving(command);
        break;
    case Kind::UndoPosition:
        if (command.message.isEmpty()) {
            // Chosen while commands waited: where its step is now, or nothing when it went.
            const auto& steps = client->m_steps;
            const auto at = std::find_if(steps.begin(), steps.end(),
                                         [&](const CWaitingEdits::CStep& step) { return step.id == command.step; });
            if (command.step == CWaitingEdits::kNoStep || at == steps.end())
                return false;
            CAudioLinkWriter writer(link::kSetUndoHistoryPos);
            // The step's index in the current list is its position now, which may differ from the
            // one the user picked if steps ahead were merged or dropped.
            writer.int32(static_cast<int32_t>(at - steps.begin()));
            writer.take(command.message);
        }
        break;
    case Kind::SubmitStep:
        client->dropStarts(command.key.undoId);
        // Set before the transmit, so that a history answer arriving inside it can be matched with
        // the step id, merge key and label of this submit. The starts go first because the
        // transaction takes no further changes.
        client->m_submitting = true;
        client->m_submitted = {command.step, command.merge};
        client->m_submittedLabel = command.label;
        break;
    case Kind::EndUndo:
        client->dropStarts(command.key.undoId);
        break;
    default:
        break;
    }
    return client->transmit(command.message);
}

void CAudioInterfaceClient::left(void* context, const CCommand& command, bool taken)
{
    auto* client = static_cast<CAudioInterfaceClient*>(context);
    if (command.kind == Kind::SubmitStep) {
        client->m_submitting = false;
        // A step the audio side merged into the one at its position, dropped as changing nothing,
        // or removed with the step it merged into: the state after it is the one at the position.
        const auto& steps = client->m_steps;
        const bool added = std::any_of(steps.begin(), steps.end(),
                                       [&](const CWaitingEdits::CStep& step) { return step.id == command.step; });
        // Whatever still names the step that did not appear is pointed at the one standing at the
        // position. If step 7 was merged into step 5 at position 2, references to 7 become
        // references to 5. The range check covers an empty history and a position outside the
        // list.
        if (!added && client->undoPosition >= 0 && client->undoPosition < static_cast<int32_t>(steps.size()))
            client->m_edits.retarget(command.step, steps[static_cast<size_t>(client->undoPosition)].id);
    }
    if (CWaitingEdits::movesHistory(command.kind)) {
        // The history the audio side answered with, less the steps that still wait; a step it
        // dropped sends no answer.
        client->historyShownChanged();
        return;
    }
    // Past this point there is a refused activation whose caller asked to be told; a tag of -1
    // means no notice is wanted.
    if (command.kind != Kind::Activation || taken || command.refusalTag == -1)
        return;
    // The listener may have gone while the activation waited.
    auto* node = client->registryListeners.find(command.listenerId);
    if (node != nullptr && node->value.listener != nullptr)
        node->value.listener->onPresetRefused(command.refusalTag);
}

void CAudioInterfaceClient::dropStarts(int32_t undoId)
{
    // Drops the starts of every listener in the transaction, so a later transaction that gets the
    // same id cannot count from old values.
    std::erase_if(m_starts, [undoId](const CCountedStart& start) { return start.undoId == undoId; });
}

// Works out the values of a relative change afresh from what the parameter holds now, or will hold
// after the waiting changes in ahead. With fixStart, used as the change leaves, the starts and
// trails are stored in m_starts; without it, used for echoes, they are worked on as copies, so an
// echo can be repeated without altering what is finally sent.
void CAudioInterfaceClient::recount(CParamEntry& entry, int32_t listenerId, int32_t undoId, CAudioParamChange& change,
                                    const CCommand& command, CCountedPath& path, const std::vector<CShownChange>& ahead,
                                    bool fixStart, bool startStays, std::vector<double>& out)
{
    const std::vector<CCountedMove>& countedFrom = command.countedFrom;
    const int32_t size = change.format.elementSize;
    out.assign(change.values, change.values + change.valueCount());
    // change now points into out, so out must live as long as the caller uses change. This also
    // holds on the early return below, where the values stay as written.
    change.values = out.data();
    if (size <= 0 || countedFrom.size() != out.size() || entry.listener == nullptr)
        return;
    // Per value, whether it counts from its transaction's start, which stays once fixed; and
    // whether every value counts from a start, fixed or not yet.
    std::vector<bool> beforeStays(out.size(), false);
    bool counted = true;
    for (int32_t i = 0; i < change.count; ++i) {
        const int32_t element = change.first + i;
        // The last waiting change ahead that sets the element, as it shows.
        const double* shown = nullptr;
        // Searched from the newest back, because the last change that sets an element decides what
        // it shows. A change with first 2 and count 3 covers elements 2 to 4. Subtracting first
        // instead of adding count avoids an overflow at large element numbers.
        for (auto it = ahead.rbegin(); it != ahead.rend() && shown == nullptr; ++it) {
            if (it->group == change.group && element >= it->first && element - it->first < it->count)
                shown = it->values.data() + static_cast<ptrdiff_t>(element - it->first) * size;
        }
        const double* held = shown != nullptr ? shown : entry.held.readElement(change.group, element);
        for (int32_t k = 0; k < size; ++k) {
            // Values lie element by element. With size 2, the second value of the change's second
            // element is 1 * 2 + 1 = 3, and countedFrom uses the same index.
            const size_t at = static_cast<size_t>(i) * size + k;
            const CCountedMove& move = countedFrom[at];
            const double from = move.from;
            // NaN marks a value that does not count from a start; it keeps the value written in
            // the message.
            if (std::isnan(from))
                continue;
            auto start = std::find_if(m_starts.begin(), m_starts.end(), [&](const CCountedStart& s) {
                return s.undoId == undoId && s.listenerId == listenerId && s.group == change.group &&
                       s.element == element && s.valueIndex == k;
            });
            double before = 0.0;
            // What is shown goes on from the trail of the changes that have left, and leaves it
            // as it is.
            CCountedTrail shownTrail;
            CCountedTrail* trail = &shownTrail;
            // The same origin as before means the same movement goes on, so it counts from the
            // value held when that movement began, not from its own previous result, which would
            // add the distance twice.
            if (start != m_starts.end() && start->countedFrom == from) {
                before = start->held;
                beforeStays[at] = true;
                if (fixStart)
                    trail = &start->trail;
                else
                    shownTrail = start->trail;
            } else if (held != nullptr) {
                before = held[k];
                // A different origin in the same transaction begins a new movement: the record is
                // reused with the value held now and an empty trail.
                if (fixStart && start != m_starts.end()) {
                    start->countedFrom = from;
                    start->held = before;
                    start->trail = CCountedTrail();
                    trail = &start->trail;
                } else if (fixStart) {
                    // The pointer taken to the new record's trail is used within this pass alone,
                    // since a later push_back may move the vector's records.
                    m_starts.push_back({undoId, listenerId, change.group, element, k, from, before, {}});
                    trail = &m_starts.back().trail;
                }
            } else {
                // Neither a waiting change nor the listener's copy has the element, so there is
                // nothing to count from. The value stays as written and the path is not settled
                // below.
                counted = false;
                continue;
            }
            // The path first, so that a movement stops where it first passed an end.
            path.replay(*entry.listener, k, at, out[at], from, before, *trail);
            out[at] = entry.listener->recountValue(k, out[at], move, before, *trail);
        }
    }
    // What it has replayed from starts that stay until it leaves is done with (from a start still
    // open, as far as it does not stop at the ends).
    if (startStays && counted)
        path.settle(countedFrom, beforeStays);
}

void CAudioInterfaceClient::recountLeaving(CCommand& command)
{
    // A listener that has gone, or a message that does not read, leaves the command as it was
    // written.
    auto* node = paramListeners.find(command.key.listenerId);
    int32_t ids[2] = {};
    CAudioParamChange change;
    CAudioParamChangeBuffer buffer;
    if (node == nullptr || !readChangeMessage(command.message, ids, change, buffer))
        return;
    std::vector<double> values;
    // Nothing is passed as ahead, because the listener's held copy is what a leaving change counts
    // from. fixStart is set so that the next change of the same movement finds this start.
    recount(node->value, ids[0], ids[1], change, command, command.path, {}, true, false, values);
    CAudioLinkWriter writer(link::kChangeParam);
    writer.int32(ids[0]).int32(ids[1]).change(change);
    writer.take(command.message);
}

void CAudioInterfaceClient::shownHistory(CStringArray& labels, int32_t& position) const
{
    std::vector<CWaitingEdits::CStep> steps;
    shownHistory(labels, steps, position);
}

void CAudioInterfaceClient::shownHistory(CStringArray& labels, std::vector<CWaitingEdits::CStep>& steps,
                                         int32_t& position) const
{
    // Works on copies: undoLabels, m_steps and undoPosition stay what the audio side reported, and
    // the waiting commands are laid over the copies alone.
    labels.clear();
    for (int32_t i = 0; i < undoLabels.count(); ++i)
        labels.add(*undoLabels.at(i));
    position = undoPosition;
    steps = m_steps;
    m_edits.projectHistory(labels, steps, position);
}

uint32_t CAudioInterfaceClient::makeStepId()
{
    // The counter may wrap after many steps; kNoStep is passed over so that a real step is not
    // mistaken for none.
    if (++m_lastStepId == CWaitingEdits::kNoStep)
        ++m_lastStepId;
    return m_lastStepId;
}

void CAudioInterfaceClient::echoWaitingChanges(int32_t listenerId)
{
    // By index: the listener may make edits of its own, which queue behind.
    const auto& waiting = m_edits.commands();
    std::vector<CShownChange> shown;
    // The starts of the listener that a command ahead moves or drops as it leaves: a relative
    // change of the listener counts from its transaction's starts of the values it sets, a submit
    // or end forgets every start of its transaction (a count of -1 here).
    std::vector<CWaitingEdits::CChangeKey> startsMoved;
    // True when the command ahead may move a start that key counts from. Within one transaction
    // and group the element ranges must overlap: 0 to 3 meets a change starting at 3 but not one
    // starting at 4. The sums are 64-bit so that a large first plus count does not overflow.
    const auto moves = [](const CWaitingEdits::CChangeKey& ahead, const CWaitingEdits::CChangeKey& key) {
        if (ahead.undoId != key.undoId)
            return false;
        if (ahead.count < 0 || ahead.group == CAudioParamChange::kAllGroups ||
            key.group == CAudioParamChange::kAllGroups)
            return true;
        return ahead.group == key.group && int64_t(ahead.first) < int64_t(key.first) + key.count &&
               int64_t(key.first) < int64_t(ahead.first) + ahead.count;
    };
    for (size_t i = 0; i < waiting.size(); ++i) {
        const CCommand& command = waiting[i];
        // Asked before the command's own key is entered below; otherwise every relative change
        // would find itself ahead and its path could never be settled.
        const bool startStays = std::none_of(startsMoved.begin(), startsMoved.end(),
                                             [&](const auto& ahead) { return moves(ahead, command.key); });
        if (command.kind == Kind::Change && command.key.listenerId == listenerId)
            startsMoved.push_back(command.key);
        else if (command.kind == Kind::SubmitStep || command.kind == Kind::EndUndo)
            startsMoved.push_back({listenerId, command.key.undoId, 0, 0, -1, false});
        if (command.kind != Kind::Change || command.key.listenerId != listenerId)
            continue;
        // Looked up again on each pass, because the listener called at the end of the previous one
        // may have removed itself.
        auto* node = paramListeners.find(listenerId);
        if (node == nullptr || node->value.listener == nullptr)
            return;
        int32_t ids[2] = {};
        CAudioParamChange change;
        CAudioParamChangeBuffer buffer;
        if (!readChangeMessage(command.message, ids, change, buffer))
            continue;
        std::vector<double> values;
        if (!command.countedFrom.empty())
            recount(node->value, listenerId, command.key.undoId, change, command, m_edits.pathOf(i), shown, false,
                    startStays, values);
        // The values are copied, since the change and its buffer end with this pass. They are
        // entered before the listener is called, so that later relative changes count from them.
        shown.push_back({change.group, change.first, change.count,
                         std::vector<double>(change.values, change.values + change.valueCount())});
        node->value.listener->onParamChange(change);
    }
}

void CAudioInterfaceClient::raise(const CString& name)
{
    // The error chain belongs to this caller: it is logged and deleted, and nothing reaches
    // whoever raised the event.
    if (CErrorTrace* chain = notify(name, false)) {
        logErrors(chain);
        delete chain;
    }
}

void CAudioInterfaceClient::sendInt(const CString& command, int32_t value, Order order)
{
    CAudioLinkWriter writer(command);
    writer.int32(value);
    send(writer, order);
}

CErrorTrace* CAudioInterfaceClient::onImportChannelLabels()
{
    // Passes the request on to the audio side, behind edits that still wait. Null reports success
    // to the command dispatcher, whether or not the message was taken.
    CAudioLinkWriter writer(link::kImportChannelLabels);
    send(writer, Order::Behind);
    return nullptr;
}

// --- listeners ---------------------------------------------------------------------------------

int32_t CAudioInterfaceClient::addParamListener(const CString& name, CAudioInterfaceParamListener* listener)
{
    const int32_t id =
        makeId(paramSequence, [this](int32_t candidate) { return paramListeners.find(candidate) != nullptr; });
    CParamEntry& entry = paramListeners.findOrInsert(id)->value;
    entry.name = name;
    entry.listener = listener;
    CAudioLinkWriter writer(link::kListenParam);
    writer.text(name).int32(id);
    send(writer);
    return id;
}

int32_t CAudioInterfaceClient::listenParam(const CString& name, CAudioInterfaceParamListener* listener)
{
    return addParamListener(name, listener);
}

template <class Entry>
void CAudioInterfaceClient::dropEntry(CMap<int32_t, Entry>& entries, const CString& command, int32_t listenerId)
{
    // An id that is unknown or already dropped sends nothing, so calling an unlisten method twice
    // does no harm.
    if (entries.find(listenerId) == nullptr)
        return;
    sendInt(command, listenerId);
    // The command's answers may have run listener code that dropped the same id meanwhile.
    if (auto* node = entries.find(listenerId))
        entries.erase(node);
}

void CAudioInterfaceClient::unlistenParam(int32_t listenerId)
{
    dropEntry(paramListeners, link::kUnlistenParam, listenerId);
}

void CAudioInterfaceClient::listenRegistry(const CString& name, CAudioInterfaceRegistryListener* listener, int32_t& id)
{
    // The caller's id is set before anything is sent or called, so that a listener that keeps it
    // as its own member can already use it when an answer or onRegistryListened arrives.
    id = makeId(registrySequence, [this](int32_t candidate) { return registryListeners.find(candidate) != nullptr; });
    CRegistryEntry& entry = registryListeners.findOrInsert(id)->value;
    entry.name = name;
    entry.listener = listener;
    CAudioLinkWriter writer(link::kListenRegistry);
    writer.text(name).int32(id);
    send(writer);
    if (listener != nullptr)
        listener->onRegistryListened();
}

void CAudioInterfaceClient::unlistenRegistry(int32_t listenerId)
{
    dropEntry(registryListeners, link::kUnlistenRegistry, listenerId);
}

int32_t CAudioInterfaceClient::listenViz(int32_t slot, const CString& name)
{
    const int32_t id =
        makeId(vizSequence, [this](int32_t candidate) { return vizListeners.find(candidate) != nullptr; });
    CVizEntry& entry = vizListeners.findOrInsert(id)->value;
    // Slot -1 names a visualisation entry; another value names an export slot, and the base tells
    // the two apart by it.
    entry.slot = slot;
    entry.name = name;
    CAudioLinkWriter writer(link::kListenViz);
    writer.int32(slot).text(name).int32(id);
    send(writer);
    return id;
}

void CAudioInterfaceClient::unlistenViz(int32_t listenerId)
{
    dropEntry(vizListeners, link::kUnlistenViz, listenerId);
}

// --- parameter changes and undo ------------------------------------------------------------------

void CAudioInterfaceClient::changeParam(int32_t listenerId, const CAudioParamChange& change, int32_t undoId,
                                        const CCountedMove* countedFrom)
{
    CAudioLinkWriter writer(link::kChangeParam);
    writer.int32(listenerId).int32(undoId).change(change);
    markChanged(undoId, listenerId);
    // Asked before send, whose own work may change the state of the queue.
    const bool waits = m_edits.mustWait(Order::Edit);
    CCommand command;
    command.kind = Kind::Change;
    command.key = {listenerId, undoId, change.group, change.first, change.count, change.replaceRest};
    // One move per value, kept just for float changes inside a transaction, because the start is
    // remembered per transaction. Other changes go out with the values they were written with.
    if (countedFrom != nullptr && undoId != -1 && change.format.dataType == CAudioParamFormat::kFloat)
        command.countedFrom.assign(countedFrom, countedFrom + change.valueCount());
    send(writer, Order::Edit, std::move(command));
    // The editor sees a change that waits at once, as the echo it will get.
    if (waits)
        echoWaitingChanges(listenerId);
}

void CAudioInterfaceClient::resetParam(int32_t listenerId, int32_t group, int32_t element, int32_t undoId,
                                       bool firstDefault)
{
    CAudioLinkWriter writer(link::kResetParam);
    writer.int32(listenerId).int32(group).int32(element).int32(undoId).flag(firstDefault);
    // A reset counts as a change even if it alters no value, so the submit is expected to add a
    // step; left corrects this when none appears.
    markChanged(undoId, listenerId);
    send(writer, Order::Edit);
}

int32_t CAudioInterfaceClient::createUndoData(const CString& label, bool mergeable, int32_t mergeId)
{
    const int32_t id =
        makeId(undoSequence, [this](int32_t candidate) { return openUndoIds.find(candidate) != nullptr; });
    // The id is usable at once, even if the create command still waits, because later edits in the
    // transaction queue behind it. The merge key starts without listeners and markChanged fills
    // them in.
    COpenUndo& open = openUndoIds.findOrInsert(id)->value;
    open.label = label;
    open.changed = false;
    open.merge = CWaitingEdits::CMergeKey{mergeable, mergeId, {}};
    CAudioLinkWriter writer(link::kCreateUndoData);
    writer.int32(id).text(label).flag(mergeable).int32(mergeId);
    send(writer, Order::Edit);
    return id;
}

void CAudioInterfaceClient::removeUndoData(int32_t undoId)
{
    // Forgotten here at once, so later edits with this id no longer mark a change, while the audio
    // side hears of it in its turn. The command is sent even for an id that is not open.
    if (auto* node = openUndoIds.find(undoId))
        openUndoIds.erase(node);
    CAudioLinkWriter writer(link::kRemoveUndoData);
    writer.int32(undoId);
    CCommand command;
    command.kind = Kind::EndUndo;
    command.key.undoId = undoId;
    send(writer, Order::Edit, std::move(command));
}

void CAudioInterfaceClient::submitUndoData(int32_t undoId, const CString& label)
{
    CCommand command;
    command.kind = Kind::EndUndo;
    command.key.undoId = undoId;
    if (auto* node = openUndoIds.find(undoId)) {
        // A transaction with changes adds a step (unless the audio side finds it changed nothing,
        // or merges it into the step before).
        if (node->value.changed) {
            // Without changes the command stays EndUndo, so no step is projected into the shown
            // history.
            command.kind = Kind::SubmitStep;
            // An empty label keeps the one given at creation, the same rule the audio side
            // follows, so both show the same text.
            command.label = label.isEmpty() ? node->value.label : label;
            command.merge = std::move(node->value.merge);
            command.step = makeStepId();
        }
        // Label and merge key have been taken out of the node above; it must not be touched after
        // this.
        openUndoIds.erase(node);
    }
    CAudioLinkWriter writer(link::kSubmitUndoData);
    writer.int32(undoId).text(label);
    send(writer, Order::Edit, std::move(command));
}

void CAudioInterfaceClient::setUndoHistoryPos(int32_t position)
{
    CCommand command;
    command.kind = Kind::UndoPosition;
    command.position = position;
    if (!m_edits.mustWait(Order::Behind)) {
        CAudioLinkWriter writer(link::kSetUndoHistoryPos);
        writer.int32(position);
        send(writer, Order::Behind, std::move(command));
        return;
    }
    // What the audio side does with the steps ahead (a merge, a step that changes nothing or comes
    // back to where it began) may move the entry: the request names its step and is written as it
    // leaves.
    CStringArray labels;
    std::vector<CWaitingEdits::CStep> steps;
    int32_t shownAt = 0;
    shownHistory(labels, steps, shownAt);
    // position is an index into the history as the editor shows it, waiting commands included, so
    // the step is looked up in that projected list and not in m_steps.
    if (position >= 0 && position < static_cast<int32_t>(steps.size()))
        command.step = steps[static_cast<size_t>(position)].id;
    // Added without going through send, which would give it a message; the empty message is what
    // tells leave to write it from the step id.
    m_edits.add(std::move(command));
    historyShownChanged();
}

void CAudioInterfaceClient::stepUndoHistoryPos(int32_t steps)
{
    // With nothing to wait for, undoPosition is current and the relative step can be turned into a
    // plain position here.
    if (!m_edits.mustWait(Order::Behind)) {
        setUndoHistoryPos(positionAfter(steps));
        return;
    }
    // Written as it leaves, from the position then.
    CCommand command;
    command.kind = Kind::UndoStep;
    command.steps = steps;
    m_edits.add(std::move(command));
    historyShownChanged();
}

// --- presets -------------------------------------------------------------------------------------

void CAudioInterfaceClient::setCurrentProgram(int32_t listenerId, int32_t index)
{
    CAudioLinkWriter writer(link::kSetCurrentProgram);
    writer.int32(listenerId).int32(index);
    send(writer, Order::Behind);
}

void CAudioInterfaceClient::activateFactoryPreset(int32_t listenerId, int32_t index)
{
    CAudioLinkWriter writer(link::kActivateFactoryPreset);
    writer.int32(listenerId).int32(index);
    send(writer, Order::Behind);
}

void CAudioInterfaceClient::renamePreset(int32_t listenerId, int32_t index, const CString& name)
{
    CAudioLinkWriter writer(link::kRenamePreset);
    writer.int32(listenerId).int32(index).text(COutputStream::readableString(name));
    send(writer, Order::Behind);
}

bool CAudioInterfaceClient::activatePreset(int32_t listenerId, const CAudioPreset& preset, int32_t group,
                                           int32_t refusalTag)
{
    CAudioLinkWriter writer(link::kActivatePreset);
    writer.int32(listenerId).int32(group).preset(preset);
    CCommand command;
    command.kind = Kind::Activation;
    command.listenerId = listenerId;
    command.refusalTag = refusalTag;
    // False means refused on the spot. True may just mean queued, in which case a later refusal
    // reaches the listener's onPresetRefused with the tag, provided the listener is still there.
    return send(writer, Order::Behind, std::move(command));
}

void CAudioInterfaceClient::requestPreset(int32_t listenerId, int32_t requestTag, bool factory, int32_t index,
                                          int32_t group)
{
    CAudioLinkWriter writer(link::kRequestPreset);
    writer.int32(listenerId).int32(requestTag).flag(factory).int32(index).int32(group);
    send(writer, Order::Behind);
}

void CAudioInterfaceClient::requestBank(int32_t listenerId, int32_t requestTag, bool factory)
{
    CAudioLinkWriter writer(link::kRequestBank);
    writer.int32(listenerId).int32(requestTag).flag(factory);
    send(writer, Order::Behind);
}

void CAudioInterfaceClient::setDefaultPreset(int32_t listenerId, const CAudioPreset& preset)
{
    CAudioLinkWriter writer(link::kSetDefaultPreset);
    writer.int32(listenerId).preset(preset);
    send(writer, Order::Behind);
}

void CAudioInterfaceClient::activateDefaultPreset(int32_t listenerId)
{
    sendInt(link::kActivateDefaultPreset, listenerId, Order::Behind);
}

void CAudioInterfaceClient::exchangeShadowPreset(int32_t listenerId)
{
    sendInt(link::kExchangeShadowPreset, listenerId, Order::Behind);
}

void CAudioInterfaceClient::updateShadowPreset(int32_t listenerId)
{
    sendInt(link::kUpdateShadowPreset, listenerId, Order::Behind);
}

// --- visualisation -------------------------------------------------------------------------------

void CAudioInterfaceClient::requestVizData()
{
    // Carries the client id, not a listener id: the request is for the whole client.
    sendInt(link::kRequestVizData, clientId);
}

void CAudioInterfaceClient::requestExportSlotNames()
{
    sendInt(link::kRequestExportSlotNames, clientId);
}

// --- group names ---------------------------------------------------------------------------------

CString& CAudioInterfaceClient::getGroupName(CString& out, int32_t group)
{
    // The number, counted from 1, stands in whenever no name can be made: group 0 gives 1.
    out = CString::fromInt(group + 1);
    if (!groupNamesInfo.isDefined || group < 0 || groupNamesInfo.converters.count() == 0)
        return out;
    const double* value = nullptr;
    // Names are the elements of the parameter's group 0, one element per named group. Its own row
    // is tried first, then the shared row at the same element, then the shared row's first
    // element. For group 5 with four own elements and eight shared ones, shared element 5 is used;
    // with one shared element, that one serves.
    if (groupNamesValues.groupCount() > 0 && groupNamesValues.elementCount(0) > group)
        value = groupNamesValues.readElement(0, group);
    else if (groupNamesValues.sharedElementCount() > group)
        value = groupNamesValues.sharedRow() + static_cast<int64_t>(group) * groupNamesValues.format().elementSize;
    else if (groupNamesValues.sharedRowLength() > 0)
        value = groupNamesValues.sharedRow();
    if (value == nullptr)
        return out;
    // Converts the first value of the element alone, through the first converter, whose presence
    // was checked above.
    const auto* converter = groupNamesInfo.converters.getAs<CAudioParamConverter>(0);
    out = converter->valueToText(groupNamesInfo, 0, *value, groupNamesValues.items(), 0);
    return out;
}

} // namespace qor
