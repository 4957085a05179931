// CParamBridgeAudio: changes, resets and undo transactions.
#include "CParamBridgeAudio.h"

#include "Audio/CAudioParamChange.h"
#include "Audio/CAudioParamData.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Audio/Link/CAudioInterfaceClient.h"

#include "Core/CAttrMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qor {

// Turns element values into one change and hands it to the client. The range sent starts at the
// group's end when the edit starts beyond it: for a group holding 2 elements, first 5 and count 1
// give start 2 and end 6, so the change carries elements 2, 3 and 4 from the shared row and then
// the caller's element 5, with a count of 4. All the value setters end here; copyGroup and resets
// go to the client directly.
void CParamBridgeAudio::sendValues(int group, int first, int count, const double* values, const CAudioParamData& items,
                                   bool replaceRest, const CCountedMove* countedFrom)
{
    if (!isActive())
        return;
    const int size = elementSize();
    if (size <= 0 || group < 0 || group >= CAudioParamChange::kMaxGroupCount || first < 0 || count < 0)
        return;
    changesSent = true;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr)
        return;
    const int current = group < valueCache.groupCount() ? valueCache.elementCount(group) : 0;
    const int start = std::min(current, first);
    // Computed in 64 bits, since first plus count could overflow an int. The limit is tested on
    // the end of the range, not on its length, and before the buffer is allocated.
    const int64_t end = int64_t(first) + count;
    if (end * size > CAudioParamChange::maxValues(valueCache.format()))
        return;
    std::vector<double> buffer(static_cast<size_t>((end - start) * size), 0.0);
    CAudioParamData changeItems;
    const bool holdsItems = valueCache.format().holdsItems();
    const int32_t dataType = valueCache.format().dataType;
    size_t at = 0;
    for (int e = start; e < first; ++e) {
        // Beyond the shared row this gives its first element, so a gap longer than that row
        // repeats element 0. Zeros are used only when the shared row is empty.
        const double* defaults = sharedElement(e);
        for (int i = 0; i < size; ++i, ++at) {
            const double v = defaults != nullptr ? defaults[i] : 0.0;
            // An item id is valid only in its own store, so the item is copied into the change's
            // store and the new id is kept. The ids of the gap belong to the cache's items, those
            // of the caller's values below to the items argument; mixing the two would pick up
            // foreign strings or bytes.
            buffer[at] = holdsItems ? changeItems.addItemCopyOrEmpty(CAudioParamData::idFromValue(v),
                                                                     valueCache.items(), dataType)
                                    : v;
        }
    }
    for (int64_t k = 0; k < int64_t(count) * size; ++k, ++at) {
        const double v = values[k];
        buffer[at] = holdsItems ? changeItems.addItemCopyOrEmpty(CAudioParamData::idFromValue(v), items, dataType) : v;
    }
    CAudioParamChange change;
    change.group = group;
    change.first = start;
    change.count = static_cast<int32_t>(end - start);
    change.replaceRest = replaceRest;
    change.source = this;
    change.format = valueCache.format();
    // The change only points at the local buffer and item store, both gone when this method
    // returns, so changeParam must be finished with them by then.
    change.values = buffer.empty() ? nullptr : buffer.data();
    change.items = &changeItems;
    // For string and raw data the values are ids, which cannot be moved by a distance, so such an
    // edit is sent without its movements.
    if (countedFrom == nullptr || holdsItems) {
        client->changeParam(listenId, change, undoId);
        return;
    }
    // The elements filled below the range are set as they are.
    std::vector<CCountedMove> from(buffer.size());
    // The movements must line up with the buffer, gap included: with size 2, first 5 and start 2
    // they begin at index 6.
    std::copy(countedFrom, countedFrom + int64_t(count) * size, from.begin() + int64_t(first - start) * size);
    client->changeParam(listenId, change, undoId, from.data());
}

void CParamBridgeAudio::mergeRecord(int group, int element, const CParamValueRecord& record, bool normalized,
                                    double* out) const
{
    const int size = elementSize();
    // Falls back to the shared row, so an element the group does not hold yet is compared with,
    // and completed from, the defaults that reads show for it.
    const double* current = lookupElement(group, element);
    for (int i = 0; i < size; ++i) {
        // A record has no entry for these values. For an element of 6 values, indices 4 and 5 are
        // carried over from the cache, so that sending the whole element does not zero them.
        if (i >= CParamValueRecord::kValues) {
            out[i] = current != nullptr ? current[i] : 0.0;
            continue;
        }
        const CAudioParamConverter* cvt = converter(i);
        if (!normalized) {
            // Stored values are taken as they are, without a converter or a range check.
            out[i] = record.v[i];
        } else if (cvt == nullptr) {
            out[i] = 0.0;
        } else if (current != nullptr && cvt->valueToNormalized(paramInfo, i, current[i]) == record.v[i]) {
            // The value as read (getNormalizedValues) written back: the element keeps its value.
            // Turned back from the normalised value it could differ in its last bits (a value
            // typed, loaded or set by the host lies between the values the normalised scale
            // reaches), a change that the audio side would take as an edit and the host would
            // hear as a gesture without a value.
            out[i] = current[i];
        } else {
            out[i] = cvt->normalizedToValue(paramInfo, i, record.v[i]);
        }
    }
}

void CParamBridgeAudio::setNormalizedValues(int group, int element, const CParamValueRecord& values)
{
    if (!isActive() || elementSize() <= 0)
        return;
    group = targetGroup(group);
    std::vector<double> plain(static_cast<size_t>(elementSize()));
    // The whole element is sent even if one value was edited, completed from the cache as it
    // stands now. A change still waiting for its echo is not in there yet.
    mergeRecord(group, element, values, true, plain.data());
    sendValues(group, element, 1, plain.data(), valueCache.items(), false);
}

void CParamBridgeAudio::setNormalizedValuesFrom(int group, int element, const CParamValueRecord& values,
                                                const CParamMoveRecord& moves)
{
    const int size = elementSize();
    if (!isActive() || size <= 0)
        return;
    group = targetGroup(group);
    std::vector<double> plain(static_cast<size_t>(size));
    mergeRecord(group, element, values, true, plain.data());
    // Values beyond a record's four, the element's own, are set as they are.
    std::vector<CCountedMove> from(static_cast<size_t>(size));
    // The record and the element may differ in size either way, so the copy stops at the shorter
    // one.
    for (int i = 0; i < size && i < CParamValueRecord::kValues; ++i)
        from[static_cast<size_t>(i)] = moves.v[i];
    sendValues(group, element, 1, plain.data(), valueCache.items(), false, from.data());
}

// Repeats a relative edit from the value that the commands ahead of it leave. If the edit went
// from 0.5 to 0.6 but the value before it is now 0.7, the movement of 0.1 is applied there and
// gives 0.8. The trail carries the movement from one change of the edit to the next, so the
// changes have to be passed in order and with the same trail.
double CParamBridgeAudio::recountValue(int32_t valueIndex, double value, const CCountedMove& move, double before,
                                       CCountedTrail& trail)
{
    const CAudioParamConverter* cvt = isActive() ? converter(valueIndex) : nullptr;
    // A NaN start marks a value that was set, not moved, so it stands whatever came before.
    if (cvt == nullptr || std::isnan(move.from))
        return value;
    const double start = cvt->valueToNormalized(paramInfo, valueIndex, before);
    // Without an explicit distance the movement is worked out from the edit's own result: a value
    // at 0.6 normalised with a start of 0.5 moved by 0.1.
    const double moved =
        std::isnan(move.moved) ? cvt->valueToNormalized(paramInfo, valueIndex, value) - move.from : move.moved;
    // The movement since the last change, from where the edit stood then, held where it stopped
    // at an end as the edit holds it.
    double to = trail.moved + (moved - trail.lastMoved);
    // The full movement is remembered, not the held one, so that turning back takes effect at
    // once. Starting at 0.7, a movement of 0.4 stops the trail at 0.4; at 0.6 it is still held at
    // 0.4, and going back to 0.5 lowers it by 0.1 to 0.3, which gives 1.0.
    trail.lastMoved = moved;
    if (trail.stop > 0)
        to = std::min(to, trail.stopAt);
    else if (trail.stop < 0)
        to = std::max(to, trail.stopAt);
    // The slack keeps a movement that ends on the limit, apart from rounding, from counting as a
    // stop. The stop stays set for later changes until the other end is passed.
    if (move.stopsAtEnds && start + to > 1.0 + CCountedMove::kEndSlack) {
        trail.stop = 1;
        trail.stopAt = to;
    } else if (move.stopsAtEnds && start + to < -CCountedMove::kEndSlack) {
        trail.stop = -1;
        trail.stopAt = to;
    }
    trail.moved = to;
    // From where the edit started, the value is the edit's own. The trail is followed all the
    // same, so that a movement that does not stop at the ends leaves it alike from every start (it
    // is never read from this start: every later change of the edit counts from here as well).
    if (start == move.from)
        return value;
    // Returning the value itself, without a trip through the converter, keeps its last bits.
    if (to == 0.0)
        return before;
    double at = std::clamp(start + to, 0.0, 1.0);
    // Rounding has to be done on the plain scale, where whole values lie. On a linear range of 0
    // to 4, 0.6 becomes 2.4, is rounded to 2 and goes back to 0.5, from which the last line gives
    // 2.
    if (cvt->isDiscrete)
        at = cvt->valueToNormalized(paramInfo, valueIndex,
                                    std::round(cvt->normalizedToValue(paramInfo, valueIndex, at)));
    return cvt->normalizedToValue(paramInfo, valueIndex, at);
}

void CParamBridgeAudio::setNormalizedValueArray(int group, int first, int count, const CParamValueRecord* records,
                                                bool replaceRest)
{
    const int size = elementSize();
    // A null records pointer is accepted only with a count of 0, which together with replaceRest
    // sends a change that holds no elements from first on.
    if (!isActive() || size <= 0 || count < 0 || (count > 0 && records == nullptr))
        return;
    // Tested here as well as in sendValues, because the buffer below is allocated before
    // sendValues gets to see the count.
    if (int64_t(count) * size > CAudioParamChange::maxValues(valueCache.format()))
        return;
    group = targetGroup(group);
    std::vector<double> plain(static_cast<size_t>(count) * size);
    for (int j = 0; j < count; ++j)
        mergeRecord(group, first + j, records[j], true, plain.data() + static_cast<size_t>(j) * size);
    sendValues(group, first, count, plain.data(), valueCache.items(), replaceRest);
}

void CParamBridgeAudio::setStoredValues(int group, int element, const CParamValueRecord& values)
{
    if (!isActive() || elementSize() <= 0)
        return;
    group = targetGroup(group);
    std::vector<double> plain(static_cast<size_t>(elementSize()));
    mergeRecord(group, element, values, false, plain.data());
    // The cache's items go along, so for string or raw parameters the record must hold ids from
    // that store, as getStoredValues returns them.
    sendValues(group, element, 1, plain.data(), valueCache.items(), false);
}

void CParamBridgeAudio::setValueFromText(int group, int element, int valueIndex, const CString& text)
{
    const int size = elementSize();
    if (!isActive() || valueIndex < 0 || valueIndex >= size)
        return;
    group = targetGroup(group);
    CAudioParamData items;
    double value = 0.0;
    if (valueCache.format().dataType == CAudioParamFormat::kFloat) {
        const CAudioParamConverter* cvt = converter(valueIndex);
        bool ok = false;
        if (cvt != nullptr)
            value = cvt->textToValue(paramInfo, valueIndex, text, &ok);
        // Text that the converter rejects, or a value without a converter, sends nothing, so the
        // parameter keeps its value.
        if (!ok)
            return;
    } else {
        value = items.addString(text);
    }
    std::vector<double> values(static_cast<size_t>(size), 0.0);
    // The other numbers of the element are kept. Item ids are not copied over, because they belong
    // to the cache's store and not to the local one that is sent with the new text.
    const double* current = lookupElement(group, element);
    if (current != nullptr && !valueCache.format().holdsItems())
        std::memcpy(values.data(), current, sizeof(double) * static_cast<size_t>(size));
    values[static_cast<size_t>(valueIndex)] = value;
    sendValues(group, element, 1, values.data(), valueCache.format().holdsItems() ? items : valueCache.items(), false);
}

void CParamBridgeAudio::setRawValue(int group, int element, int valueIndex, const CByteBuffer& bytes)
{
    const int size = elementSize();
    if (!isActive() || valueCache.format().dataType != CAudioParamFormat::kRaw || valueIndex < 0 || valueIndex >= size)
        return;
    group = targetGroup(group);
    CAudioParamData items;
    std::vector<double> values(static_cast<size_t>(size), 0.0);
    // The element holds the id of the new item, not the bytes. sendValues copies the item into the
    // change's own store, so this local one may end with the method.
    values[static_cast<size_t>(valueIndex)] = items.addRaw(bytes);
    sendValues(group, element, 1, values.data(), items, false);
}

// Sends the source row from element 0 with replaceRest set, so a source of 3 elements is announced
// as the whole content of a target that had 5. The row and its ids already belong to the cache, so
// they are passed on without being copied. The transaction is the caller's undo, not the member
// undoId.
void CParamBridgeAudio::copyGroup(int sourceGroup, int targetGroup, int undo)
{
    if (!isActive() || isUngrouped() || targetGroup < 0 || targetGroup >= CAudioParamChange::kMaxGroupCount)
        return;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr)
        return;
    const bool held = sourceGroup >= 0 && sourceGroup < valueCache.groupCount();
    CAudioParamChange change;
    change.group = targetGroup;
    change.first = 0;
    // A source group outside the cache has no row to point at and is sent as an empty one.
    change.count = held ? valueCache.elementCount(sourceGroup) : 0;
    change.replaceRest = true;
    change.source = this;
    change.format = valueCache.format();
    change.values = change.count > 0 ? valueCache.row(sourceGroup) : nullptr;
    change.items = &valueCache.items();
    client->changeParam(listenId, change, undo);
}

// Builds for example "Gain change (L, R)" from the visual name "Gain", the text " change" and two
// groups named L and R. A non-empty list takes precedence over the single group, and an ungrouped
// parameter, or group -1 without a list, gets no brackets. The client must not be null when groups
// are named.
CString CParamBridgeAudio::undoTitle(CAudioInterfaceClient* client, const char* what, int group,
                                     const CIntArray* groups)
{
    CString title(paramInfo.visualName);
    title.appendC(what);
    if (isUngrouped() || (group == -1 && (groups == nullptr || groups->isEmpty())))
        return title;
    title.appendC(" (");
    CString name;
    if (groups != nullptr && !groups->isEmpty()) {
        for (int i = 0; i < groups->count(); ++i) {
            if (i > 0)
                title.appendC(", ");
            title.append(client->getGroupName(name, (*groups)[i]));
        }
    } else {
        title.append(client->getGroupName(name, group));
    }
    title.appendC(")");
    return title;
}

void CParamBridgeAudio::resetToDefault(int group, int element, int undo, bool createUndo, bool useFirstElement)
{
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr)
        return;
    // A given transaction takes the reset in and is left open for its owner; without one and
    // without createUndo the reset goes out under -1, outside any transaction.
    if (undo != -1 || !createUndo) {
        client->resetParam(listenId, group, element, undo, useFirstElement);
        return;
    }
    // The id stays local, so a transaction the bridge has open in undoId is neither used nor
    // closed by this one-step reset.
    const int32_t id = client->createUndoData(undoTitle(client, " reset", group, nullptr), false, -1);
    client->resetParam(listenId, group, element, id, useFirstElement);
    client->submitUndoData(id, CString());
}

CErrorTrace* CParamBridgeAudio::onReset(CAttrMap& args)
{
    if (!isActive())
        return nullptr;
    // An omitted group or element means 0, not all of them; a caller has to pass -1 explicitly for
    // the wider reset.
    const int group = args[CString("group")].getInt(0);
    const int element = args[CString("element")].getInt(0);
    const int undo = args[CString("undo-id")].toString().toInt(-1);
    const bool createUndo = args[CString("do-create-undo")].getBool(false);
    const bool useFirst = args[CString("use-first-element")].getBool(false);
    resetToDefault(group, element, undo, createUndo, useFirst);
    return nullptr;
}

void CParamBridgeAudio::submitUndo()
{
    // undoId alone marks an open transaction, so a second submit does nothing.
    if (undoId == -1)
        return;
    // Closed before the host hears the end of its gestures: an edit the host lets the editor begin
    // inside that call opens a transaction of its own, which the return must not forget.
    const int32_t submitted = undoId;
    undoId = -1;
    if (CAudioInterfaceClient* client = interfaceClient.get())
        client->submitUndoData(submitted, CString());
}

void CParamBridgeAudio::setUndoTransaction(int id)
{
    // Handled before the isActive test, so that a bridge can let go of a transaction even after
    // its parameter was unbound.
    if (id == -1) {
        undoId = -1;
        return;
    }
    if (!isActive())
        return;
    // Already under this transaction (a change group that adds a second UI parameter of this
    // bridge): it is the group's own, and what was sent under it stays counted.
    if (id == undoId)
        return;
    // A different transaction still open is removed, not submitted, since the bridge can follow
    // only one at a time.
    if (undoId != -1) {
        if (CAudioInterfaceClient* client = interfaceClient.get())
            client->removeUndoData(undoId);
    }
    undoId = id;
    changesSent = false;
}

void CParamBridgeAudio::beginUndo(int group, bool mergeFlag, int mergeId, const CIntArray* groups)
{
    if (!isActive())
        return;
    CAudioInterfaceClient* client = interfaceClient.get();
    if (client == nullptr)
        return;
    // Removed before undoId is overwritten, because its id would be lost afterwards. Changes not
    // submitted by then get no undo step of their own.
    if (undoId != -1)
        client->removeUndoData(undoId);
    undoId = client->createUndoData(undoTitle(client, " change", group, groups), mergeFlag, mergeId);
    // Counts per transaction: hasSentChanges answers only for what was sent since this one was
    // opened.
    changesSent = false;
}

} // namespace qor
